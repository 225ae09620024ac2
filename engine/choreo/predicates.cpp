// Filters, the sort rule and the follow-up timers the action chooser passes around.
#include "engine/choreo/choreographer.hpp"

#include "engine/platform/platform.hpp"

#include <algorithm>

namespace zephrane::choreo {
namespace {

// Stands in for the time since an action that was never played, large enough to pass ordinary
// gaps.
constexpr double kNeverPlayed = 1000000000;
constexpr double kRetryAfter = 0.5;
constexpr SecondsRange kOtherLoopPause{6, 14};

// A missing list contains nothing here, whereas namedIn() takes a missing list as no restriction.
bool contains(const std::optional<std::vector<std::string>>& list, const std::string& n) {
    return list && std::find(list->begin(), list->end(), n) != list->end();
}

}  // namespace

std::string Choreographer::actionName(const Clips& candidate) { return routeName(candidate); }

// Applies the rules in order: rare gap, special, mood. A preferred action skips the first rule,
// but a special one must be preferred and still respect its gap. Lead shifts the clock to when the
// action would start: played at 1000, now 1500, lead 20 gives 520 elapsed, too soon for a gap of
// 600.
bool Choreographer::actionAllowed(const Clips& candidate, const std::optional<std::vector<std::string>>& preferred,
                                  double now, double lead) const {
    const Settings& s = settings();
    const std::string n = actionName(candidate);
    const double t = now + lead;
    const auto played = lastRareAt.find(n);
    const double elapsed = played == lastRareAt.end() ? t + kNeverPlayed : t - played->second;
    const auto gap = s.rareGapS.find(n);
    if (gap != s.rareGapS.end() && !contains(preferred, n)) {
        if (!(kRareMoods.contains(mood) && elapsed >= gap->second)) return false;
    }
    if (s.special.contains(n)) return contains(preferred, n) && (gap == s.rareGapS.end() || elapsed >= gap->second);
    if (const auto only = s.onlyInMoods.find(n); only != s.onlyInMoods.end()) return only->second.contains(mood);
    return true;
}

// Sorts names further back in lastIdle first: with x, y, z the order is z, y, x. A name not listed
// counts as position 0 and ties with x. The strict comparison is what standard sorting requires.
bool Choreographer::lastIdleOrder(const Clips& a, const Clips& b) const {
    const auto pos = [this](const Clips& c) -> std::ptrdiff_t {
        const auto it = std::find(lastIdle.begin(), lastIdle.end(), actionName(c));
        return it == lastIdle.end() ? 0 : it - lastIdle.begin();
    };
    return pos(b) < pos(a);
}

bool Choreographer::canFollow(const ClipInfo& c, const std::string& n) const { return canJoin(c, n); }

// Outside a built-in world, joining is not enough: the clip must also be among the reachable sit
// names, or the bird might not get back to its seat.
bool Choreographer::canFollowAndReturn(const ClipInfo& c, const std::string& n) const {
    if (!canJoin(c, n)) return false;
    return currentWorld().isBuiltIn() || reachableSitNames().contains(n);
}

bool Choreographer::namedIn(const Clips& candidate, const std::optional<std::vector<std::string>>& list) {
    return !list || contains(list, actionName(candidate));
}

bool Choreographer::candidateFrameRatesAllowed(const Clips& candidate) const { return frameRateAllowed(candidate); }

std::optional<SecondsRange> Choreographer::environmentRange(std::string_view variable) {
    return choreo::environmentRange(variable);
}

// The first leg's end counts frames across repeats: from 10 with 2 passes of 48 frames runs to 96.
// Each later clip's entry frame depends on the clip before it, hence prev.
std::vector<Choreographer::Leg> Choreographer::entryLegs(long long from, long long passes, const ClipInfo& first,
                                                         const Clips& then) const {
    std::vector<Leg> legs{{first, from, passes * first.frames}};
    const ClipInfo* prev = &first;
    for (const auto& k : then) {
        legs.push_back({k, entryFrame(k, *prev), k.frames});
        prev = &k;
    }
    return legs;
}

void Choreographer::scheduleRetry() {
    holdTimer = platform::current().makeMainTimer(kRetryAfter, 0, [weak = weak_from_this()] {
        if (const auto self = weak.lock()) self->retryBody();
    });
}

void Choreographer::scheduleOtherSitLoop(double after, Clips loops, ClipInfo playing) {
    // A very short or negative delay is raised to the retry time. The lists are moved into the
    // timer because the caller's copies may be gone when it fires.
    holdTimer = platform::current().makeMainTimer(
        std::max(after, kRetryAfter), 0,
        [weak = weak_from_this(), loops = std::move(loops), playing = std::move(playing)] {
            if (const auto self = weak.lock()) self->otherSitLoopBody(loops, playing);
        });
}

void Choreographer::retryBody() {
    if (!pairHold && plan.empty() && !cat->hasPending()) chooseAction();
}

// Does nothing when the pair player, a plan or a queued clip already drives the bird. Otherwise
// each way out picks an action, queues another loop or sets a retry, so the bird is not left idle
// without a follow-up.
void Choreographer::otherSitLoopBody(const Clips& loops, const ClipInfo& playing) {
    if (pairHold || !plan.empty() || cat->hasPending()) return;
    // Switching between loops makes sense just for a bird that wants to stay awake, has no
    // sit-idle clips to play and has at least two loops to alternate.
    if (want == Want::sleep || !sitIdleClips().empty() || loops.size() < 2) {
        chooseAction();
        return;
    }
    Clips others;
    std::copy_if(loops.begin(), loops.end(), std::back_inserter(others),
                 [&](const ClipInfo& c) { return c.name != playing.name; });
    const auto next = randomClip(others);
    if (!next) {
        chooseAction();
        return;
    }
    const auto h = handOverFrame(*next);
    if (!h) {
        chooseAction();
        return;
    }
    // A refused switch would leave the bird with nothing queued and no timer: try again.
    if (!cat->queue(next->name, *h, startFrame(*next), 0)) scheduleRetry();
    actionDue = platform::mediaTime() + random->uniform(kOtherLoopPause);
}

}  // namespace zephrane::choreo
