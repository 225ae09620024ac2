// Where a peeking bird sits: at the perch's end with only a share of its body inside.
#include "engine/choreo/choreographer.hpp"

namespace zephrane::choreo {

std::optional<double> Choreographer::sitHomeX() const {
    const auto down = sitDownClip();
    if (!down) return std::nullopt;
    const auto r = cat->ranges(*down, down->frames - 1, 0, layoutFacing);
    if (!r || !r->body) return std::nullopt;
    const double lo = r->body->lower, hi = r->body->upper;
    const double f = (hi - lo) * settings().peekShare;
    if (home < 0.5) return panelLeft + f - hi;
    return panelLeft + panelWidth - f - lo;
}

}  // namespace zephrane::choreo
