// Rest changes: lying down, curling, the seated doze, waking, sitting down again, and the idle
// plan played one clip at a time.
#include "engine/choreo/choreographer.hpp"

#include "engine/platform/platform.hpp"

#include <algorithm>
#include <cmath>

namespace zephrane::choreo {

namespace {

// Turns the wanted state into a list of clip names and feeds it to the cat one clip at a time.
// settle() starts from the pose the playing clip will end in, builds a route, tests a route to
// sleep for room, stores the names in plan and has queueNextPlanStep() queue the front one. Where
// lying down does not fit, sleepSitting() switches to seated sleep, which wakeFromSeatedSleep()
// ends. sitDownSequence() finds the way to a seat and standIdle() keeps a standing cat moving.
// Replacing plan goes with cancelling the clip queued for the old one.
bool endsIn(const std::optional<ClipInfo>& c, std::string_view word) { return c && c->endsIn && *c->endsIn == word; }

std::vector<std::string> namesOf(const Clips& cs) {
    std::vector<std::string> out;
    out.reserve(cs.size());
    for (const auto& c : cs) out.push_back(c.name);
    return out;
}

bool contains(const std::vector<std::string>& list, const std::string& s) {
    return std::find(list.begin(), list.end(), s) != list.end();
}

}  // namespace

// Plans afresh from the current clip and want, so it can be called again at any time; the old plan
// and queued clip are dropped once the new route is known.
void Choreographer::settle() {
    holdTimer.reset();
    if (!entered) return;
    const auto playing = cat->currentClipInfo();
    // The clip now playing decides the starting pose, because the route joins on at its end; pose
    // serves when no clip plays or the clip names no end.
    const std::string p = playing && playing->endsIn ? *playing->endsIn : pose;
    const bool lyingDown = p == "lie" || p == "curl";

    const double now = platform::mediaTime();
    const double until = otherWalkingUntil();
    // Lying down or getting up waits while the other cat walks. replanRetry lets one timer and one
    // event stand for the whole wait, however often settle() is called.
    if (now < until && ((want == Want::sleep && !lyingDown) || (want == Want::sit && lyingDown))) {
        if (!replanRetry) {
            replanRetry = true;
            emitEvent({{"t", "deferred"},
                       {"cat", name},
                       {"intent", want == Want::sleep ? "sleep" : "sit-idle"},
                       {"why", "the other cat walks"},
                       {"seconds", std::round((until - now) * 10) / 10}});
            // The timer fires 0.3 s after the walk should end and holds a weak reference, so it
            // does not keep the choreographer alive. The flag is cleared before settle() runs, so
            // a longer walk can start another wait.
            replanTimer = platform::current().makeMainTimer(until - now + 0.3, 0, [weak = weak_from_this()] {
                if (const auto self = weak.lock()) {
                    self->replanRetry = false;
                    self->settle();
                }
            });
        }
        // A seated cat with nothing planned or pending still gets an action while it waits.
        if (p == "sit" && plan.empty() && !cat->hasPending()) chooseAction();
        return;
    }

    // The route is the clip alone when another clip plays now.
    const auto alone = [&](const std::optional<ClipInfo>& c) -> Clips {
        // An empty result means the loop is already playing; the plan then ends up empty and the
        // clip is not queued a second time.
        if (c && !(playing && playing->name == c->name)) return {*c};
        return {};
    };
    Clips route;
    if (want == Want::sleep) {
        if (p == "lie") {
            route = alone(lieLoopClip());
        } else if (p == "curl") {
            const auto curl = curlRoute();
            route = alone(curl ? std::optional(curl->curlSleep) : std::nullopt);
        } else if (p == "doze") {
            const auto doze = sitDozeRoute();
            route = alone(doze ? std::optional(doze->sitSleep) : std::nullopt);
        } else {
            route = lieRoute(p).value_or(Clips{});
            if (playing && !route.empty()) {
                const auto& bad = settings().badJoins;
                const auto it = bad.find(playing->name);
                // Some clips must not follow each other directly, so sitIdle goes in between. With
                // the built-in tables, a route starting with sitCurl while pawOverEdge plays
                // becomes sitIdle, sitCurl and the rest. This comes before the fit so that the
                // added clip is tested too.
                if (it != bad.end() && it->second.contains(route.front().name)) {
                    if (const ClipInfo* idle = sheetClip("sitIdle")) route.insert(route.begin(), *idle);
                }
            }
            if (!route.empty()) {
                const Sim fit = handOverFit(route, false);
                if (fit.ok) {
                    emitEvent({{"t", "planned"},
                               {"cat", name},
                               {"intent", "sleep"},
                               {"clips", namesOf(route)},
                               {"overlapMaxPt", std::round(fit.overlapMax)}});
                } else {
                    std::optional<Spot> target = spot;
                    if (!target && layoutHomeX) target = Spot{*layoutHomeX, layoutFacing};
                    // An overhang of -1 on both sides in the event means there was neither a spot
                    // nor a layout home to measure from.
                    Overhang over{-1, -1};
                    if (target) over = lieOverhang(target->x, std::nullopt);
                    emitEvent({{"t", "unavailable"},
                               {"cat", name},
                               {"intent", "sleep"},
                               {"why", "no room to lie down here (it will be asleep the next time the panel opens): " +
                                           fit.why},
                               {"debug",
                                {{"homeX", target ? target->x : -1.0},
                                 {"x", cat->x()},
                                 {"facing", cat->facing()},
                                 {"homeFacing", spot ? spot->facing : layoutFacing},
                                 {"shiftApplied", homeShift},
                                 {"overshootNowL", over.left},
                                 {"overshootNowR", over.right},
                                 {"clip", playing ? playing->name : std::string()},
                                 {"limits", Event::array({panelLeft, panelLeft + panelWidth})}}}});
                    // This must come before standIdle() below, which returns at once while want is
                    // sleep and sittingSleep is not set.
                    sleepSitting();
                    if (p == "sit") {
                        plan.clear();
                        cat->cancelQueued();
                        chooseAction();
                        return;
                    }
                    // A cat that is not seated has to sit down first to sleep seated; if no way of
                    // sitting fits, it idles on its feet.
                    plan = namesOf(sitDownSequence({}));
                    cat->cancelQueued();
                    if (!plan.empty()) queueNextPlanStep();
                    else standIdle();
                    return;
                }
            }
        }
    } else if (p == "lie") {
        // Waking ends in a stand, so the sit-down is appended to it. If that does not fit,
        // sitDownSequence() gives back the wake clip alone and the cat stays standing.
        if (const auto wake = clip({"wake"}, "lie", "stand")) route = sitDownSequence({*wake});
    } else if (p == "curl") {
        if (const auto curl = curlRoute()) route = {curl->curlSit};
    } else if (p == "stand") {
        route = sitDownSequence({});
    }

    // plan is set first because queueNextPlanStep() reads its front.
    plan = namesOf(route);
    cat->cancelQueued();
    if (!plan.empty()) {
        queueNextPlanStep();
    } else if (cat->holdingLastPicture()) {
        const std::string word = playing && playing->endsIn ? *playing->endsIn : pose;
        platform::mainQueue().async([weak = weak_from_this(), word] {
            if (const auto self = weak.lock()) self->reachedSoon(word);
        });
    }
}

// With a doze route the cat plays real sleeping clips; without one its rate is slowed to 0.55 and
// it carries on with its usual clips. A second call does nothing.
void Choreographer::sleepSitting() {
    if (sittingSleep) return;
    sittingSleep = true;
    const auto doze = sitDozeRoute();
    if (!doze) cat->rate = 0.55;
    emitEvent({{"t", "pose"}, {"cat", name}, {"pose", "sit-asleep"}});
    if (!doze) return;
    // A running plan or a pending action is left to finish; otherwise the queued clip is dropped
    // so that the new choice takes effect sooner.
    if (pose == "sit" && plan.empty() && !pendingIsAction) {
        holdTimer.reset();
        if (cat->hasPending()) cat->cancelQueued();
        chooseAction();
    }
}

// Handles three cases: already dozing, where a waking clip is planned; doze planned but not begun,
// where the plan is dropped; and no doze clips in use, where restoring the rate is enough.
void Choreographer::wakeFromSeatedSleep() {
    if (!sittingSleep) return;
    sittingSleep = false;
    cat->rate = 1;
    const auto doze = sitDozeRoute();
    if (doze && inSitDoze()) {
        // wakeWithLook is a one-time request: it picks sitWakeLook if the sheet has it, else the
        // route's own waking clip, and is then cleared.
        const ClipInfo* look = wakeWithLook ? sheetClip("sitWakeLook") : nullptr;
        wakeWithLook = false;
        plan = {look ? look->name : doze->sitWake.name};
        cat->cancelQueued();
        queueNextPlanStep();
        emitEvent({{"t", "pose"}, {"cat", name}, {"pose", "sit"}});
        return;
    }
    if (doze && contains(plan, doze->sitSleep.name)) {
        plan.clear();
        wakeWithLook = false;
        if (cat->hasPending()) cat->cancelQueued();
    }
    // The next action falls due 1 to 3 seconds from now.
    actionDue = platform::mediaTime() + random->uniform({1, 3});
    emitEvent({{"t", "pose"}, {"cat", name}, {"pose", "sit"}});
    if (pose == "sit" && plan.empty() && endsIn(cat->currentClipInfo(), "sit") && !pendingIsAction) {
        holdTimer.reset();
        if (cat->hasPending()) cat->cancelQueued();
        chooseAction();
    }
}

// Tries, in order, to sit down, to play the idle clip, and to repeat the current clip. It acts
// only when nothing is planned or pending and the playing clip ends standing.
void Choreographer::standIdle() {
    if (want == Want::sleep && !sittingSleep) return;
    const auto playing = cat->currentClipInfo();
    if (!plan.empty() || cat->hasPending() || !endsIn(playing, "stand")) return;
    const auto h = handOverFrame(playing);
    if (!h) return;
    const Clips s = sitDownSequence({});
    if (!s.empty()) {
        const long long at = handOverFrame(s.front()).value_or(*h);
        if (cat->queue(s.front().name, at, startFrame(s.front()), 0)) {
            // The queued clip stays at the front of plan, just as queueNextPlanStep() leaves it.
            plan = namesOf(s);
            return;
        }
    }
    if (const ClipInfo* idle = sheetClip("idle"); idle && idle->startsIn == std::optional<std::string>("stand")) {
        if (const auto at = cat->handOver(*idle, *h)) {
            // The idle clip is simulated from the place and facing it would take over at, and is
            // passed over if it does not fit.
            const Sim sim = simulate({{*idle, 0, idle->frames}}, at->x, at->facing, false, false, false, std::nullopt,
                                     {}, 0, 0, {});
            if (sim.ok && cat->queue(idle->name, *h, startFrame(*idle), 0)) return;
        }
    }
    // As a last resort the same clip is queued again from a quiet frame near its end, not from its
    // start.
    cat->queue(playing->name, *h, quietStartFrame(*playing), 0);
}

// Tries the given clips followed by sitDown, then the same with a turn before it, and returns the
// fitting one that ends nearest the target. Without a sit-down clip, or when neither fits, it
// returns the clips it was given, which may be an empty list.
Clips Choreographer::sitDownSequence(const Clips& after) {
    const auto down = clip({"sitDown", "istub"}, "stand", "sit");
    if (!down) return after;
    std::vector<Clips> candidates;
    candidates.push_back(after);
    candidates.back().push_back(*down);
    if (const ClipInfo* turn = sheetClip("turn")) {
        candidates.push_back(after);
        candidates.back().push_back(*turn);
        candidates.back().push_back(*down);
    }
    std::optional<std::size_t> best;
    double bestOff = 0;
    std::vector<std::string> refusals;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const Sim fit = handOverFit(candidates[i], false);
        if (!fit.ok) {
            refusals.push_back(fit.why);
            continue;
        }
        // With the spot at 300, a plain ending at 340 is 40 off and a turned one at 310 is 10 off,
        // so the turn wins. Without spot or home each candidate is 0 off, and the first that fits
        // is kept because a tie does not replace it.
        const double target = spot ? spot->x : layoutHomeX.value_or(fit.endX);
        const double off = std::abs(fit.endX - target);
        if (!best || off < bestOff) {
            best = i;
            bestOff = off;
        }
    }
    if (best) return candidates[*best];
    std::string why;
    for (const auto& r : refusals) why += (why.empty() ? "" : " / ") + r;
    emitEvent({{"t", "unavailable"}, {"cat", name}, {"intent", "sit"}, {"why", "no room to sit down: " + why}});
    return after;
}

// Queues the front of plan without removing it. If nothing plays or no hand-over frame is found,
// plan stays as it is and no event is sent.
void Choreographer::queueNextPlanStep() {
    const auto playing = cat->currentClipInfo();
    if (plan.empty() || !playing || !cat->currentOrStartV()) return;
    const std::string n = plan.front();
    const ClipInfo* next = sheetClip(n);
    const std::optional<ClipInfo> toward = next ? std::optional(*next) : std::nullopt;
    const auto at = handOverFrame(toward);
    if (!at) return;
    if (cat->queue(n, *at, startFrame(toward), 0)) {
        emitEvent({{"t", "queued"}, {"cat", name}, {"clip", n}, {"after", playing->name}, {"atFrame", *at}});
    }
}

void Choreographer::actNow() {
    // Set before the checks, so the action stays due even when the cat cannot act yet.
    actionDue = 0.0001;
    if (!entered || pairHold || pose != "sit" || !plan.empty() || !endsIn(cat->currentClipInfo(), "sit")) return;
    holdTimer.reset();
    if (cat->hasPending()) {
        // An action already pending is kept; any other queued clip gives way.
        if (pendingIsAction) return;
        cat->cancelQueued();
    }
    chooseAction();
}

// Returns the clips that play this action from a seat and back to it, or none. A sitting clip
// stands alone; a standing one is wrapped, so stretch becomes sitUp, stretch, sitDown.
std::optional<Clips> Choreographer::actionRoute(const std::string& forClip) const {
    const ClipInfo* c = sheetClip(forClip);
    if (!c || c->loop) return std::nullopt;
    const auto& s = settings();
    // Exclusion is tested first and wins: the built-in tables list standLook for vido under both
    // standActions and excluded, and the result is none.
    if (const auto it = s.excluded.find(name); it != s.excluded.end() && it->second.contains(forClip)) {
        return std::nullopt;
    }
    const auto is = [](const std::optional<std::string>& w, std::string_view v) { return w && *w == v; };
    if (is(c->startsIn, "sit") && is(c->endsIn, "sit")) return Clips{*c};
    if (is(c->startsIn, "stand") && is(c->endsIn, "stand")) {
        const auto it = s.standActions.find(name);
        if (forClip != "slipOverEdge" && (it == s.standActions.end() || !contains(it->second, forClip))) {
            return std::nullopt;
        }
        const auto up = clip({"sitUp", "tõuseb", "touseb"}, "sit", "stand");
        const auto down = clip({"sitDown", "istub"}, "stand", "sit");
        if (!up || !down) return std::nullopt;
        return Clips{*up, *c, *down};
    }
    return std::nullopt;
}

// The waking clips do not count, so a cat already waking is not given a second waking clip.
bool Choreographer::inSitDoze() const {
    const auto playing = cat->currentClipInfo();
    return playing && (playing->name == "sitSleepIn" || playing->name == "sitSleep");
}

// Looks from 2.5 seconds to 1 second before the end for the frame whose sixth extent value is
// smallest, the earliest on a tie. A clip of 240 frames at 24 fps is searched from 180 to 216.
int Choreographer::quietStartFrame(const ClipInfo& c) const {
    const int frames = static_cast<int>(c.frames);
    const int fps = std::isfinite(c.fps) ? static_cast<int>(c.fps) : 0;
    const int lo = std::max(0, frames - static_cast<int>(2.5 * (std::isfinite(c.fps) ? c.fps : 0)));
    const int hi = std::max(lo, frames - fps);
    const auto it = cat->extents.find(c.name);
    if (it != cat->extents.end() && frames > 0 && static_cast<int>(it->second.size()) == frames &&
        it->second.front().size() > 5) {
        int best = lo;
        for (int f = lo; f <= hi && f < frames; ++f) {
            if (it->second[static_cast<std::size_t>(f)].size() > 5 &&
                it->second[static_cast<std::size_t>(f)][5] < it->second[static_cast<std::size_t>(best)][5]) {
                best = f;
            }
        }
        return best;
    }
    // Without one usable extent row per frame, the start is simply one second before the end.
    return std::max(0, frames - fps);
}

}  // namespace zephrane::choreo
