// Root curve: a clip's per-frame ground displacements summed into a curve that can be read at
// any virtual frame, counted on across the passes of a repeating clip.
#pragma once

#include <span>
#include <vector>

namespace zephrane {

struct RootReach {
    double min = 0;
    double max = 0;
};

struct RootCurve {
    // Entry k: displacement in px at the start of frame k of the first pass; frames + 1 entries.
    std::vector<double> cum{0.0};

    RootCurve() = default;
    // Missing displacements count as 0, those beyond `frames` are ignored.
    RootCurve(std::span<const double> slidePx, int frames);

    int frames() const;
    double total() const;
    RootReach reach() const;
    // Each whole pass adds one total; frames below 0 continue the curve backwards.
    double at(long long virtualFrame) const;
};

}  // namespace zephrane
