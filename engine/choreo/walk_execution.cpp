// Walk execution: when a seated bird walks, which plan it takes, and the leg-by-leg feed of
// the walk to the engine; plus the hand-over rules every queued clip goes through.
#include "engine/choreo/choreographer.hpp"

#include "engine/platform/platform.hpp"

#include <algorithm>
#include <cmath>

namespace zephrane::choreo {
namespace {

constexpr double kAskedWalkLifetime = 20;
constexpr SecondsRange kRefusedWalkPause{30, 60};
constexpr std::size_t kWalkLogSize = 20;
constexpr std::size_t kWhyLength = 60;

double tenths(double v) { return std::round(v * 10) / 10; }

}  // namespace

// Starts a walk and returns true if an exit or a room walk began. An exit is tried first.
// Otherwise a walk needs a request or a passed walkDueAt in a walking mood, a settled partner, and
// a plan from planWalk whose stand-up the cat accepts.
bool Choreographer::startWalk(double now, double lead) {
    if (walking || away || peek || want != Want::sit || sittingSleep || mood == "free") return false;
    if (startExit(now, lead)) return true;
    const SecondsRange gap = environmentSettings().walkGap;
    if (walkDueAt == 0) walkDueAt = now + lead + random->uniform(gap);
    // An old request lapses together with its wish for a look, so a bird that was busy for long
    // does not get up for something asked much earlier.
    if (walkAsked && platform::mediaTime() - walkAskedAt > kAskedWalkLifetime) {
        walkAsked = false;
        walkWantLook = false;
    }
    const double start = now + lead;
    if (!walkAsked && (!kWalkMoods.contains(mood) || walkDueAt > start)) return false;
    // This holds for asked walks too. The request stays set, so later calls try again until it
    // lapses.
    if (start < otherWalkingUntil() || !otherSettled()) return false;
    const auto up = sitUpClip();
    if (!up) return false;
    const auto v = handOverFrame(*up);
    if (!v) return false;
    const auto at = cat->handOver(*up, *v);
    if (!at) return false;
    const std::vector<WalkPlan> plans = planWalk(startFrame(*up), at->x, at->facing);
    std::vector<WalkPlan> fitting;
    std::copy_if(plans.begin(), plans.end(), std::back_inserter(fitting), [](const WalkPlan& p) { return p.ok; });
    const auto chosen = chooseWalkPlan(fitting);
    if (chosen && !chosen->legs.empty() &&
        cat->queue(up->name, *v, static_cast<int>(chosen->legs.front().from), 0)) {
        walkAsked = false;
        beginWalk(*chosen, "room", start);
        // beginWalk has just set actingUntil, so the gap to the next walk runs from the end of
        // this one; drawn before that call, it would build on an older time.
        walkDueAt = actingUntil + random->uniform(gap);
        return true;
    }
    ++walkRefusals;
    Event whys = Event::object();
    for (const auto& p : plans) {
        if (p.ok) continue;
        const std::string key = firstCharacters(p.why, kWhyLength);
        // Counts the refused plans per reason, so four plans with the same reason become one entry
        // of 4. Cutting the key to kWhyLength also merges reasons that differ further on.
        whys[key] = whys.value(key, 0) + 1;
    }
    emitEvent({{"t", "refused"},
               {"cat", name},
               {"intent", "walk"},
               {"why", plans.empty() ? "no walk clips" : "no walk fits here now"},
               {"tried", plans.size()},
               {"whys", whys}});
    walkDueAt = start + random->uniform(kRefusedWalkPause);
    walkAsked = false;
    return false;
}

// Picks one of the plans that fit. A wished-for look comes first, then the way home for a bird off
// its place, then a random plan of a kind other than the last.
std::optional<Choreographer::WalkPlan> Choreographer::chooseWalkPlan(const std::vector<WalkPlan>& plans) {
    if (plans.empty()) return std::nullopt;
    if (walkWantLook) {
        // The wish is cleared even when no plan has a look, so it does not carry over to a later
        // walk.
        walkWantLook = false;
        std::vector<WalkPlan> looks;
        std::copy_if(plans.begin(), plans.end(), std::back_inserter(looks), [](const WalkPlan& p) { return p.look; });
        if (!looks.empty()) return random->element(looks);
    }
    if (spot && layoutHomeX) {
        const WalkPlan* best = nullptr;
        double bestCost = 0;
        for (const auto& p : plans) {
            // The 1000 makes the right facing outweigh distance within that range: ending 5 from
            // home but turned wrongly costs 1005 and loses to ending 300 away with the right
            // facing. On a tie the earlier plan stays.
            const double cost = std::abs(p.endX - *layoutHomeX) + (p.endFacing == layoutFacing ? 0 : 1000);
            if (!best || cost < bestCost) {
                best = &p;
                bestCost = cost;
            }
        }
        return *best;
    }
    std::vector<WalkPlan> fresh;
    std::copy_if(plans.begin(), plans.end(), std::back_inserter(fresh),
                 [this](const WalkPlan& p) { return p.kind != lastWalkKind; });
    // If all plans are of the last kind, a repeat is better than no walk.
    if (fresh.empty()) fresh = plans;
    std::vector<WalkPlan> looks;
    std::copy_if(fresh.begin(), fresh.end(), std::back_inserter(looks), [](const WalkPlan& p) { return p.look; });
    // The coin is thrown just when there are looks. Heads limits the draw to them; tails leaves
    // them in among the others.
    const bool takeLooks = !looks.empty() && random->coin();
    return random->element(takeLooks ? looks : fresh);
}

// Takes over the state for a walk whose first leg is already queued, so walkCurrent is the leg
// about to start, not yet one on show. From here walkLegStarted feeds the remaining legs to the
// cat one by one.
void Choreographer::beginWalk(const WalkPlan& p, const std::string& mode, double t) {
    walking = true;
    walkMode = mode;
    walkCurrent.reset();
    walkQueue.clear();
    if (!p.legs.empty()) {
        walkCurrent = p.legs.front();
        walkQueue.assign(p.legs.begin() + 1, p.legs.end());
    }
    walkEnd.reset();
    // An exit leaves no end place behind, so walkEnd stays empty for it.
    if (mode != "exit") walkEnd = Spot{p.endX, p.endFacing};
    lastWalkKind = p.kind;
    pendingIsAction = true;
    plan.clear();
    actionStartAt = t;
    actingClip = "walk";
    actingUntil = walkUntil = t + p.seconds;
    const auto& fillers = settings().moodFillerS;
    const auto filler = fillers.find(mood);
    actionDue = walkUntil + random->uniform(filler == fillers.end() ? kDefaultFiller : filler->second);
    if (mode != "room") setClip(true);
    if (p.front) {
        frontHeld = true;
        setFront(true);
        // The front place is borrowed until the walk's last second, the sit-down included, since
        // p.seconds covers all the legs.
        frontUntil = walkUntil;
        emitEvent({{"t", "front"}, {"cat", name}, {"front", true}, {"action", mode}});
    }
    Event legs = Event::array();
    for (const auto& l : p.legs) {
        // The end frame is not played: "walk[1..<48]" stands for 47 frames, 1 to 47.
        legs.push_back(l.clip.name + "[" + std::to_string(l.from) + "..<" + std::to_string(l.to) + "]");
    }
    Event record{{"t", "walk"},
                 {"cat", name},
                 {"mode", mode},
                 {"kind", p.kind},
                 {"legs", legs},
                 {"seconds", tenths(p.seconds)},
                 {"front", p.front},
                 {"look", p.look},
                 {"passFrames", p.passFrames},
                 {"panel", {panelLeft, panelLeft + panelWidth}}};
    walkLog.push_back(record);
    // Drops the oldest records from the front, so the newest 20 stay.
    if (walkLog.size() > kWalkLogSize) walkLog.erase(walkLog.begin(), walkLog.end() - kWalkLogSize);
    emitEvent(record);
}

// Runs when a clip has taken over. The start of one leg is the moment to queue the next, as the
// cat holds one pending clip at a time. Returns true while the walk goes on or an exit has been
// dealt with, and false once it is over or aborted.
bool Choreographer::walkLegStarted(const SwitchRecord& record) {
    // A clip other than the expected leg means that something else has taken the stage; going on
    // would queue legs after the wrong clip.
    if (!walkCurrent || record.to != walkCurrent->clip.name) {
        abortWalk("another clip took over: " + record.to);
        return false;
    }
    if (!walkQueue.empty()) {
        const Leg next = walkQueue.front();
        walkQueue.erase(walkQueue.begin());
        const Leg current = *walkCurrent;
        // current.to is the first frame not played of this leg, so the next leg takes over there.
        if (!cat->queue(next.clip.name, current.to, static_cast<int>(next.from), 0)) {
            abortWalk(next.clip.name + " not queued");
            return false;
        }
        walkCurrent = next;
        emitEvent({{"t", "queued"},
                   {"cat", name},
                   {"clip", next.clip.name},
                   {"after", current.clip.name},
                   {"atFrame", current.to},
                   {"from", next.from},
                   {"kind", "walk"}});
        return true;
    }
    if (walkMode == "exit") {
        // When a single clip makes up the exit, its start is not yet its end, so finishExit is not
        // called here.
        if (oneClipExit && *oneClipExit == record.to) return true;
        finishExit();
        return true;
    }
    // The last leg has just started, not ended: walking is cleared while it still plays, and
    // actingUntil holds back new actions in the sitting pose until its time is up.
    finishWalk();
    return false;
}

void Choreographer::finishWalk() {
    walking = false;
    // Has to come before walkMode is reset in the next line, or exits would be counted as room
    // walks.
    if (walkMode == "room") ++walksDone;
    walkMode = "room";
    setClip(peek);
    walkCurrent.reset();
    if (needsRehome) {
        spot.reset();
    } else if (walkEnd) {
        // Ending within 1 of home and facing the layout's way counts as home, which an empty spot
        // stands for. The right place with the wrong facing still keeps a spot, so chooseWalkPlan
        // goes on looking for a way home.
        if (layoutHomeX && std::abs(*layoutHomeX - walkEnd->x) < 1 && walkEnd->facing == layoutFacing) spot.reset();
        else spot = walkEnd;
    }
    walkEnd.reset();
    Event at = Event::array();
    if (spot) at = {spot->x - panelLeft, spot->facing};
    emitEvent({{"t", "walked"}, {"cat", name}, {"spot", at}});
    replayDeferredIntent();
}

// Ends a walk early; a call when no walk is on does nothing. Unlike finishWalk it leaves spot
// alone, since the planned end was not reached, and it gives back the front place at once.
void Choreographer::abortWalk(const std::string& why) {
    if (!walking) return;
    oneClipExit.reset();
    walking = false;
    walkCurrent.reset();
    walkQueue.clear();
    walkEnd.reset();
    walkMode = "room";
    walkUntil = platform::mediaTime();
    setClip(peek);
    if (frontHeld) {
        frontHeld = false;
        setFront(false);
    }
    emitEvent({{"t", "walkAborted"}, {"cat", name}, {"why", why}});
    replayDeferredIntent();
}

// Hands on an intent that had to wait for the walk. It runs through the main queue, so handle
// starts after the current call has finished with the walk state. The weak pointer keeps the queue
// from holding the choreographer alive, and clearing the field first means one intent is replayed
// once.
void Choreographer::replayDeferredIntent() {
    if (!deferredIntent) return;
    std::string intent = std::move(*deferredIntent);
    deferredIntent.reset();
    platform::mainQueue().async([weak = weak_from_this(), intent = std::move(intent)] {
        if (const auto self = weak.lock()) self->handle(intent);
    });
}

// Gives the virtual frame at which the playing clip hands over, one past its out frame o. Virtual
// frames run on across a loop's passes. Empty when nothing is playing.
std::optional<long long> Choreographer::handOverFrame(const std::optional<ClipInfo>& toward) const {
    const auto c = cat->currentClipInfo();
    const auto V = cat->currentOrStartV();
    if (!c || !V) return std::nullopt;
    const long long o = outFrame(*c, toward);
    if (c->loop) {
        // A looping clip without pictures never comes round to a hand-over.
        if (c->frames <= 0) return std::nullopt;
        const long long t = c->frames;
        long long pass = *V / t, r = *V % t;
        // C++ division rounds toward zero, so a negative V, as before the first picture of a clip
        // starting at 0, is moved to the pass before: with 48 frames, V = -1 becomes pass -1,
        // frame 47.
        if (r < 0) {
            r += t;
            --pass;
        }
        // With 48 frames and o = 20, V = 100 is pass 2, frame 4, so the hand-over comes in this
        // pass at 117. V = 120 is already at frame 24 and waits for the next pass, 165.
        return r < o ? pass * t + o + 1 : (pass + 1) * t + o + 1;
    }
    // A clip that does not loop has no second chance: once past o it plays to its end.
    return *V < o ? o + 1 : c->frames;
}

// Finds the frame at which n enters after the playing clip. The first match wins: a self-join of
// this bird when a clip follows itself outside the built-in world, then the playing clip's join,
// then the stand-action rule, then n's joinIn, and last 0.
int Choreographer::startFrame(const std::optional<ClipInfo>& n) const {
    if (!n) return 0;
    const auto c = cat->currentClipInfo();
    // Keeps a join frame inside the clip; the inner max turns a clip with no frames into 0 instead
    // of an invalid clamp range.
    const auto clamp = [&](int f) { return std::clamp(f, 0, std::max(0, n->frames - 1)); };
    const World& w = currentWorld();
    if (!w.isBuiltIn() && c && c->name == n->name) {
        if (const auto bird = w.selfJoins.find(name); bird != w.selfJoins.end()) {
            if (const auto j = bird->second.find(n->name); j != bird->second.end()) return clamp(j->second.in);
        }
    }
    if (c) {
        if (const auto j = c->joins.find(n->name); j != c->joins.end()) return clamp(j->second.in);
        if (isStandActionStep(c->name, n->name)) return std::max(0, std::min(1, n->frames - 1));
    }
    if (n->joinIn) return clamp(*n->joinIn);
    return 0;
}

bool Choreographer::canStartAction() const {
    // While away, pose, plan and the action times do not count; just a running walk stands in the
    // way.
    if (away) return !walking;
    if (!entered || walking || !plan.empty()) return false;
    // A lying or curled bird may act while it still wants to sleep; once it wants something else,
    // it has to get up first.
    if (pose == "lie" || pose == "curl") return want == Want::sleep;
    if (pose != "sit") return false;
    if (want == Want::sleep || sittingSleep || pendingIsAction) return false;
    return platform::mediaTime() >= actingUntil;
}

Choreographer::MoveDue Choreographer::roomMoveDue() const {
    const double now = platform::mediaTime();
    // The return comes due 15 ahead of awayUntil: with awayUntil at 100, from 85 on.
    if (away) return {now >= awayUntil - 15, now};
    if (walking || !entered || want == Want::sleep || peek) return {false, now};
    // A request is due at once and goes before the exit timer; for that timer, 0 means that no
    // exit is planned.
    if (walkAsked || exitAsked) return {true, now};
    if (roomMode && exitDueAt > 0) return {now >= exitDueAt, now};
    return {false, now};
}

std::optional<ClipInfo> Choreographer::randomClip(const Clips& from) { return random->element(from); }

}  // namespace zephrane::choreo
