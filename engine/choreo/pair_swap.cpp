// The pair clip once armed: the swap of the pair picture for the two birds, the per-tick
// step, the chain of further clips, the normal and the early end, the intents held back
// meanwhile, and the player's statistics.
#include "engine/choreo/pair_player.hpp"

#include "engine/platform/platform.hpp"
#include "engine/platform/transaction.hpp"

#include <algorithm>
#include <utility>

namespace zephrane::choreo {
namespace {

// Seconds a bird rests after giveBack() before its own next action falls due, so two released
// birds do not have to act at the same moment.
constexpr SecondsRange kBackToActionS{1.5, 4.0};

// Gives the key under which an intent waits while a pair clip runs, or nullopt when it is not one
// that can wait. Sleep, sit-idle and wake share the key "want", so the latest of them replaces an
// earlier one; "mood:calm" gives "mood".
std::optional<std::string> heldBackKind(const std::string& intent) {
    if (intent == "sleep" || intent == "sit-idle" || intent == "wake") return "want";
    for (const char* prefix : {"mood:", "perch:", "room:", "peek:"}) {
        if (intent.starts_with(prefix)) return intent.substr(0, intent.find(':'));
    }
    return std::nullopt;
}

std::string kindOf(const std::string& intent) { return heldBackKind(intent).value_or(intent); }

}  // namespace

// Runs a step later on the main queue. The weak pointer drops the step when the player is gone by
// then, and since the phase may have moved on meanwhile, steps that act on one particular clip
// compare generation_ first.
void PairPlayer::post(std::function<void(PairPlayer&)> step) {
    platform::mainQueue().async([weak = weak_from_this(), step = std::move(step)] {
        if (const auto self = weak.lock()) step(*self);
    });
}

// Returns false until both birds are frozen and both show a body, so it can be asked again without
// side effects. On success the pair picture is anchored where it best meets the two bodies, which
// is meaningful because neither bird moves any more.
bool PairPlayer::trySwap() {
    if (phase != Phase::arming || seated.size() != 2 || !current) return false;
    for (const auto& s : seated) {
        if (!s.brain->cat->frozen()) return false;
    }
    std::vector<HostRange> bodies;
    for (const auto& s : seated) {
        if (const auto& b = s.brain->cat->shownBody()) bodies.push_back(*b);
    }
    if (bodies.size() != 2) return false;
    // Points per clip pixel: a scale of 1 with 2 pixels per point gives 0.5. A clip without a
    // pixel density gives 0 instead of a division by zero.
    const double k = current->info.pxPerPt > 0 ? cat->scale / current->info.pxPerPt : 0;
    const PairFit fit = current->fit(bodies, k);
    cat->reanchorAtNextPicture(fit.originX, 1);
    std::vector<int> frozenAt;
    for (const auto& s : seated) frozenAt.push_back(s.brain->cat->frozenAtTick());
    last["releaseTick"] = engine.ticks();
    last["frozenAtTicks"] = frozenAt;
    // Counted from the bird that froze first: frozen at ticks 100 and 112 and released at 115
    // gives 15.
    last["waitTicks"] = frozenAt.empty() ? 0 : engine.ticks() - *std::min_element(frozenAt.begin(), frozenAt.end());
    last["residualPt"] = fit.residuals;
    last["x"] = fit.originX;
    return true;
}

// Birds and pair picture get opposite opacities in one go, so exactly one side is meant to be
// visible. A bird without a layer is skipped.
void PairPlayer::showBirds(bool birds) {
    for (const auto& s : seated) {
        if (const auto layer = containerOf(*s.brain)) layer->setOpacity(birds ? 1 : 0);
    }
    container->setOpacity(birds ? 0 : 1);
}

// Moves the phase on by at most one step per call: arming, playing, ending, idle. Events and
// follow-up work go through post() and so run after this call.
void PairPlayer::checkStarted() {
    const int now = engine.ticks();
    switch (phase) {
        case Phase::idle: return;
        case Phase::arming: {
            // Moving the deadline to the largest int keeps later ticks from posting the same abort
            // again while it waits in the queue.
            if (armDeadlineTick < now) {
                armDeadlineTick = std::numeric_limits<int>::max();
                post([g = generation_](PairPlayer& p) {
                    if (p.phase == Phase::arming && p.generation_ == g) {
                        p.finish("the cats did not reach their rest pictures in time");
                    }
                });
                return;
            }
            // The birds stay visible until the renderer has presented a pair picture; hiding them
            // earlier would leave an empty perch.
            if (renderer->presented() <= presentedBase) return;
            showBirds(false);
            phase = Phase::playing;
            startTick = now;
            presentedBase = renderer->presented();
            // The name is copied now because clearClip() may have reset current before the step
            // runs.
            post([name = current ? current->name : std::string()](PairPlayer& p) {
                p.emit({{"t", "pairStarted"},
                        {"clip", name},
                        {"tick", p.startTick},
                        {"waitTicks", p.last.value("waitTicks", 0)},
                        {"residualPt", p.last.contains("residualPt") ? p.last["residualPt"] : Event::array()}});
            });
            return;
        }
        case Phase::playing: {
            const auto v = cat->currentV();
            if (renderer->presented() <= presentedBase || !playingInfo || !v) return;
            presentedBase = renderer->presented();
            // While a chained clip waits, the end test below is not reached, so the playing clip's
            // last frame does not end the pair. Once nothing is pending the queued clip has taken
            // over, and playingInfo and nextAt follow it.
            if (chainQueued) {
                if (!cat->hasPending() && nextAt < chain.size()) {
                    chainQueued = false;
                    playingInfo = chain[nextAt].info;
                    const std::string name = chain[nextAt].name;
                    ++nextAt;
                    post([name](PairPlayer& p) {
                        p.emit({{"t", "pairChain"}, {"clip", name}});
                        p.queueNextInChain();
                    });
                }
                return;
            }
            const long long n = std::max(playingInfo->frames, 1);
            // The double remainder also handles negative frames: with n = 24, both v = 47 and v =
            // -1 give 23, the last frame. The clip ends here only when no chained clip is left.
            if (nextAt >= chain.size() && ((*v % n) + n) % n == n - 1) {
                // The birds are released while the pair picture still covers them; the ending
                // phase waits for a later tick before it shows them.
                for (const auto& s : seated) s.brain->cat->unfreeze();
                phase = Phase::ending;
                endTick = now;
            }
            return;
        }
        case Phase::ending: {
            if (now <= endTick) return;
            showBirds(true);
            phase = Phase::idle;
            post([g = generation_, now](PairPlayer& p) {
                // A pair clip started since then is not this one to wrap up.
                if (p.generation_ == g && p.phase == Phase::idle) p.wrapUp(now);
            });
            return;
        }
    }
}

// Queues the next chained clip to start where the playing one ends. If it is refused, the chain's
// last clip is tried in its place, and failing that the rest of the chain is dropped.
void PairPlayer::queueNextInChain() {
    if (!current || nextAt >= chain.size() || !playingInfo) return;
    const long long at = playingInfo->frames;
    const auto& next = chain[nextAt];
    chainQueued = cat->queue(next.name, at, next.entryFrame, 0);
    if (chainQueued) return;
    const auto cut = [&](std::size_t from, std::size_t to, const char* why) {
        std::vector<std::string> names;
        for (std::size_t i = from; i < to; ++i) names.push_back(chain[i].name);
        chain.erase(chain.begin() + static_cast<std::ptrdiff_t>(from), chain.begin() + static_cast<std::ptrdiff_t>(to));
        last["chainCut"] = names;
        emit({{"t", "pairChainCut"}, {"clips", names}, {"why", why}});
    };
    // With a single clip left, the closing clip is the one just refused, so a second try would be
    // pointless.
    if (chain.size() - nextAt > 1) {
        const auto& closing = chain.back();
        if (cat->queue(closing.name, at, closing.entryFrame, 0)) {
            chainQueued = true;
            // Erasing the skipped clips makes nextAt point at the closing one: in A, B, C, D with
            // nextAt = 1, B and C go and D becomes index 1, which checkStarted() then reads.
            cut(nextAt, chain.size() - 1, "could not be queued; closing clip queued instead");
            return;
        }
    }
    // Leaves nextAt equal to the chain's size, which lets checkStarted() end the pair at the
    // playing clip's last frame.
    cut(nextAt, chain.size(), "could not be queued");
}

// Callers copy the seated birds and the clip's name first, since both are gone afterwards.
void PairPlayer::clearClip() {
    seated.clear();
    current.reset();
    chain.clear();
    nextAt = 0;
    chainQueued = false;
    playingInfo.reset();
}

void PairPlayer::giveBack(const std::vector<Seated>& birds, const Choreographer* breaker) {
    for (const auto& [_, brain] : birds) {
        brain->onPairBreak = [](const std::string&) {};
        if (!brain->pairHold) continue;
        brain->pairHold = false;
        brain->cat->spreadHolds(0, 0);
        brain->actionDue = platform::mediaTime() + brain->random->uniform(kBackToActionS);
        // The bird that broke the pair is not made to choose here, because its own caller decides
        // what it does next; rehome(), for one, does so through resumeAfterPairBreak().
        if (brain.get() != breaker && brain->pose == "sit" && !brain->cat->hasPending()) brain->chooseAction();
    }
}

void PairPlayer::wrapUp(int catsBackTick) {
    deadline.reset();
    last["phase"] = "finished";
    last["startTick"] = startTick;
    last["lastFrameTick"] = endTick;
    last["catsBackTick"] = catsBackTick;
    const auto birds = seated;
    const std::string name = current ? current->name : std::string();
    clearClip();
    cat->stop();
    giveBack(birds, nullptr);
    // Both ends count in the ticks: start 100 and last frame 147 give 48.
    emit({{"t", "pairFinished"},
          {"clip", name},
          {"chain", last.contains("chain") ? last["chain"] : Event::array({name})},
          {"ticks", endTick - startTick + 1},
          {"startTick", startTick},
          {"catsBackTick", catsBackTick}});
    replayDeferred();
}

// Ends a clip early from any phase but idle. The phase turns idle before the birds are given back,
// so a second finish() set off by that work returns at once.
void PairPlayer::finish(const std::string& why, const Choreographer* breaker) {
    if (phase == Phase::idle) return;
    const bool wasShowing = phase == Phase::playing || phase == Phase::ending;
    {
        platform::TransactionScope quiet;
        showBirds(true);
    }
    phase = Phase::idle;
    deadline.reset();
    const auto birds = seated;
    const std::string name = current ? current->name : std::string();
    clearClip();
    cat->stop();
    // unfreeze() also drops a freeze not reached yet, so a bird still on its way never
    // stops later at a rest picture nobody releases.
    for (const auto& b : birds) b.brain->cat->unfreeze();
    giveBack(birds, breaker);
    last["phase"] = "aborted";
    last["why"] = why;
    emit({{"t", "pairFinished"}, {"clip", name}, {"aborted", why}, {"wasShowing", wasShowing}});
    replayDeferred();
}

void PairPlayer::replayDeferred() {
    // The list is emptied before replaying, so an intent held back again during the loop lands in
    // a fresh list and does not disturb the iteration.
    const auto held = std::exchange(deferred, {});
    for (const auto& d : held) replay(d.cat, d.what);
}

// Returns nullopt when no pair clip runs and the caller should carry on, true when the intent was
// kept for later, false when it was refused.
std::optional<bool> PairPlayer::handle(const std::string& intent, const std::string& who) {
    if (phase == Phase::idle) return std::nullopt;
    if (const auto kind = heldBackKind(intent)) {
        // One intent per bird and kind is kept, the newest last: "sleep" followed by "wake" leaves
        // just "wake", while a held "mood:" intent stays.
        std::erase_if(deferred, [&](const Deferred& d) { return d.cat == who && kindOf(d.what) == *kind; });
        deferred.push_back({who, intent});
        emit({{"t", "deferred"}, {"cat", who}, {"intent", intent}, {"why", "pair clip playing"}});
        return true;
    }
    emit({{"t", "unavailable"}, {"cat", who}, {"intent", intent}, {"why", "pair clip playing"}});
    return false;
}

// The pair stands on the ground line of the bird its clip is scaled to, so it must be copied again
// when the layout moves that bird.
void PairPlayer::relayout() {
    if (phase == Phase::idle || !current) return;
    for (const auto& b : brains()) {
        if (b && b->name == current->scaleOf) {
            cat->groundY = b->cat->groundY;
            return;
        }
    }
}

Event PairPlayer::stats() const {
    std::vector<std::string> names;
    for (const auto& [n, _] : clips) names.push_back(n);  // a std::map is sorted
    return {{"phase", rawValue(phase)},
            {"clips", names},
            {"measured", measured},
            {"errors", loadErrors},
            {"last", last},
            {"newFrames", cat->newFrames()},
            {"lateFrames", cat->lateFrames()},
            {"sequenceErrors", cat->sequenceErrors()},
            {"rendererPresented", renderer->presented()},
            {"rendererFaults", renderer->faults()}};
}

}  // namespace zephrane::choreo
