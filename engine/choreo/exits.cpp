// Leaving the room and coming back: the exit walk or single-clip exit, the time away, the
// return timer and the entry walk, preferably in at the other end of the perch.
#include "engine/choreo/choreographer.hpp"

#include "engine/platform/platform.hpp"

#include <algorithm>
#include <cmath>

namespace zephrane::choreo {
namespace {

constexpr double kExitHeadPad = 3.0;
constexpr std::size_t kWhyLength = 70;
constexpr SecondsRange kRefusedExitPause{30, 60};
constexpr SecondsRange kRefusedEntryPause{4, 8};
constexpr SecondsRange kOtherBusyPause{0.5, 1};
// The time left can come out tiny or even negative, so scheduleReturn raises it to this floor.
constexpr double kLeastReturnDelay = 0.3;
constexpr double kOtherSideChance = 0.6;
constexpr double kParkWidths = 4;

// A clip that doesn't state its end facing counts as not turning.
bool turns(const ClipInfo& c) { return c.endsFacingRight && *c.endsFacingRight != c.facingRight; }

// A leg runs from one frame up to another, so 48 frames at 24 fps add 2 seconds. A clip without a
// positive frame rate adds nothing.
double legSeconds(const std::vector<Choreographer::Leg>& legs) {
    double s = 0;
    for (const auto& l : legs) s += l.clip.fps > 0 ? static_cast<double>(l.to - l.from) / l.clip.fps : 0;
    return s;
}

Event whysOf(const std::vector<Choreographer::WalkPlan>& plans) {
    Event whys = Event::array();
    for (const auto& p : plans) whys.push_back(p.kind + ": " + firstCharacters(p.why, kWhyLength));
    return whys;
}

// reenter reads the side back from this suffix, so the two must change together.
std::string sideName(double side) { return side < 0 ? "<left" : "<right"; }

// An exit or entry plan from its legs and their fit; where it ends is the caller's.
Choreographer::WalkPlan fittedPlan(std::string kind, std::vector<Choreographer::Leg> legs, const Choreographer::Sim& fit,
                                   bool front, double startX, double startFacing) {
    Choreographer::WalkPlan p;
    p.kind = std::move(kind);
    // Must come before the legs are moved into the plan, since the moved-from vector can no longer
    // be relied on.
    p.seconds = legSeconds(legs);
    p.legs = std::move(legs);
    p.ok = fit.ok;
    p.why = fit.why;
    p.front = front;
    p.feet = {fit.feetMin, fit.feetMax};
    p.body = {fit.bodyMin, fit.bodyMax};
    p.startX = startX;
    p.startFacing = startFacing;
    p.passFrames = fit.passFrames;
    return p;
}

}  // namespace

// Returns the first fit that works, and whether it needs the bird brought to the front. When none
// works, the result is the last trial's, so a bird behind reports why it failed behind, not in
// front.
std::pair<Choreographer::Sim, bool> Choreographer::fitWithFrontTrials(const std::vector<Leg>& legs, double x,
                                                                      double facing, const std::set<int>& edgeFree,
                                                                      int passLimit,
                                                                      const std::set<int>& passLegs) const {
    Sim fit;
    // A bird behind tries in front first, then behind; one in front stays there.
    const std::vector<bool> trials = inFront ? std::vector<bool>{true} : std::vector<bool>{true, false};
    for (const bool front : trials) {
        fit = simulate(legs, x, facing, false, false, true, front, edgeFree, kExitHeadPad, passLimit, passLegs);
        // Asking to be in front is only news for a bird that is not.
        if (fit.ok) return {fit, front && !inFront};
    }
    return {fit, false};
}

// The whole body must clear the edge by more than a point. For a perch from 100 to 500, the body
// has to lie entirely above 501 on the right or below 99 on the left.
bool Choreographer::beyondPerch(const HostRange& body, double side) const {
    return side > 0 ? body.lower > panelLeft + panelWidth + 1 : body.upper < panelLeft - 1;
}

// True means a clip was queued towards leaving, which may be just the rest clip that has to come
// before a one-clip exit. All times are taken at now plus lead.
bool Choreographer::startExit(double now, double lead) {
    if (!roomMode || peek || away || !kWalkMoods.contains(mood)) return false;
    const SecondsRange gap = environmentSettings().exitGap;
    const double t = now + lead;
    // Zero stands for no due time yet. The first exit is drawn from a wider, earlier range than
    // later ones: a gap of 600 to 1200 seconds gives 240 to 720.
    if (exitDueAt == 0) exitDueAt = t + random->uniform({0.4 * gap.lower, 0.6 * gap.upper});
    if (!exitAsked && t < exitDueAt) return false;
    // The due time and the request are left alone here, so the exit is tried again on a later call
    // once the other bird is out of the way.
    if (otherAway() || t < otherWalkingUntil() || !otherSettled()) return false;

    // 0 means a one-clip exit exists but can't be queued now, 1 that something was queued, and 2
    // that there is none to use and a walk should be planned.
    const int single = queueExitClip(now, lead);
    if (single == 0) return false;
    if (single == 1) return true;

    const auto up = sitUpClip();
    if (!up) return false;
    const auto h = handOverFrame(*up);
    if (!h) return false;
    const auto at = cat->handOver(*up, *h);
    if (!at) return false;
    const std::vector<WalkPlan> plans = planExit(startFrame(*up), at->x, at->facing);
    std::vector<WalkPlan> fitting;
    std::copy_if(plans.begin(), plans.end(), std::back_inserter(fitting), [](const WalkPlan& p) { return p.ok; });
    // The request is spent on this attempt even if no plan fits; the next try then waits for the
    // due time.
    exitAsked = false;

    if (const auto chosen = random->element(fitting);
        chosen && cat->queue(up->name, *h, static_cast<int>(chosen->legs.front().from), 0)) {
        beginWalk(*chosen, "exit", t);
        awaySide = chosen->endFacing;
        exitDueAt = t + chosen->seconds + random->uniform(gap);
        return true;
    }
    emitEvent({{"t", "refused"},
               {"cat", name},
               {"intent", "exit"},
               {"why", "no way out fits now"},
               {"whys", whysOf(plans)}});
    exitDueAt = t + random->uniform(kRefusedExitPause);
    return false;
}

// Uses a single clip that carries the bird out. It can start from the rest clip alone, so from
// another clip the rest clip is queued first.
int Choreographer::queueExitClip(double now, double lead) {
    const ClipInfo* exitClip = nullptr;
    double side = 1;
    // The order of kOneClipExits is the order of preference: the first clip both on the sheet and
    // with extents wins, and brings its side with it.
    for (const auto& [clipName, s] : kOneClipExits) {
        const ClipInfo* c = sheetClip(clipName);
        if (c && cat->extents.contains(clipName)) {
            exitClip = c;
            side = s;
            break;
        }
    }
    if (!exitClip) return 2;
    const ClipInfo* rest = sheetClip("sitIdle");
    if (!rest) return 2;
    const auto join = rest->joins.find(exitClip->name);
    if (join == rest->joins.end()) return 2;
    const auto cur = cat->currentClipInfo();
    if (!cur) return 0;

    if (cur->name == rest->name) {
        const int in = join->second.in;
        const auto h = handOverFrame(*exitClip);
        if (!h || !cat->queue(exitClip->name, *h, in, 0)) return 0;
        exitAsked = false;
        WalkPlan p;
        p.kind = "exit-clip" + sideName(side);
        p.legs = {{*exitClip, in, exitClip->frames}};
        p.ok = true;
        p.endX = p.startX = cat->x();
        p.endFacing = side;
        p.startFacing = cat->facing();
        p.seconds = legSeconds(p.legs);
        // clipEnded compares against this name to tell the end of the exit from a walk that ran
        // dry.
        oneClipExit = exitClip->name;
        beginWalk(p, "exit", now + lead);
        awaySide = side;
        exitDueAt = now + lead + p.seconds + random->uniform(environmentSettings().exitGap);
        return 1;
    }
    // Queueing the rest clip leaves the due time and any request untouched, so a later startExit
    // finds it playing and takes the branch above.
    if (!canJoin(cur, rest->name)) return 0;
    const auto h = handOverFrame(*rest);
    if (!h || !cat->queue(rest->name, *h, startFrame(*rest), 0)) return 0;
    emitEvent({{"t", "queued"}, {"cat", name}, {"clip", rest->name}, {"after", cur->name}, {"kind", "exitRest"}});
    return 1;
}

// Builds up to two candidates, straight ahead and after a turn: get up, walk until out of sight,
// then the last frame of the sit-down. Candidates that don't fit are returned too, with their
// reason, for the refusal event.
std::vector<Choreographer::WalkPlan> Choreographer::planExit(long long fromFrame, double x, double facing) const {
    const auto up = sitUpClip();
    const auto down = standToSitClip();
    const auto walk = walkClip();
    if (!up || !down || !walk || !measured(*up) || !measured(*down)) return {};
    const Leg leg0{*up, std::clamp<long long>(fromFrame, 0, std::max(0, up->frames - 1)), up->frames};
    std::vector<std::pair<std::string, std::vector<Leg>>> candidates{{"exit-ahead", {leg0}}};
    if (const auto turn = turnClip()) {
        candidates.push_back({"exit-back", {leg0, {*turn, entryFrame(*turn, *up), turn->frames}}});
    }
    const double pW = ptPerPx(*walk), pS = ptPerPx(*down);
    const long long lastDown = std::max(0, down->frames - 1);

    std::vector<WalkPlan> plans;
    for (const auto& [kind, L] : candidates) {
        const ClipInfo& last = L.back().clip;
        // After a turn the walk is joined at the frame the turn clip names, or 0 if it names none;
        // otherwise at frame 1.
        const long long f = turns(last) ? std::max(0, last.walkFrameAfter.value_or(0)) : 1;
        std::vector<Leg> toWalk = L;
        // The empty walk leg makes simulate report position and facing at the point where the walk
        // is joined, without walking yet.
        toWalk.push_back({*walk, f, f});
        const Sim start = simulate(toWalk, x, facing, false, true, false, std::nullopt, {}, 0, 0, {});
        const double d = start.endFacing;
        // Removes the root offset at the joining frame, so positions below can be computed from
        // the walk's origin. Ending at 250 with a root of 4 px at 0.5 points per pixel, facing 1,
        // gives 248.
        const double origin = start.endX - walk->root.at(f) * d * pW;

        std::optional<long long> stop;
        // Looks for the first stopping frame within two walk cycles. The root offset uses the
        // running frame while the picture wraps: in a 24-frame walk, e 30 takes the offset at 30
        // and the body range of frame 6.
        for (long long e = f + 1; e <= f + 2LL * walk->frames; ++e) {
            const double xe = origin + walk->root.at(e) * d * pW;
            const auto r = cat->ranges(*walk, static_cast<int>(e % walk->frames), xe, d);
            if (!r || !r->body || !beyondPerch(*r->body, d)) continue;
            // The seated body may reach further back than the walking one, so it is checked as
            // well, shifted by the mirror offsets. A seat without a measured body doesn't block
            // the stop.
            const double sitX = xe + walk->mirrorPx * pW - down->mirrorPx * pS;
            const auto seat = cat->ranges(*down, static_cast<int>(lastDown), sitX, d);
            if (seat && seat->body && !beyondPerch(*seat->body, d)) continue;
            stop = e;
            break;
        }
        if (!stop) continue;

        std::vector<Leg> legs = L;
        legs.push_back({*walk, f, *stop});
        legs.push_back({*down, lastDown, down->frames});
        // The walk and the final sit are exempt from the edge check because they leave the perch.
        // In "exit-ahead" those are legs 1 and 2, after a turn 2 and 3.
        const int walkLeg = static_cast<int>(L.size());
        const std::set<int> passing = kind == "exit-ahead" ? std::set<int>{0} : std::set<int>{};
        const auto [fit, front] =
            fitWithFrontTrials(legs, x, facing, {walkLeg, walkLeg + 1}, static_cast<int>(3 * walk->fps), passing);
        WalkPlan p = fittedPlan(kind, legs, fit, front, x, facing);
        p.endX = fit.endX;
        p.endFacing = d;
        plans.push_back(std::move(p));
    }
    return plans;
}

// Ends the walk and starts the absence. With away set, clipSwitched, clipEnded and reached return
// before choosing anything, so the parked clip starts no new action.
void Choreographer::finishExit() {
    walking = false;
    walkCurrent.reset();
    walkQueue.clear();
    walkMode = "room";
    away = true;
    ++exitsDone;
    pose = "away";
    // Hidden before the move below, so the jump to the parking place is not seen.
    setOpacity(0);
    if (frontHeld) {
        frontHeld = false;
        setFront(false);
    }
    if (const auto down = standToSitClip()) {
        // Parks the bird well clear on the side it left by: from x 90, leaving left past a
        // 400-point panel, it goes to -1510.
        cat->play(down->name, std::max(0, down->frames - 1), cat->x() + awaySide * kParkWidths * panelWidth,
                  cat->facing());
    }
    const double now = platform::mediaTime();
    awayUntil = now + random->uniform(environmentSettings().awayTime);
    emitEvent({{"t", "left"}, {"cat", name}, {"side", awaySide}, {"backIn", std::round(awayUntil - now)}});
    scheduleReturn(awayUntil - now);
}

void Choreographer::scheduleReturn(double after) {
    // The weak pointer keeps a pending timer from extending the choreographer's life.
    awayTimer = platform::current().makeMainTimer(std::max(after, kLeastReturnDelay), 0, [weak = weak_from_this()] {
        if (const auto self = weak.lock()) self->reenter();
    });
}

// Narrows the fitting entries by preference and picks one at random. While the other bird is busy
// or nothing fits, the bird stays away and the timer is set again.
void Choreographer::reenter() {
    if (!away) return;
    const double now = platform::mediaTime();
    if (now < otherWalkingUntil() || !otherSettled()) {
        scheduleReturn(random->uniform(kOtherBusyPause));
        return;
    }
    const std::vector<WalkPlan> all = planEntry();
    std::vector<WalkPlan> c;
    std::copy_if(all.begin(), all.end(), std::back_inserter(c),
                 [this](const WalkPlan& p) { return p.ok && p.endFacing == layoutFacing; });
    // Entries that end facing the way the layout wants come first; ones with the wrong facing are
    // considered when there is nothing else.
    if (c.empty()) {
        std::copy_if(all.begin(), all.end(), std::back_inserter(c), [](const WalkPlan& p) { return p.ok; });
    }
    std::vector<WalkPlan> other;
    std::copy_if(c.begin(), c.end(), std::back_inserter(other), [this](const WalkPlan& p) {
        // The end facing can't tell the side, since a turn may reverse it, so the side is read
        // from the plan's name.
        const double side = p.kind.ends_with("<left") ? -1 : 1;
        return side != awaySide;
    });
    // The draw narrows the choice to the other side. When it fails, both sides stay in, so the
    // bird may still come in at the far end.
    if (!other.empty() && random->uniform({0, 1}) < kOtherSideChance) c = other;
    std::vector<WalkPlan> looks;
    std::copy_if(c.begin(), c.end(), std::back_inserter(looks), [](const WalkPlan& p) { return p.look; });
    if (!looks.empty() && random->coin()) c = looks;

    const auto plan = random->element(c);
    if (!plan) {
        emitEvent({{"t", "refused"},
                   {"cat", name},
                   {"intent", "entry"},
                   {"why", "no way in fits now"},
                   {"whys", whysOf(all)}});
        scheduleReturn(random->uniform(kRefusedEntryPause));
        return;
    }
    // Cleared before playing, because the clip handlers ignore what happens while the bird is
    // away.
    away = false;
    pose = "stand";
    const Leg& first = plan->legs.front();
    cat->play(first.clip.name, static_cast<int>(first.from), plan->startX, plan->startFacing);
    beginWalk(*plan, "entry", now);
    if (plan->legs.size() < 2) return;
    const Leg& second = plan->legs[1];
    // The bird becomes visible once the second leg is queued. That leg is already recorded as
    // current, so the remaining queue starts at the third.
    if (cat->queue(second.clip.name, first.to, static_cast<int>(second.from), 0)) {
        walkCurrent = second;
        walkQueue.assign(plan->legs.begin() + 2, plan->legs.end());
        setOpacity(1);
        ++entriesDone;
    } else {
        abortWalk(second.clip.name + " not queued");
    }
}

// Solves entries backwards, so that the seated body ends up centred where it sits at home. Both
// sides are tried, with and without a turn and a look; plans that don't fit keep their reason.
std::vector<Choreographer::WalkPlan> Choreographer::planEntry() const {
    const auto down = standToSitClip();
    const auto walk = walkClip();
    if (!down || !walk || !layoutHomeX || !measured(*down)) return {};
    const int N = down->frames;
    const auto seated = cat->ranges(*down, std::max(0, N - 1), *layoutHomeX, layoutFacing);
    if (!seated || !seated->body) return {};
    const auto centre = [](const HostRange& r) { return (r.lower + r.upper) / 2; };
    const double hc = centre(*seated->body);
    const double pS = ptPerPx(*down), pW = ptPerPx(*walk);
    // The root's movement over the final frame. A simulation ends after that frame, while the bird
    // rests on it, so this step is subtracted from end positions below.
    const double lastStep = down->root.at(N) - down->root.at(N - 1);
    const auto turn = turnClip();
    const auto look = standLookClip();

    std::vector<WalkPlan> plans;
    for (const double s : {-1.0, 1.0}) {
        // A bird from the left (-1) walks right (1). If home faces that way no turn is needed;
        // otherwise it turns, or sits facing the far way.
        const double w = -s;
        std::vector<std::pair<std::string, Clips>> tails;
        if (layoutFacing == w) {
            tails.push_back({"entry", {*down}});
            if (look) tails.push_back({"entry+look", {*look, *down}});
        } else {
            if (turn) {
                tails.push_back({"entry-far+turn", {*turn, *down}});
                if (look) tails.push_back({"entry-far+turn+look", {*turn, *look, *down}});
            }
            tails.push_back({"entry-far", {*down}});
        }
        for (const auto& [kind, tail] : tails) {
            const bool tailTurns = std::any_of(tail.begin(), tail.end(), turns);
            const double fe = tailTurns ? s : w;
            // Measuring at x 0 gives the body's own offset for this facing. With a home centre of
            // 300 and an offset centre of 12, the clip must rest at 288.
            const auto atZero = cat->ranges(*down, std::max(0, N - 1), 0, fe);
            if (!atZero || !atZero->body) continue;
            const double target = hc - centre(*atZero->body);

            std::optional<std::pair<long long, long long>> found;  // (K, passes)
            double xK = 0;
            // Simulating from 0 gives the total travel, from which the start follows: an end at
            // 180 less a last step of 2 is 178, so a target of 288 needs a start at 110. A second
            // walk cycle is tried if one doesn't begin far enough out.
            for (long long n = 1; n <= 2 && !found; ++n) {
                const Sim ends = simulate(entryLegs(0, n, *walk, tail), 0, w, false, true, false, std::nullopt, {}, 0,
                                          0, {});
                const double start = target - (ends.endX - ends.endFacing * lastStep * pS);
                // Searching down from the last frame finds the latest one with the body still
                // beyond the edge, which keeps the unseen part of the walk short.
                for (long long K = walk->frames - 1; K >= 0; --K) {
                    const double x = (walk->root.at(K) - walk->root.at(0)) * w * pW + start;
                    const auto r = cat->ranges(*walk, static_cast<int>(K), x, w);
                    if (r && r->body && beyondPerch(*r->body, s)) {
                        found = std::pair{K, n};
                        xK = x;
                        break;
                    }
                }
            }
            if (!found) continue;

            const std::vector<Leg> legs = entryLegs(found->first, found->second, *walk, tail);
            const auto [fit, front] = fitWithFrontTrials(legs, xK, w, {0}, static_cast<int>(3 * walk->fps), {});
            WalkPlan p = fittedPlan(kind + sideName(s), legs, fit, front, xK, w);
            const double g = fit.endFacing;
            const double lastX = fit.endX - lastStep * g * pS;
            if (fit.ok) {
                // The resting frame is checked again by itself, with the bird's present front
                // state rather than the one tried for the walk. A failure here rejects the whole
                // plan.
                const Sim sit = simulate({{*down, N - 1, N}}, lastX, g, true, false, true, inFront, {}, kExitHeadPad, 0,
                                         {});
                if (!sit.ok) {
                    p.ok = false;
                    p.why = "the sit it ends in: " + sit.why;
                }
            }
            p.endX = lastX;
            p.endFacing = g;
            p.look = look && std::any_of(tail.begin(), tail.end(), [&](const ClipInfo& c) { return c.name == look->name; });
            plans.push_back(std::move(p));
        }
    }
    return plans;
}

}  // namespace zephrane::choreo
