// Number helpers of the cat, the frame clock and the summary: truncation to an integer that
// cannot overflow (NaN counts as 0) and rounding half away from zero to 2 or 3 decimals.
#pragma once

#include <cmath>
#include <limits>

namespace zephrane {

// Truncates toward zero; NaN gives 0 and values beyond int's range its nearest end.
inline int truncToInt(double v) {
    if (std::isnan(v)) return 0;
    constexpr double lo = std::numeric_limits<int>::min();
    constexpr double hi = std::numeric_limits<int>::max();
    if (v <= lo) return std::numeric_limits<int>::min();
    if (v >= hi) return std::numeric_limits<int>::max();
    return static_cast<int>(v);
}

// Rounds half away from zero to an integer, kept as a double (std::round does this).
inline double roundAway(double v) { return std::round(v); }
inline double r2(double v) { return std::round(v * 100.0) / 100.0; }
inline double r3(double v) { return std::round(v * 1000.0) / 1000.0; }
// Seconds to milliseconds with 2 decimals.
inline double msR2(double seconds) { return std::round(seconds * 100000.0) / 100.0; }

}  // namespace zephrane
