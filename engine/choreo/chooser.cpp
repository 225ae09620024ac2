// The action chooser: what a seated bird does when its clip is about to end in the sit pose.
#include "engine/choreo/choreographer.hpp"

#include "engine/platform/platform.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zephrane::choreo {
namespace {

// Picks the next clip for a seated bird and queues it at the frame where the current clip can hand
// over. chooseActionWith first works out T, the moment a clip queued now would begin, then tries a
// doze, a peek look, a walk and finally an action through chooseAndQueue; with no action due,
// restUntilDue keeps the bird breathing. Candidates are simulated from the hand-over position
// before they are queued, and a failed attempt falls through to the next choice or to a retry
// timer. The calls share actionDue, plan, lastIdle and lastLoops, so each decision depends on what
// earlier ones recorded.
constexpr SecondsRange kFirstAction{1.5, 4.0};
// In seconds, and used twice: as the smallest allowed gap between the two birds' starts and as the
// delay that moves actionDue behind the other bird's start.
constexpr double kOtherStartSpacing = 1.5;
constexpr SecondsRange kFirstPeekLook{3, 8};
constexpr SecondsRange kNextPeekLook{15, 40};
constexpr SecondsRange kFirstLook{90, 240};
constexpr SecondsRange kNextLook{300, 420};
constexpr SecondsRange kNothingFits{0.3, 1.0};
constexpr std::size_t kLastIdleMost = 6;

// False both for a missing clip and for a clip without an end pose, so callers may dereference the
// optional after a true result.
bool endsInSit(const std::optional<ClipInfo>& c) { return c && c->endsIn && *c->endsIn == "sit"; }

bool has(const std::vector<std::string>& list, const std::string& s) {
    return std::find(list.begin(), list.end(), s) != list.end();
}

bool hasClip(const Clips& list, const std::string& n) {
    return std::any_of(list.begin(), list.end(), [&](const ClipInfo& c) { return c.name == n; });
}

std::vector<std::string> namesOf(const Clips& cs) {
    std::vector<std::string> out;
    out.reserve(cs.size());
    for (const auto& c : cs) out.push_back(c.name);
    return out;
}

SecondsRange fillerOf(const std::string& mood) {
    const auto& fill = settings().moodFillerS;
    const auto it = fill.find(mood);
    return it == fill.end() ? kDefaultFiller : it->second;
}

// Yields 0 for a zero, negative, NaN or infinite rate, so a clip without a usable rate adds
// nothing to a duration. 45 frames at 30 fps give 1.5 s.
double secondsOf(double frames, double fps) { return fps > 0 && std::isfinite(fps) ? frames / fps : 0.0; }

}  // namespace

void Choreographer::chooseAction() { chooseActionWith(ReachLookup::oncePerCall); }

// A non-empty plan or a pending clip ends the call at once, so whoever sets plan without getting a
// clip queued must clear it again, or the bird makes no further choice here.
void Choreographer::chooseActionWith(ReachLookup reach) {
    // 1. Nothing to decide unless the bird sits in a clip of its own with nothing waiting.
    if (away || pairHold || !plan.empty() || cat->hasPending()) return;
    const auto current = cat->currentClipInfo();
    if (!endsInSit(current)) return;

    // 2. A clip that never comes round to a hand-over would leave the bird silent: try later.
    const auto v = cat->currentOrStartV();
    // No target clip is known yet, so this is the general hand-over frame of the current clip;
    // each candidate later asks for its own.
    const auto h = handOverFrame(std::nullopt);
    if (!v || !h) {
        scheduleRetry();
        return;
    }

    // 3. A layout change waits for the bird to sit awake.
    if (needsRehome && pose == "sit" && want == Want::sit && !sittingSleep) {
        rehome(false, true);
        return;
    }

    // 4. When a clip queued now would begin.
    const double lead = current->fps > 0 ? std::max<double>(static_cast<double>(*h - *v - 1), 0.0) / current->fps : 0;
    const double now = platform::mediaTime();
    // With the hand-over at frame 100, the bird at frame 69 and 30 fps, lead is (100 - 69 - 1) /
    // 30 = 1 s, so T is one second from now. Due times are compared with T rather than now because
    // that is when the choice becomes visible.
    const double T = now + lead;

    // 5. Right of way.
    const bool yields = otherWalkingUntil() > T || (otherWantsMove() && !roomMoveDue().due);

    // 6. The sitting doze.
    if (sittingSleep && !yields) {
        // The name test keeps the falling-asleep clip from being queued behind itself while it is
        // already playing.
        if (const auto doze = sitDozeRoute(); doze && current->name != doze->sitSleepIn.name &&
                                              canJoin(current, doze->sitSleepIn.name)) {
            const ClipInfo& d1 = doze->sitSleepIn;
            if (const auto hf = handOverFrame(d1)) {
                if (const auto at = cat->handOver(d1, *hf)) {
                    // Two legs are checked together: falling asleep from its start frame and one
                    // full pass of the sleep loop. Falling asleep must not begin where the sleep
                    // after it would not fit.
                    const Sim s = simulate({{d1, startFrame(d1), d1.frames}, {doze->sitSleep, 0, doze->sitSleep.frames}},
                                           at->x, at->facing, false, false, true, std::nullopt, {}, 0, 0, {});
                    if (s.ok) {
                        // The loop that follows is noted before the queue call and taken back
                        // below if queueing fails, since a leftover plan would block the next call
                        // at step 1.
                        plan = {doze->sitSleep.name};
                        if (cat->queue(d1.name, *hf, startFrame(d1), 0)) {
                            emitEvent({{"t", "queued"}, {"cat", name}, {"clip", d1.name}, {"kind", "doze"}});
                            return;
                        }
                        plan.clear();
                    }
                }
            }
        }
    }

    // 7. The first action after the start.
    if (actionDue == 0) actionDue = now + random->uniform(kFirstAction);

    // 8. What the other bird plays.
    const OtherActing other = otherActing();

    // 9. A front hold ends with its action.
    if (frontHeld && T >= frontUntil && (inFront || current->name != actingClip)) {
        // The hold also covers a bird that was put behind. When inFront is false, the release
        // waits until the playing clip is no longer the acting one, so the order does not change
        // in the middle of the action.
        frontHeld = false;
        setFront(false);
        emitEvent({{"t", "front"}, {"cat", name}, {"front", false}});
    }

    // 10. Peek looks.
    if (peek && want == Want::sit && !sittingSleep && !yields) {
        // Zero means no time has been drawn yet. With T = 100 and a draw of 5, the first peek look
        // is due at 105.
        if (peekLookDue == 0) peekLookDue = T + random->uniform(kFirstPeekLook);
        if (T >= peekLookDue) {
            Clips looks = sitLookClips();
            // A look must be reachable from the current clip and also lead back, or the bird could
            // not return to its rest.
            std::erase_if(looks, [&](const ClipInfo& c) { return !canFollowAndReturn(*current, c.name); });
            if (const auto look = randomClip(looks)) {
                const int from = startFrame(*look);
                // If the look does not fit, peekLookDue stays in the past, so the next call tries
                // again, and this call goes on with the steps below.
                if (queueIfFits(*look, from)) {
                    pendingIsAction = true;
                    actionStartAt = T;
                    actingClip = look->name;
                    actingUntil = T + secondsOf(look->frames - from, look->fps);
                    // The pause counts from the end of this look, not its start, so a long look
                    // does not shorten the rest after it. actionDue is left as it was.
                    peekLookDue = actingUntil + random->uniform(kNextPeekLook);
                    emitEvent({{"t", "queued"},
                               {"cat", name},
                               {"clip", look->name},
                               {"after", current->name},
                               {"kind", "peekLook"}});
                    return;
                }
            }
        }
    }

    // 11. Spacing after the other bird's start.
    const double gap = T - other.lastStart;
    // With T = 100 and the other bird's start at 99.2, the gap is 0.8 s and actionDue moves to
    // 100.7. That is later than T, so the action block below is skipped and the bird rests.
    if (want == Want::sit && !yields && T >= actionDue && gap < kOtherStartSpacing) {
        char text[64];
        std::snprintf(text, sizeof text, "other cat started %.1f s before", gap);
        emitEvent({{"t", "refused"}, {"cat", name}, {"why", text}});
        actionDue = other.lastStart + kOtherStartSpacing;
    }

    // 12. The action is due.
    if (want == Want::sit && !yields && T >= actionDue && gap >= kOtherStartSpacing) {
        // A gag, click or reset goes ahead of a walk. A wanted look does too, unless a walk was
        // itself asked for. While yields is true this whole block is skipped and a due action
        // simply stays due.
        const bool asked = gagWanted || clickWanted > 0 || resetPending;
        if (!asked && (!lookWanted || walkAsked) && startWalk(now, lead)) return;
        chooseAndQueue(now, lead, other, reach);
        return;
    }

    // 13. Rest until it is.
    restUntilDue(now, *h);
}

// Relies on the caller having checked that a clip is playing and that h is its hand-over frame;
// the clip info is dereferenced without a test.
void Choreographer::restUntilDue(double now, long long h) {
    const ClipInfo current = *cat->currentClipInfo();
    const Clips loops = sitLoopClips();
    const bool builtIn = currentWorld().isBuiltIn();

    // 13.1 Already breathing: look again when the action is due.
    if (current.loop && hasClip(loops, current.name)) {
        holdTimer.reset();
        scheduleOtherSitLoop(actionDue - now, loops, current);
        return;
    }

    // 13.2 A breathing loop, not one of those played lately.
    Clips candidates = loops;
    // In the built-in world any breathing loop may follow; elsewhere it needs an allowed junction
    // from the current clip.
    if (!builtIn) std::erase_if(candidates, [&](const ClipInfo& c) { return !canFollow(current, c.name); });
    Clips fresh = candidates;
    std::erase_if(fresh, [&](const ClipInfo& c) { return has(lastLoops, c.name); });
    // When every candidate was played lately, repeating one is better than none.
    if (fresh.empty()) fresh = candidates;
    const auto queued = [&](const std::string& clip, std::string_view kind, std::optional<int> from) {
        Event e{{"t", "queued"}, {"cat", name}, {"clip", clip}, {"after", current.name}, {"kind", kind}};
        if (from) e["from"] = *from;
        emitEvent(std::move(e));
    };
    // The fit is simulated over the whole loop from frame 0, although queueIfFits queues it from
    // its start frame. One draw is tried; if it fails, the steps below take over.
    if (const auto loop = randomClip(fresh); loop && queueIfFits(*loop, 0)) {
        lastLoops.push_back(loop->name);
        // Remembers one loop fewer than there are, so one always stays outside the memory: 4 loops
        // keep 3. A single loop still keeps 1, which leaves fresh empty and uses the fallback
        // above.
        const std::size_t keep = std::max<std::size_t>(1, loops.empty() ? 0 : loops.size() - 1);
        if (lastLoops.size() > keep) lastLoops.erase(lastLoops.begin(), lastLoops.end() - static_cast<std::ptrdiff_t>(keep));
        queued(loop->name, "breathe", loop->name == current.name ? std::optional(startFrame(*loop)) : std::nullopt);
        return;
    }

    // 13.3 On the way back to the home loops.
    if (!builtIn && !breathNames().contains(current.name)) {
        if (const auto next = nextStepHome(current); next && queueIfFits(*next, startFrame(*next))) {
            queued(next->name, "route", std::nullopt);
            return;
        }
    }

    // 13.4 The current clip once more.
    if (builtIn) {
        // The built-in world repeats the current clip from a quiet frame at the general hand-over
        // frame h, without a fit simulation.
        const int from = quietStartFrame(current);
        if (cat->queue(current.name, h, from, 0)) {
            queued(current.name, "breathe", from);
            return;
        }
    } else if (const auto bird = currentWorld().selfJoins.find(name);
               bird != currentWorld().selfJoins.end() && bird->second.contains(current.name)) {
        // Through the self-join: its out point of this pass (the next one when it is behind us).
        const int from = startFrame(current);
        if (queueIfFits(current, from)) {
            queued(current.name, "breathe", from);
            return;
        }
    }

    // 13.5 Nothing queued: try again shortly.
    holdTimer.reset();
    scheduleRetry();
}

// Stops at the first failure: no hand-over frame, no position there, a failed simulation or a
// refused queue. simulatedFrom affects only the simulation; the queued clip starts at startFrame.
bool Choreographer::queueIfFits(const ClipInfo& c, long long simulatedFrom) {
    const auto hf = handOverFrame(c);
    const auto at = hf ? cat->handOver(c, *hf) : std::nullopt;
    return at && simulateClips({c}, simulatedFrom, at->x, at->facing, false, false, true, std::nullopt).ok &&
           cat->queue(c.name, *hf, startFrame(c), 0);
}

// Turns the pending requests into routes in order of priority: gag, click, reset, look. Gag, click
// and reset are cleared as they are read, whether or not a route results or later fits.
std::vector<Clips> Choreographer::askedRoutes() {
    std::vector<Clips> asked;
    const Settings& s = settings();
    if (gagWanted) {
        const std::string g = std::move(*gagWanted);
        gagWanted.reset();
        if (auto r = actionRoute(g)) asked.push_back(std::move(*r));
    }
    if (clickWanted > 0) {
        const auto ladderIt = s.clickLadder.find(name);
        const Names ladder = ladderIt == s.clickLadder.end() ? Names{} : ladderIt->second;
        // Clamps the click count to a ladder position. With three rungs, click 2 gives k = 1 and
        // the order second, third, first; click 5 gives k = 2. An empty ladder gives -1, raised to
        // 0, so the iterators below stay valid.
        const long long k = std::max<long long>(
            0, std::min<long long>(clickWanted - 1, static_cast<long long>(ladder.size()) - 1));
        Names names(ladder.begin() + k, ladder.end());
        names.insert(names.end(), ladder.begin(), ladder.begin() + k);
        Names rest = namesOf(sitIdleClips());
        if (const auto st = s.standActions.find(name); st != s.standActions.end()) {
            rest.insert(rest.end(), st->second.begin(), st->second.end());
        }
        // Everything else the bird can do from sitting follows the ladder, so a click still has
        // choices when no rung fits.
        for (const auto& n : rest) {
            if (!has(ladder, n)) names.push_back(n);
        }
        for (const auto& n : names) {
            // Skips what this click series has already played; chooseAndQueue adds the chosen name
            // to it.
            if (has(clickSeries, n)) continue;
            if (auto r = actionRoute(n)) asked.push_back(std::move(*r));
        }
        clickWanted = 0;
        clickAsked = !asked.empty();
    }
    if (resetPending) {
        resetPending = false;
        if (const auto it = s.resetActions.find(name); it != s.resetActions.end()) {
            for (const auto& n : it->second) {
                if (auto r = actionRoute(n)) asked.push_back(std::move(*r));
            }
        }
    }
    // Unlike the other requests, this one stays set when no look clip is available, so a later
    // call can serve it.
    if (lookWanted) {
        if (const auto look = randomClip(sitLookClips())) {
            lookWanted = false;
            asked.push_back({*look});
        }
    }
    return asked;
}

// The sidestep test must read the request flags before askedRoutes runs, because that call clears
// them. Requests lead the candidate list, then a look that is due, then the mood's actions; the
// first one that fits and can be queued wins.
void Choreographer::chooseAndQueue(double now, double lead, const OtherActing& other, ReachLookup reach) {
    const ClipInfo current = *cat->currentClipInfo();
    const double T = now + lead;
    const World& world = currentWorld();
    const Settings& s = settings();

    // 0. A sidestep of its own accord, when nothing is asked.
    if (!world.isBuiltIn() && !gagWanted && clickWanted == 0 && !resetPending && !lookWanted &&
        startSidestep(now, lead)) {
        return;
    }

    // 1. What the user asked for.
    const std::vector<Clips> asked = askedRoutes();

    // 2. The mood's own choice.
    std::optional<Names> P;
    // A missing entry leaves P empty, which means no preference. An entry with an empty list is
    // different: in a quiet mood it rules out every action.
    if (const auto bird = s.moodPrefs.find(name); bird != s.moodPrefs.end()) {
        if (const auto m = bird->second.find(mood); m != bird->second.end()) P = m->second;
    }
    std::vector<Clips> all;
    for (const auto& c : sitIdleClips()) all.push_back({c});
    for (auto& r : standActionRoutes()) all.push_back(std::move(r));
    // Counts names before any filtering, so the memory size set at the end does not shrink with
    // the mood or with what the other bird plays.
    NameSet distinct;
    for (const auto& r : all) distinct.insert(routeName(r));

    const bool quiet = kQuietMoods.contains(mood);
    std::vector<Clips> fresh, recent;
    for (auto& r : all) {
        const std::string n = routeName(r);
        if (!actionAllowed(r, P, now, lead) || other.clips.contains(n)) continue;
        // In a quiet mood the preference list is a limit; in other moods it only affects the
        // order.
        if (P && quiet && !has(*P, n)) continue;
        (has(lastIdle, n) ? recent : fresh).push_back(std::move(r));
    }
    random->shuffle(fresh);
    // Recently played actions go behind the shuffled fresh ones, so they are reached only when
    // none of those works out.
    std::stable_sort(recent.begin(), recent.end(), [this](const Clips& a, const Clips& b) { return lastIdleOrder(a, b); });
    std::vector<Clips> Q = std::move(fresh);
    Q.insert(Q.end(), std::make_move_iterator(recent.begin()), std::make_move_iterator(recent.end()));
    std::vector<Clips> M = routes(Q, P);
    if (P) {
        for (const auto& r : Q) {
            if (!namedIn(r, P)) M.push_back(r);
        }
    }

    // 3. A look of its own accord when one is due.
    if (lookDueAt == 0) lookDueAt = now + random->uniform(kFirstLook);
    std::optional<ClipInfo> look;
    // A quiet mood gets no look of its own accord, but one the user asked for is already among the
    // asked routes.
    if (!quiet && T >= lookDueAt) look = randomClip(sitLookClips());

    // 4. Candidates in order, each at a frame rate the bird may play.
    std::vector<Clips> candidates = asked;
    if (look) candidates.push_back({*look});
    candidates.insert(candidates.end(), M.begin(), M.end());
    // Empty routes must go, since the loop below calls front() on each candidate.
    std::erase_if(candidates, [this](const Clips& r) { return r.empty() || !candidateFrameRatesAllowed(r); });

    // 5. The first that fits where the bird sits.
    std::optional<NameSet> reachable;
    // The set of clips that lead back to rest is built on first use and kept for the rest of the
    // call, unless the caller asked for a fresh lookup per candidate.
    const auto backToRest = [&](const std::string& n) {
        if (reach == ReachLookup::perCandidate) return reachableSitNames().contains(n);
        if (!reachable) reachable = reachableSitNames();
        return reachable->contains(n);
    };
    std::vector<std::string> tried;
    // Points into candidates, which must therefore not change after the loop.
    const Clips* chosen = nullptr;
    Sim fit;
    int chosenFrom = 0;
    bool needsFront = false, needsBack = false;
    for (const auto& R : candidates) {
        const ClipInfo& F = R.front();
        const auto hf = handOverFrame(F);
        const auto at = hf ? cat->handOver(F, *hf) : std::nullopt;
        if (!at) continue;
        if (!world.isBuiltIn() && (!canJoin(current, F.name) || !backToRest(F.name))) {
            tried.push_back(F.name + ": no allowed junction from " + current.name);
            continue;
        }
        const int from = startFrame(F);
        Sim sim = simulateClips(R, from, at->x, at->facing, false, false, true, std::nullopt);
        std::string why = sim.why;
        bool front = false, back = false;
        // A bird not in front whose face would be hidden gets a second simulation as if it were in
        // front. The test matches the start of the refusal text, so rewording that text in the
        // simulation would turn this retry off.
        if (!sim.ok && !inFront && why.starts_with("its face would go behind")) {
            const Sim again = simulateClips(R, from, at->x, at->facing, false, false, true, true);
            if (again.ok) {
                sim = again;
                front = true;
            } else {
                why += " / in front: " + again.why;
            }
        }
        // The reverse case, for quiet moods only: a bird in front that would cover the other's
        // face is tried behind it. This also depends on the exact wording of the refusal.
        if (!sim.ok && inFront && quiet && why.starts_with("would cover the other cat's face")) {
            const Sim again = simulateClips(R, from, at->x, at->facing, false, false, true, false);
            if (again.ok) {
                sim = again;
                back = true;
            } else {
                why += " / behind: " + again.why;
            }
        }
        if (!sim.ok) {
            tried.push_back(routeName(R) + ": " + why);
            continue;
        }
        // The fit alone does not settle it; if the queue refuses the clip, the next candidate gets
        // its turn.
        if (!cat->queue(F.name, *hf, from, 0)) {
            tried.push_back(F.name + ": not queued");
            continue;
        }
        chosen = &R;
        fit = sim;
        chosenFrom = from;
        needsFront = front;
        needsBack = back;
        break;
    }

    // 6. Nothing fits: say why and look again shortly, so the bird never falls silent.
    if (!chosen) {
        if (quiet) {
            if (!tried.empty()) {
                emitEvent({{"t", "refused"}, {"cat", name}, {"why", "no action of the mood fits now"}, {"tried", tried}});
            }
            // A quiet mood waits a full filler pause, while the other moods try again after 0.3 to
            // 1 s.
            actionDue = T + random->uniform(fillerOf(mood));
        } else {
            emitEvent({{"t", "refused"}, {"cat", name}, {"why", "no action fits now"}, {"tried", tried}});
            actionDue = T + random->uniform(kNothingFits);
        }
        holdTimer.reset();
        scheduleRetry();
        return;
    }

    // 7. The chosen action.
    const Clips& R = *chosen;
    const ClipInfo& F = R.front();
    const std::string n = routeName(R);
    if (needsFront) {
        frontHeld = true;
        setFront(true);
        emitEvent({{"t", "front"}, {"cat", name}, {"front", true}, {"action", n}});
    } else if (needsBack) {
        // frontHeld is set for a move behind as well, so that step 9 of chooseActionWith ends both
        // kinds of hold.
        frontHeld = true;
        setBehind(true);
        emitEvent({{"t", "front"}, {"cat", name}, {"front", false}, {"behind", true}, {"action", n}});
    }
    if (clickAsked) {
        clickSeries.push_back(n);
        clickAsked = false;
    }
    if (isLookName(F.name)) lookDueAt = T + random->uniform(kNextLook);
    if (s.rareGapS.contains(n)) lastRareAt[n] = T;
    pendingIsAction = true;
    // Removing the name before putting it first keeps lastIdle free of duplicates and newest
    // first.
    std::erase(lastIdle, n);
    lastIdle.insert(lastIdle.begin(), n);
    // Keeps at least one action outside the memory: 4 distinct names keep 3, 10 keep the cap of 6,
    // and a single one keeps none.
    const std::size_t keep = distinct.size() < 2 ? 0 : std::min(distinct.size() - 1, kLastIdleMost);
    if (lastIdle.size() > keep) lastIdle.resize(keep);
    // Only the first clip is queued here; the rest of the route waits in plan, which also stops
    // new choices until it is empty.
    plan = namesOf(Clips(R.begin() + 1, R.end()));
    actionStartAt = T;
    actingClip = n;
    // The first clip counts from its start frame, later ones in full. 90 frames from frame 15 at
    // 30 fps last 2.5 s, and a second clip of 60 frames adds 2 s. With T = 100, actingUntil is
    // 104.5, and a filler of 10 s puts actionDue at 114.5.
    double duration = secondsOf(F.frames - chosenFrom, F.fps);
    for (std::size_t i = 1; i < R.size(); ++i) duration += secondsOf(R[i].frames, R[i].fps);
    actingUntil = T + duration;
    if (frontHeld) frontUntil = actingUntil;
    actionDue = actingUntil + random->uniform(fillerOf(mood));
    emitEvent({{"t", "queued"},
               {"cat", name},
               {"clip", F.name},
               {"after", current.name},
               {"kind", "action"},
               {"action", n},
               {"plan", plan},
               {"refusedFirst", tried},
               {"feet", Event::array({fit.feetMin, fit.feetMax})},
               {"body", Event::array({fit.bodyMin, fit.bodyMax})},
               {"panel", Event::array({panelLeft, panelLeft + panelWidth})}});
}

}  // namespace zephrane::choreo
