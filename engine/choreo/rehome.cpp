// Putting a bird back at its home after the layout, the perch, the facing or the stage's
// visibility changed: with its resting loop when that still fits, else seated, hidden by a
// short fade while the stage is shown.
#include "engine/choreo/choreographer.hpp"

#include "engine/core/layer_renderer.hpp"
#include "engine/platform/platform.hpp"

#include <algorithm>
#include <cmath>
#include <list>

namespace zephrane::choreo {
namespace {

// Positions within this many points of the target count as already there, which avoids a visible
// fade for a tiny correction.
constexpr double kInPlacePt = 1;
constexpr double kFeetTolerance = 0.5;
constexpr double kFadeOut = 0.3;
// Slightly longer than the fade-out, so the bird is moved once it has become invisible.
constexpr double kSwapAfter = 0.32;
constexpr double kFadeInAfter = 0.35;
constexpr double kFadeIn = 0.45;
constexpr double kNoDozeRate = 0.55;

// One-shot main-queue work due later that outlives whoever asked for it: the timers wait
// here until they fire. The list is never destroyed, so nothing in it is torn down at exit
// after the platform's own statics are gone.
struct Delayed {
    // Marked done by its own callback but removed by a later afterOnMain() call, because dropping
    // it inside the callback would destroy the timer that is still running it.
    std::unique_ptr<platform::Timer> timer;
    bool done = false;
};

void afterOnMain(double seconds, std::function<void()> work) {
    static auto* const waiting = new std::list<std::shared_ptr<Delayed>>;
    waiting->remove_if([](const auto& d) { return d->done; });
    auto d = std::make_shared<Delayed>();
    // The weak pointer avoids a cycle in which the entry owns its timer, the timer its callback
    // and the callback the entry.
    d->timer = platform::current().makeMainTimer(seconds, 0, [weak = std::weak_ptr(d), work = std::move(work)] {
        if (const auto self = weak.lock()) self->done = true;
        work();
    });
    waiting->push_back(std::move(d));
}

std::shared_ptr<LayerRenderer> layerRendererOf(const Cat& cat) {
    return std::dynamic_pointer_cast<LayerRenderer>(cat.renderer());
}

}  // namespace

void Choreographer::placeUnderFade(std::function<void()> place) {
    // The steps hold the bird and its renderer: the fade finishes even when the planner is gone.
    const auto renderer = layerRendererOf(*cat);
    // Set until the bird has been placed; the delayed step below clears it again. With the fade-in
    // starting 0.35 s after the swap, the bird is fully visible about 1.12 s after this call.
    cat->gateOff = true;
    if (renderer) renderer->fade(0, kFadeOut);
    afterOnMain(kSwapAfter, [cat = cat, renderer, place = std::move(place)] {
        place();
        cat->gateOff = false;
        afterOnMain(kFadeInAfter, [renderer] {
            if (renderer) renderer->fade(1, kFadeIn);
        });
    });
}

// Decides between leaving the bird alone, restarting its resting loop at the new home, seating it
// there, or noting needsRehome for later. With unseen set it moves at once without a fade; force
// also moves a seated bird that is merely out of place.
void Choreographer::rehome(bool unseen, bool force) {
    // Read before the pair is broken, since giveBack() clears pairHold. Exits that do not move the
    // bird use it to give a bird taken out of a pair something to do.
    const bool wasHeld = pairHold;
    if (wasHeld) onPairBreak("rehome");
    const auto home = restingPlace();
    const auto down = sitDownClip();
    if (!entered || !home || !down) {
        if (wasHeld && pose == "sit" && !walking && !away && !cat->hasPending()) chooseAction();
        return;
    }

    if (away) {
        // A bird that is away while the stage is shown stays away; bringing it back here would
        // make it pop up in view.
        if (!unseen) {
            needsRehome = false;
            return;
        }
        away = false;
        awayTimer.reset();
        pose = "sit";
        if (!fadeInOnShow) setOpacity(1);
        setClip(peek);
        emitEvent({{"t", "back"}, {"cat", name}, {"why", "put home while unseen"}});
        if (deferredIntent) {
            std::string intent = std::move(*deferredIntent);
            deferredIntent.reset();
            // Posted so that the intent is handled after this function has finished placing the
            // bird.
            platform::mainQueue().async([weak = weak_from_this(), intent = std::move(intent)] {
                if (const auto self = weak.lock()) self->handle(intent);
            });
        }
    }

    const auto& feet = cat->shownFeet();
    // With a panel from 0 to 300, feet reaching 300.4 still count as inside and 300.6 do not.
    // Without known feet the bird counts as inside.
    const bool feetOutside = feet && (feet->lower < panelLeft - kFeetTolerance ||
                                      feet->upper > panelLeft + panelWidth + kFeetTolerance);
    if (unseen && want == Want::sleep && pose != "lie" && pose != "curl") sleepSitting();
    const bool d1Old = environmentSettings().d1Old;
    const bool lying = pose == "lie" || pose == "curl" || (pose == "doze" && sittingSleep);
    bool rehomed = false;

    // Leaves the bird where it is; the move, if any, has been decided.
    const auto finish = [&] { resumeAfterPairBreak(wasHeld, rehomed); };

    if (d1Old && want == Want::sleep && (pose == "lie" || pose == "curl") && !feetOutside) return finish();

    bool mustMove = false;
    if (lying && !d1Old) {
        const auto r = restingLoopFit();
        // For a resting loop there are four outcomes: already in place with the feet inside,
        // nothing happens; in place but over the edge, it must move; it fits at the new spot, the
        // same loop continues there; it does not fit, the bird must be seated.
        if (r && std::abs(cat->x() - r->x) <= kInPlacePt && cat->facing() == r->facing) {
            if (!feetOutside) {
                needsRehome = false;
                return finish();
            }
            mustMove = true;
        } else if (r && r->fits) {
            cat->cancelQueued();
            const auto play = [weak = weak_from_this(), clip = r->clip.name, frame = static_cast<int>(r->frame),
                               x = r->x, facing = r->facing] {
                if (const auto self = weak.lock()) self->playThenContinue(clip, frame, x, facing);
            };
            if (unseen || fadeInOnShow) play();
            else placeUnderFade(play);
            needsRehome = false;
            emitEvent({{"t", "rehomed"},
                       {"cat", name},
                       {"x", r->x},
                       {"unseen", unseen},
                       {"pose", pose},
                       {"clip", r->clip.name}});
            return finish();
        } else if (feetOutside || r) {
            mustMove = true;
        } else if (want == Want::sleep) {
            return finish();
        }
    }

    const bool inPlace =
        std::abs(cat->x() - home->x) <= kInPlacePt && cat->facing() == home->facing && !feetOutside;
    // Being in place is not enough for an unseen bird that wants to sit but is in another pose: it
    // is seated now, while nobody can see the change.
    if (inPlace && !mustMove && !(unseen && want == Want::sit && pose != "sit")) {
        needsRehome = false;
        return finish();
    }

    // A seated bird moves when it holds its last picture, has a clip queued, stands over the edge,
    // is forced or sleeps sitting. Otherwise it finishes what it is doing and needsRehome keeps
    // the move for later.
    bool moveNow = pose == "sit" && (cat->holdingLastPicture() || cat->hasPending() || feetOutside || force ||
                                     (sittingSleep && !d1Old));
    if (!moveNow) moveNow = mustMove || (unseen && (want == Want::sit || walking));
    if (!moveNow) {
        needsRehome = true;
        return finish();
    }

    // The bird still wants to sleep but has no room to lie, so it sleeps seated; without a doze
    // route, a slower playback rate stands in for one.
    if (mustMove && want == Want::sleep && !sittingSleep) {
        sittingSleep = true;
        if (!sitDozeRoute()) cat->rate = kNoDozeRate;
        emitEvent({{"t", "pose"},
                   {"cat", name},
                   {"pose", "sit-asleep"},
                   {"why", "no room to lie here after the panel changed"}});
    }
    // Tells finish(), which captures this by reference, not to choose an action, because
    // placeSittingAtHome() does that itself, possibly after the fade.
    rehomed = true;
    // Old timers, queued clips, plans and walks are dropped before placing, as they could
    // otherwise move the bird during the fade.
    holdTimer.reset();
    cat->cancelQueued();
    plan.clear();
    abortWalk("put back home");
    stepping.reset();
    if (fadeInOnShow) setOpacity(0);
    const auto place = [weak = weak_from_this(), S = *down] {
        if (const auto self = weak.lock()) self->placeSittingAtHome(S);
    };
    if (unseen || fadeInOnShow) place();
    else placeUnderFade(place);
    needsRehome = false;
    emitEvent({{"t", "rehomed"}, {"cat", name}, {"x", home->x}, {"unseen", unseen}});
    finish();
}

void Choreographer::resumeAfterPairBreak(bool wasHeld, bool rehomed) {
    if (wasHeld && !rehomed && pose == "sit" && !walking && !away && !cat->hasPending()) chooseAction();
}

void Choreographer::playThenContinue(const std::string& clip, int startFrame, double x, double facing) {
    cat->play(clip, startFrame, x, facing);
    // The caller cancelled what was queued, so the next step of a plan still under way has to be
    // queued again.
    if (!plan.empty()) queueNextPlanStep();
}

void Choreographer::placeSittingAtHome(const ClipInfo& S) {
    // Home is asked for again because this may run after the fade-out, when the layout can have
    // changed.
    const auto home = restingPlace();
    if (!home) return;
    const int a = std::max(0, quietStartFrame(S));
    // Starts the sit-down clip partway in, at the x from which its last frame lands exactly on
    // home.
    cat->play(S.name, a, xAtFrame(a, S, home->x), home->facing);
    if (pose != "sit") {
        pose = "sit";
        emitEvent({{"t", "pose"}, {"cat", name}, {"pose", pose}});
    }
    chooseAction();
    // When there is room to lie again, a bird sleeping seated returns to normal speed and lies
    // down.
    if (want == Want::sleep && sittingSleep && curlRoute() && lieFits()) {
        sittingSleep = false;
        cat->rate = 1;
        emitEvent({{"t", "planned"},
                   {"cat", name},
                   {"intent", "sleep"},
                   {"why", "fits after rehome: lying down instead of dozing"}});
        settle();
    }
}

// Works out where the loop now playing would stand if the bird had reached it from its seat at
// home, and whether it fits there. Returns nullopt for loops that are not lying, curled or dozing,
// or whose way in is unknown.
std::optional<Choreographer::RestingLoop> Choreographer::restingLoopFit() const {
    const auto home = restingPlace();
    const auto L = cat->currentClipInfo();
    const auto V = cat->currentOrStartV();
    if (!home || !L || !L->loop || !V || L->frames <= 0) return std::nullopt;
    const auto startsIn = [&](std::string_view w) { return L->startsIn && *L->startsIn == w; };
    const auto doze = sitDozeRoute();
    const bool dozeLoop = doze && doze->sitSleep.name == L->name;
    if (!startsIn("lie") && !startsIn("curl") && !dozeLoop) return std::nullopt;
    // The frame is kept so the loop continues without a jump: 130 in a 48-frame loop gives 34, and
    // negative frames count as 0.
    const long long k = std::max<long long>(0, *V) % L->frames;
    const double x0 = home->x, f0 = home->facing;

    // Where a loop entered through `in` from the seated pose at home starts.
    const auto through = [&](const ClipInfo& in) -> std::pair<double, double> {
        double x = x0;
        if (const auto seat = standToSitClip()) x += mirrorShift(*seat, in);
        const Sim s = simulate({{in, 0, in.frames}}, x, f0, false, true, false, std::nullopt, {}, 0, 0, {});
        return {s.endX + mirrorShift(in, *L), s.endFacing};
    };
    double x1 = 0, f1 = f0;
    const auto curl = curlRoute();
    const auto lie = lieLoopClip();
    if (curl && curl->curlSleep.name == L->name) {
        std::tie(x1, f1) = through(curl->sitCurl);
    } else if (lie && lie->name == L->name) {
        const auto shifted = fitShiftAtHome(*L);
        if (!shifted) return std::nullopt;
        x1 = *shifted;
    } else if (dozeLoop) {
        std::tie(x1, f1) = through(doze->sitSleepIn);
    } else {
        return std::nullopt;
    }
    const bool fits = simulate({{*L, 0, L->frames}}, x1, f1, false, false, true, std::nullopt, {}, 0, 0, {}).ok;
    // x1 is where the loop starts; the root movement up to frame k is added so that x can be
    // compared with the bird's present position.
    return RestingLoop{*L, x1 + ptPerPx(*L) * L->root.at(k) * f1, f1, k, fits};
}

// Simulates the clip at home without requiring a fit, shifts it inward by the feet's overhang plus
// one point, then checks the result. On a panel from 0 to 300, feet to 306 shift x by -7 and end
// at 299. Feet wider than the panel give nullopt.
std::optional<double> Choreographer::fitShiftAtHome(const ClipInfo& C) const {
    const auto home = restingPlace();
    if (!home || !cat->extents.contains(C.name)) return std::nullopt;
    const std::vector<Leg> whole{{C, 0, C.frames}};
    const Sim s = simulate(whole, home->x, home->facing, false, true, false, std::nullopt, {}, 0, 0, {});
    if (s.feetMin > s.feetMax || s.feetMax - s.feetMin > panelWidth) return std::nullopt;
    double x = home->x;
    if (s.feetMin < panelLeft) x += panelLeft - s.feetMin + 1;
    if (s.feetMax > panelLeft + panelWidth) x -= s.feetMax - (panelLeft + panelWidth) + 1;
    if (!simulate(whole, x, home->facing, false, false, false, std::nullopt, {}, 0, 0, {}).ok) return std::nullopt;
    return x;
}

}  // namespace zephrane::choreo
