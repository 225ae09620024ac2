// What a seated bird can do without walking, with the span each route covers and whether
// it fits the panel; and whether it can lie down and get up again where it rests.
#include "engine/choreo/choreographer.hpp"

#include <algorithm>

namespace zephrane::choreo {
namespace {

// Lays out candidate clip routes from the seated place and runs them through simulate, either to
// list how far each one reaches or to answer whether lying down and returning is possible. Both
// start from the resting position and shift it by the mirror offset between the sit-down clip and
// the route's first clip. Neither counts obstacles, and only the lying check looks at faces.
std::string joined(const std::string& prefix, const Clips& cs) {
    std::string out = prefix;
    for (std::size_t i = 0; i < cs.size(); ++i) out += (i ? "+" : "") + cs[i].name;
    return out;
}

// The inner max keeps the bounds valid for a clip without frames, which gives 0. With 10 frames,
// 12 becomes 9.
long long clampedFrame(long long f, const ClipInfo& c) { return std::clamp<long long>(f, 0, std::max(0, c.frames - 1)); }

}  // namespace

std::vector<Choreographer::IdleReach> Choreographer::idleReach(double x, std::optional<double> facing) const {
    const auto S = sitDownClip();
    if (!S) return {};
    const double f = facing ? *facing : restingFacing();
    std::vector<IdleReach> out;
    const auto add = [&](const std::string& routeName, bool rest, const Clips& cs, long long from) {
        if (cs.empty() || !allMeasured(cs)) return;
        const std::vector<Leg> legs = wholeLegs(cs, from);
        const double x0 = x + mirrorShift(*S, cs.front());
        // Simulated twice: ignoring edges, so the span covers the whole route, then with edges,
        // only for the verdict. The second run may stop early, so its extremes would be too short.
        const Sim span = simulate(legs, x0, f, false, true, false, std::nullopt, {}, 0, 0, {});
        if (!(span.bodyMax > span.bodyMin)) return;
        const Sim fit = simulate(legs, x0, f, false, false, false, std::nullopt, {}, 0, 0, {});
        out.push_back({routeName, rest, span.bodyMin, span.bodyMax, fit.ok});
    };
    add("sit", true, {*S}, S->frames - 1);
    if (const auto U = sitUpClip()) {
        // The entry picture comes from the sit-down clip's join to this clip, then from the clip's
        // own joinIn, and otherwise is 0.
        long long from = 0;
        if (const auto j = S->joins.find(U->name); j != S->joins.end()) from = j->second.in;
        else if (U->joinIn) from = *U->joinIn;
        add("standUp:" + U->name, false, {*U}, from);
    }
    for (const auto& c : sitLoopClips()) add(c.name, true, {c}, 0);
    for (const Clips& list : {sitIdleClips(), sitLookClips()}) {
        for (const auto& c : list) add(c.name, false, {c}, clampedFrame(c.joinIn.value_or(0), c));
    }
    if (const auto curl = curlRoute()) {
        const Clips cs{curl->sitCurl, curl->curlSleep, curl->curlSit};
        add(joined("curl:", cs), true, cs, 0);
    }
    if (const auto doze = sitDozeRoute()) {
        const Clips cs{doze->sitSleepIn, doze->sitSleep, doze->sitWake};
        add(joined("doze:", cs), true, cs, 0);
    }
    if (auto lie = lieRoute("sit")) {
        if (const auto W = clip({"wake"}, "lie", "stand")) lie->push_back(*W);
        lie->push_back(*S);
        add(joined("lie:", *lie), false, *lie, 0);
    }
    for (const auto& r : standActionRoutes()) add(joined("stand:", r), false, r, 0);
    return out;
}

bool Choreographer::lieFits() const {
    // Where a curl route has a verdict, it decides alone and the lying route is not tried.
    if (const auto curl = curlRouteFit()) return curl->ok;
    const auto place = restingPlace();
    if (!place) return false;
    const auto L = lieRoute("sit");
    const auto W = clip({"wake"}, "lie", "stand");
    const auto D = standToSitClip();
    if (!L || !W || !D || L->empty()) return false;
    const double x = place->x + mirrorShift(*D, L->front());
    const Sim down = simulate(wholeLegs(*L, 0), x, place->facing, false, false, true, std::nullopt, {}, 0, 0, {});
    if (!down.ok) return false;
    // simulate leaves endX in terms of the last lying clip, so the wake clip needs its own mirror
    // shift before the way back starts there.
    const double backX = down.endX + mirrorShift(L->back(), *W);
    // One working way back is enough: wake and sit down, or the same with a turn between, which
    // can end on the other side when the direct way does not fit.
    std::vector<Clips> ways{{*W, *D}};
    const auto& all = cat->sheet().clips;
    if (const auto turn = all.find("turn"); turn != all.end()) ways.push_back({*W, turn->second, *D});
    for (const auto& way : ways) {
        if (simulate(wholeLegs(way, 0), backX, down.endFacing, false, false, true, std::nullopt, {}, 0, 0, {}).ok) {
            return true;
        }
    }
    return false;
}

}  // namespace zephrane::choreo
