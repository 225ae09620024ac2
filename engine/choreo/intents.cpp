// The host's intents to one bird: most set a request and make the next action due; refusals
// the host can explain go out as "unavailable" with a reason.
#include "engine/choreo/choreographer.hpp"
#include "engine/choreo/wording.hpp"

#include "engine/platform/platform.hpp"

#include <algorithm>

namespace zephrane::choreo {
namespace {

// Turns intent strings into requests such as want, walkAsked, gagWanted or lookWanted, which the
// planner picks up through actNow, settle or lookNow. handle is the entry point and its order
// matters: room, peek, exit and enter come first, then being away and walking filter what may go
// on to the separate handlers. Some refusals return a plain false, while others also send an event
// with the reason.
constexpr double kLongPast = 0.0001;
constexpr double kBackForSleep = 0.3;
constexpr double kHoverGap = 25;
constexpr double kHoverAfterClick = 8;
constexpr double kClickLadderGap = 20;
constexpr double kClickSeriesKept = 60;

bool lying(const std::string& pose) { return pose == "lie" || pose == "curl"; }

std::string after(const std::string& intent, std::string_view prefix) { return intent.substr(prefix.size()); }

}  // namespace

// Returns false so that a handler can send the event and refuse in one return statement.
bool Choreographer::refuseIntent(const std::string& intent, const std::string& why) {
    emitEvent({{"t", "unavailable"}, {"cat", name}, {"intent", intent}, {"why", why}});
    return false;
}

bool Choreographer::handle(const std::string& intent) {
    const double now = platform::mediaTime();
    if (intent == "room:on" || intent == "room:off") {
        roomMode = intent == "room:on";
        return true;
    }
    if (intent == "peek:on" || intent == "peek:off") {
        const bool on = intent == "peek:on";
        // A repeated peek intent does not rehome the bird. On a real change the old spot is
        // dropped before rehome, as it was chosen under the other mode.
        if (on != peek) {
            peek = on;
            if (entered) {
                needsRehome = true;
                spot.reset();
                rehome(true, true);
            }
        }
        setClip(peek);
        return true;
    }
    if (intent == "exit") {
        if (!roomMode || peek || away || walking || want != Want::sit) return false;
        exitAsked = true;
        exitDueAt = kLongPast;
        actNow();
        return true;
    }
    if (intent == "enter") {
        if (!away) return false;
        awayUntil = now;
        reenter();
        return true;
    }
    const bool sleepOrWake = intent == "sleep" || intent == "sit-idle" || intent == "wake";
    // While away, sleep is deferred and brings the bird back shortly, and waking only records the
    // wish to sit. Mood and perch go on to the normal handling; the rest is refused without an
    // event.
    if (away) {
        if (intent == "sleep") {
            deferredIntent = "sleep";
            awayUntil = now;
            scheduleReturn(kBackForSleep);
            return true;
        }
        if (intent == "sit-idle" || intent == "wake") {
            want = Want::sit;
            return true;
        }
        if (!intent.starts_with("mood:") && !intent.starts_with("perch:")) return false;
    }
    if (walking) {
        // One slot holds the deferred intent, so a wake sent during the same walk replaces an
        // earlier sleep.
        if (sleepOrWake) {
            deferredIntent = intent;
            emitEvent({{"t", "deferred"}, {"cat", name}, {"intent", intent}, {"why", "walking"}});
            return true;
        }
        if (intent == "look" || intent == "click" || intent == "greet" || intent == "hover" || intent == "walk" ||
            intent == "walk:look" || intent.starts_with("gag:")) {
            return false;
        }
    }
    if (intent == "walk" || intent == "walk:look") {
        if (mood == "free" || want == Want::sleep) return false;
        // The time of the first unanswered request is kept when walk is asked again; only the look
        // variant follows the latest one.
        if (!walkAsked) walkAskedAt = now;
        walkAsked = true;
        walkWantLook = intent == "walk:look";
        actNow();
        return true;
    }
    if (intent == "sit-idle" || intent == "wake") return wakeIntent();
    if (intent == "sleep") return sleepIntent();
    if (intent.starts_with("perch:")) {
        wantPerch = after(intent, "perch:");
        return true;
    }
    if (intent.starts_with("step:")) {
        // An empty clip list is reported before any passing obstacle, so the host can tell a
        // lasting lack from "not now".
        const bool none = sidestepClips().empty();
        if (!currentWorld().isBuiltIn() && !none && mood != "free" && want == Want::sit && !peek) {
            stepWanted = after(intent, "step:");
            actNow();
            return true;
        }
        return refuseIntent(intent, none ? "no sidestep clips " + std::string(kOnThisComputer) : "not now");
    }
    if (intent.starts_with("mood:")) {
        moodIntent(after(intent, "mood:"));
        return true;
    }
    if (intent.starts_with("gag:")) return gagIntent(intent);
    if (intent == "click" || intent == "greet") return clickIntent(intent, now);
    if (intent == "hover") return hoverIntent(now);
    if (intent == "look") {
        const bool none = sitLookClips().empty();
        if (pose != "sit" || none) return refuseIntent(intent, none ? "no look-at-you clip from sit" : "not sitting");
        lookWanted = true;
        actionDue = kLongPast;
        lookNow();
        return true;
    }
    return refuseIntent(intent, "unknown intent");
}

bool Choreographer::wakeIntent() {
    // The bird may still sit while its plan already leads to lying down. Without this check the
    // early return below would leave that plan running.
    const bool planLiesDown = std::any_of(plan.begin(), plan.end(), [this](const std::string& n) {
        const ClipInfo* c = sheetClip(n);
        return c && c->endsIn && lying(*c->endsIn);
    });
    const bool wasSit = want == Want::sit;
    want = Want::sit;
    if ((wasSit && !lying(pose) && !planLiesDown) || sittingSleep) {
        if (sittingSleep) wakeFromSeatedSleep();
        return true;
    }
    settle();
    // The answer tells whether a way up exists: a curled bird needs the curl route, a lying one a
    // wake clip from lie to stand.
    if (pose == "curl") return curlRoute().has_value();
    return !(pose == "lie" && !clip({"wake"}, "lie", "stand"));
}

bool Choreographer::sleepIntent() {
    const bool fromSit = lieRoute("sit").has_value() || sitDozeRoute().has_value();
    const bool canLie = lying(pose) || (pose == "stand" && clip({"sleepIn"}, "stand", "lie"));
    if (!fromSit && !canLie) {
        return refuseIntent("sleep", "no clip from sit to standing (sitUp / t\u00f5useb), no sleepIn and no sitting doze");
    }
    want = Want::sleep;
    // A bird already lying skips the fit test. Otherwise lying down is chosen only if the way back
    // up fits too; failing that, it sleeps seated and the host is told why.
    if (lying(pose) || lieFits()) {
        settle();
        return true;
    }
    sleepSitting();
    emitEvent({{"t", "planned"},
               {"cat", name},
               {"intent", "sleep"},
               {"style", "sit"},
               {"why", "lying down and back does not fit at this width"}});
    return true;
}

void Choreographer::moodIntent(std::string level) {
    // A reset goes to "ready" and acts at once, even if the mood was "ready" already. Unknown
    // levels also become "ready".
    if (level == "reset") {
        resetPending = true;
        level = "ready";
    }
    if (!settings().moodFillerS.contains(level)) level = "ready";
    if (level != mood) {
        // Worked out before mood is overwritten, so that both entering and leaving "low" count.
        const bool low = level == "low" || mood == "low";
        mood = level;
        emitEvent({{"t", "mood"}, {"cat", name}, {"mood", mood}});
        if (low) onMoodChanged();
    }
    if (resetPending) actNow();
}

bool Choreographer::gagIntent(const std::string& intent) {
    const std::string g = after(intent, "gag:");
    const bool has = sheetClip(g) != nullptr;
    if (mood == "free" || kQuietMoods.contains(mood) || !has) {
        return refuseIntent(intent, has ? "not in mood " + mood : "no such clip " + std::string(kOnThisComputer));
    }
    const auto route = actionRoute(g);
    if (!route || !frameRateAllowed(*route)) return refuseIntent(intent, "not an action this cat plays from sitting");
    if (pose == "sit") {
        // The fit is tested only while seated, and a missing verdict does not refuse. From another
        // pose the request is stored untested.
        if (const auto fit = faceFit(*route); fit && !fit->ok) return refuseIntent(intent, "does not fit here: " + fit->why);
    }
    gagWanted = g;
    actNow();
    return true;
}

bool Choreographer::clickIntent(const std::string& intent, double now) {
    if (mood == "free") return false;
    // A click on a sleeping bird wakes it and asks for a walk with a look. It returns before the
    // ladder, so lastClickAt and clickStep stay as they were, and it returns true even if waking
    // failed.
    if (lying(pose) || want == Want::sleep) {
        if (sheetClip("sitWakeLook")) wakeWithLook = true;
        const bool woke = handle("wake");
        if (woke) {
            if (!walkAsked) walkAskedAt = now;
            walkAsked = true;
            walkWantLook = true;
        }
        emitEvent({{"t", "clicked"},
                   {"cat", name},
                   {"asleep", true},
                   {"wakeLook", wakeWithLook},
                   {"woke", woke},
                   {"walkAsked", walkAsked}});
        return true;
    }
    const bool click = intent == "click";
    // Clicks at 100, 115 and 140 give steps 1, 2 and 1, since the last gap of 25 exceeds 20. A
    // greet is always step 1 but still sets lastClickAt, so a click 10 later is step 2.
    clickStep = !click || now - lastClickAt > kClickLadderGap ? 1 : clickStep + 1;
    if (click) emitEvent({{"t", "clickAnswer"}, {"cat", name}, {"step", clickStep}});
    if (clickStep == 1) {
        // A new ladder within 60 of the last click keeps only the latest entry of the series;
        // after a longer pause the series starts empty. lastClickAt must be updated after this
        // comparison.
        if (now - lastClickAt <= kClickSeriesKept && !clickSeries.empty()) {
            clickSeries = {clickSeries.back()};
        } else {
            clickSeries.clear();
        }
    }
    lastClickAt = now;
    clickWanted = clickStep;
    actNow();
    return true;
}

bool Choreographer::hoverIntent(double now) {
    if (!settings().hoverLook.contains(name)) return false;
    if (mood == "free" || kQuietMoods.contains(mood)) return false;
    if (pose != "sit" || want != Want::sit || inSitDoze()) return false;
    if (sitLookClips().empty()) return false;
    // Both gaps must be exceeded. lastHoverAt changes only when a hover is accepted, so refused
    // hovers do not prolong the wait.
    if (!(now - lastHoverAt > kHoverGap && now - lastClickAt > kHoverAfterClick)) return false;
    if (const auto playing = cat->currentClipInfo(); playing && isLookName(playing->name)) return false;
    lastHoverAt = now;
    emitEvent({{"t", "hoverLook"}, {"cat", name}});
    lookWanted = true;
    actionDue = kLongPast;
    lookNow();
    return true;
}

void Choreographer::lookNow() {
    const auto playing = cat->currentClipInfo();
    // The queue is cut only when the playing clip ends in sit, no plan is left and something is
    // pending. Otherwise this returns, and the wish and due time set by the caller remain.
    if (!playing || playing->endsIn != std::optional<std::string>("sit") || !plan.empty() || !cat->hasPending()) return;
    cat->cancelQueued();
    chooseAction();
}

}  // namespace zephrane::choreo
