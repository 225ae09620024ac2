// The planner's diagnostic snapshot; it reads state and runs fits, and changes nothing.
#include "engine/choreo/choreographer.hpp"

#include <algorithm>
#include <cmath>

namespace zephrane::choreo {

namespace {

// Builds the planner's state into Event values for diagnosis. report() gathers the live fields,
// the names of the clips on offer and the body reach at the resting place, and nests curlReport()
// under lieWhy. curlReport() replays the curl trip through simulate() and sets the resulting feet
// ranges beside the one from curlRouteFit(). The helpers keep the shapes uniform: a range that
// does not exist becomes an empty array.
Event names(const Clips& cs) {
    Event out = Event::array();
    for (const auto& c : cs) out.push_back(c.name);
    return out;
}

// std::round takes halves away from zero, so 12.5 and -2.5 become 13 and -3.
Event roundedPair(double a, double b) { return Event::array({std::round(a), std::round(b)}); }

Event shown(const std::optional<HostRange>& r) {
    return r ? roundedPair(r->lower, r->upper) : Event::array();
}

}  // namespace

Event Choreographer::curlReport() const {
    const auto fit = curlRouteFit();
    // Without a fit, route tells two cases apart: "no home yet" when a curl route exists, "none"
    // when it does not. The ok, why and feet keys are then absent.
    if (!fit) {
        return {{"route", curlRoute() ? "no home yet" : "none"},
                {"scale", cat->scale},
                {"shownFeet", shown(cat->shownFeet())}};
    }
    // Both dereferences lean on the fit above: curlRouteFit() must give a value only when a route
    // and a resting place exist.
    const auto route = *curlRoute();
    const auto place = *restingPlace();
    double x = place.x;
    // The trip starts where sitting down leaves the cat, so the shift between the two clips is
    // added to the resting x.
    if (const auto down = standToSitClip()) x += mirrorShift(*down, route.sitCurl);
    const std::vector<Leg> all{{route.sitCurl, 0, route.sitCurl.frames},
                               {route.curlSleep, 0, route.curlSleep.frames},
                               {route.curlSit, 0, route.curlSit.frames}};
    const Sim whole = simulate(all, x, place.facing, false, true, false, std::nullopt, {}, 0, 0, {});
    const Sim in = simulate({all[0]}, x, place.facing, false, true, false, std::nullopt, {}, 0, 0, {});
    // Sleep is simulated alone so that curling in and out does not widen its range. It starts
    // where the first leg ended plus the shift between the clips: an end at 210 and a shift of -4
    // give 206.
    const Sim asleep = simulate({all[1]}, in.endX + mirrorShift(route.sitCurl, route.curlSleep), in.endFacing, false,
                                true, false, std::nullopt, {}, 0, 0, {});
    return {{"route", "curl"},
            {"ok", fit->ok},
            {"why", fit->why},
            {"feet", roundedPair(fit->feetMin, fit->feetMax)},
            {"feetWholeTrip", roundedPair(whole.feetMin, whole.feetMax)},
            {"feetAsleep", roundedPair(asleep.feetMin, asleep.feetMax)},
            {"scale", cat->scale},
            {"shownFeet", shown(cat->shownFeet())},
            {"panel", roundedPair(panelLeft, panelLeft + panelWidth)},
            {"homeX", std::round(place.x)},
            {"facing", place.facing},
            {"inFront", inFront}};
}

Event Choreographer::report() const {
    const auto playing = cat->currentClipInfo();
    Event walks = Event::array();
    for (const auto& w : walkLog) walks.push_back(w);
    // A chosen spot wins over the layout home. With neither, bodyReach stays an empty object and
    // homeX is -1.
    const std::optional<double> restX = spot ? std::optional(spot->x) : layoutHomeX;
    Event reach = Event::object();
    if (restX) {
        // Two entries may share a name; the first one listed keeps the key.
        for (const auto& r : idleReach(*restX, std::nullopt)) {
            if (reach.contains(r.name)) continue;
            reach[r.name] = Event::array({r.bodyMin, r.bodyMax, r.rest ? 1 : 0, r.fits ? 1 : 0});
        }
    }
    // spot is relative to the panel's left edge, homeX is not: with panelLeft 100 and spot->x 340,
    // spot begins with 240 and homeX is 340. sleepStyle is "sit" whenever sittingSleep is set,
    // whatever the pose.
    Event out{{"cat", name},
              {"pose", pose},
              {"want", std::string(rawValue(want))},
              {"clip", playing ? playing->name : std::string()},
              {"plan", plan},
              {"walking", walking},
              {"walksDone", walksDone},
              {"walkRefusals", walkRefusals},
              {"walkLog", walks},
              {"away", away},
              {"exitsDone", exitsDone},
              {"entriesDone", entriesDone},
              {"peek", peek},
              {"roomMode", roomMode},
              {"walkMode", walkMode},
              {"spot", spot ? Event::array({spot->x - panelLeft, spot->facing}) : Event::array()},
              {"layoutFacing", layoutFacing},
              {"sitIdles", names(sitIdleClips())},
              {"sitLooks", names(sitLookClips())},
              {"canSleep", lieRoute("sit").has_value()},
              {"lieFits", lieFits()},
              {"sleepStyle", sittingSleep ? "sit" : (pose == "lie" || pose == "curl") ? "lie" : ""},
              {"curlRoute", curlRoute().has_value()},
              {"lieWhy", curlReport()},
              {"x", cat->x()},
              {"facing", cat->facing()},
              {"homeX", restX.value_or(-1.0)},
              {"homeShift", homeShift},
              {"panel", Event::array({panelLeft, panelLeft + panelWidth})},
              {"bodyReach", reach}};
    // The keys below are absent in the built-in world, so a reader has to test for them.
    if (!currentWorld().isBuiltIn()) {
        const NameSet safe = reachableSitNames();  // a set: already ascending
        const auto down = sitDownClip();
        out["stepsDone"] = stepsDone;
        out["stepRefusals"] = stepRefusals;
        out["sidestep"] = names(sidestepClips());
        out["breaths"] = names(sitLoopClips());
        out["restRef"] = down ? down->name : std::string();
        out["mood"] = mood;
        out["safe"] = Event(std::vector<std::string>(safe.begin(), safe.end()));
    }
    return out;
}

}  // namespace zephrane::choreo
