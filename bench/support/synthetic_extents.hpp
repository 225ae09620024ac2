// The extents row of a synthetic bird picture for benchmarks: a body 80 px wide that sways
// one pixel a frame over seven frames, its head box in the top three bands.
#pragma once

#include "engine/core/extents.hpp"

namespace zephrane::bench {

inline ExtentsRow syntheticRow(int frame) {
    ExtentsRow r(Extents::rowLength, -1.f);
    const float sway = static_cast<float>(frame % 7);
    r[0] = 60 + sway;
    r[1] = 100 + sway;
    r[2] = 40 + sway;
    r[3] = 120 + sway;
    r[6] = 70;
    r[7] = 95;
    r[8] = 5;
    r[9] = 30;
    for (int j = 0; j < Extents::bands; ++j) {
        r[static_cast<std::size_t>(10 + 2 * j)] = j < 3 ? 70.f : 40.f + sway;
        r[static_cast<std::size_t>(11 + 2 * j)] = j < 3 ? 95.f : 120.f + sway;
    }
    return r;
}

}  // namespace zephrane::bench
