// Placement and rest-pose checks: fits from the clip now playing, overhangs past the perch,
// the frame-rate rule and where a clip's picture stands.
#include "engine/choreo/choreographer.hpp"

#include <algorithm>

namespace zephrane::choreo {
namespace {

// The body is expected to stay this many points inside each panel edge; going past that line
// counts as overhang, but for no more than the cap.
constexpr double kBodyInset = 16;
constexpr double kBodyOverhangCap = 12;

// The failed result for when there is no hand-over point. Equal feet limits mean "no range", as
// the feetMax > feetMin tests elsewhere in this file expect.
Choreographer::Sim nothingPlaying() {
    Choreographer::Sim s;
    s.ok = false;
    s.why = "nothing playing";
    s.feetMin = 0;
    s.feetMax = 0;
    return s;
}

}  // namespace

// Simulates the clips from the spot and facing at which the playing clip would hand over to the
// first of them.
Choreographer::Sim Choreographer::handOverFit(const Clips& cs, bool useObstacles) const {
    if (cs.empty()) return nothingPlaying();
    const auto v = handOverFrame(cs.front());
    if (!v) return nothingPlaying();
    const auto at = cat->handOver(cs.front(), *v);
    if (!at) return nothingPlaying();
    return simulate(wholeLegs(cs, 0), at->x, at->facing, useObstacles, false, false, std::nullopt, {}, 0, 0, {});
}

// Returns nullopt when no hand-over can be worked out, which differs from a result that does not
// fit. A bird not yet in front gets a second try in front if its face would be hidden; when both
// fail, the reasons are joined.
std::optional<Choreographer::Sim> Choreographer::faceFit(const Clips& cs) const {
    if (cs.empty()) return std::nullopt;
    const auto v = handOverFrame(cs.front());
    if (!v) return std::nullopt;
    const auto at = cat->handOver(cs.front(), *v);
    if (!at) return std::nullopt;
    const Sim s =
        simulate(wholeLegs(cs, startFrame(cs.front())), at->x, at->facing, false, false, true, std::nullopt, {}, 0, 0, {});
    // This depends on the wording simulate() puts in why: changing that text there would silently
    // switch off the second try.
    if (s.ok || inFront || !s.why.starts_with("its face would go behind")) return s;
    const Sim ahead = simulate(wholeLegs(cs, startFrame(cs.front())), at->x, at->facing, false, false, true, true, {}, 0,
                               0, {});
    if (ahead.ok) return ahead;
    Sim failed = s;
    failed.why += " / in front: " + ahead.why;
    return failed;
}

Choreographer::Overhang Choreographer::lieOverhang(double x, std::optional<double> facing) const {
    const auto down = standToSitClip();
    if (!down) return {};
    const auto route = lieRoute("sit");
    if (!route || route->empty()) return {};
    std::optional<ClipInfo> getUp;
    // Getting up again is simulated too, since it can reach further than the way down. Which clip
    // does it depends on whether the route ends curled.
    if (route->back().endsIn == std::optional<std::string>("curl")) {
        if (const auto curl = curlRoute()) getUp = curl->curlSit;
    } else {
        getUp = clip({"wake"}, "lie", "stand");
    }
    Clips cs = *route;
    if (getUp) cs.push_back(*getUp);
    const double f = facing ? *facing : restingFacing();
    const double k = ptPerPx(*down);
    // Carries x from the sit-down clip's last picture to the route's start: one more root step,
    // then the difference of the mirror offsets. A step of 2 px, k = 0.5 and facing -1 move it by
    // -1 point before the offsets.
    const double x0 = x + (down->root.at(down->frames) - down->root.at(down->frames - 1)) * f * k +
                      down->mirrorPx * k - cs.front().mirrorPx * ptPerPx(cs.front());
    const Sim s = simulate(wholeLegs(cs, 0), x0, f, false, true, false, std::nullopt, {}, 0, 0, {});
    if (!(s.feetMax > s.feetMin)) return {};
    const double L = panelLeft, R = panelLeft + panelWidth;
    Overhang o{std::max(0.0, L - s.feetMin), std::max(0.0, s.feetMax - R)};
    if (s.bodyMax > s.bodyMin) {
        // The larger of feet and capped body overhang wins. On a panel from 0 to 300, feet to 304
        // give 4, a body to 310 is 26 past 284 and is capped at 12, so right becomes 12.
        o.left = std::max(o.left, std::min(std::max(0.0, L + kBodyInset - s.bodyMin), kBodyOverhangCap));
        o.right = std::max(o.right, std::min(std::max(0.0, s.bodyMax - (R - kBodyInset)), kBodyOverhangCap));
    }
    return o;
}

std::vector<Choreographer::ClipOverhang> Choreographer::sitClipOverhangs(std::optional<double> facing, double x) const {
    std::vector<ClipOverhang> out;
    const auto down = sitDownClip();
    const double f = facing ? *facing : restingFacing();
    const double L = panelLeft, R = panelLeft + panelWidth;
    for (const auto& c : sitIdleClips()) {
        double x0 = x;
        if (down) x0 = x + down->mirrorPx * ptPerPx(*down) - c.mirrorPx * ptPerPx(c);
        // Keeps the join frame inside the clip: joinIn 80 in a 60-frame clip becomes 59, and a
        // missing one becomes 0.
        const long long from = std::clamp<long long>(c.joinIn.value_or(0), 0, std::max(0, c.frames - 1));
        const Sim s = simulate({{c, from, c.frames}}, x0, f, false, true, false, std::nullopt, {}, 0, 0, {});
        if (s.feetMax > s.feetMin) out.push_back({c.name, std::max(0.0, L - s.feetMin), std::max(0.0, s.feetMax - R)});
    }
    return out;
}

bool Choreographer::frameRateAllowed(const Clips& cs) const {
    const NameSet& ok24 = settings().allowed24;
    return std::all_of(cs.begin(), cs.end(), [&](const ClipInfo& c) { return c.fps >= 50 || ok24.contains(c.name); });
}

// Works back from where the clip's last frame should stand. With the root at 0 px here, 40 px at
// the end, 0.5 points per pixel and facing 1, the result is lastX - 20.
double Choreographer::xAtFrame(long long frame, const ClipInfo& c, double lastX) const {
    return lastX + (c.root.at(frame) - c.root.at(c.frames - 1)) * restingFacing() * ptPerPx(c);
}

}  // namespace zephrane::choreo
