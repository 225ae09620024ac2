// The frame divisor every display link uses to tick at a lower rate than the display's.
#include "engine/platform/view.hpp"

#include <algorithm>
#include <cmath>

namespace zephrane::platform {

int frameDivisor(double refreshRate, double fps) {
    if (!(refreshRate > 0) || !(fps > 0) || !std::isfinite(refreshRate) || !std::isfinite(fps)) return 1;
    const double n = std::round(refreshRate / fps);
    // Far beyond any display: keeps the conversion defined.
    return static_cast<int>(std::clamp(n, 1.0, 1000.0));
}

}  // namespace zephrane::platform
