// Root motion read off the sheet's values: the cumulative root curve, a clip's travel, the
// extra shift of a turn and the room a sheet needs above and below its ground line.
#include "engine/core/root_curve.hpp"

#include <algorithm>

#include "engine/core/sprite_sheet.hpp"

namespace zephrane {

// cum has one entry more than there are frames: cum[k] is the shift before frame k, and the last
// entry is the total. Missing slides count as 0 and surplus ones are ignored, so slides {2, 3}
// over 3 frames give {0, 2, 5, 5}.
RootCurve::RootCurve(std::span<const double> slidePx, int frames) {
    const std::size_t n = frames > 0 ? static_cast<std::size_t>(frames) : 0;
    cum.assign(n + 1, 0.0);
    for (std::size_t k = 0; k < n; ++k) {
        cum[k + 1] = cum[k] + (k < slidePx.size() ? slidePx[k] : 0.0);
    }
}

int RootCurve::frames() const { return cum.empty() ? 0 : static_cast<int>(cum.size() - 1); }

double RootCurve::total() const { return cum.empty() ? 0.0 : cum.back(); }

RootReach RootCurve::reach() const {
    if (cum.empty()) return {};
    const auto [lo, hi] = std::minmax_element(cum.begin(), cum.end());
    return {*lo, *hi};
}

double RootCurve::at(long long virtualFrame) const {
    // A curve without frames would otherwise divide by zero below.
    if (cum.size() < 2) return 0.0;
    const auto n = static_cast<long long>(cum.size() - 1);
    // Division truncates toward zero, so negative frames need the correction to keep r within
    // 0..n-1. With {0, 2, 5, 5}, frame -2 gives q = -1 and r = 1, hence -5 + 2 = -3.
    long long q = virtualFrame / n;
    if (virtualFrame % n != 0 && virtualFrame < 0) --q;  // toward minus infinity
    const long long r = virtualFrame - q * n;
    return static_cast<double>(q) * total() + cum[static_cast<std::size_t>(r)];
}

double ClipInfo::travel(long long beforeVirtual) const {
    if (travelPx.empty()) return travelNetPx;
    const long long last = static_cast<long long>(travelPx.size()) - 1;
    // Entry beforeVirtual - 1 is used, held to the ends: with 3 entries, 0 and 1 both read the
    // first and 9 reads the last.
    return travelPx[static_cast<std::size_t>(std::clamp(beforeVirtual - 1, 0LL, last))];
}

double SpriteSheet::ptPerPx() const { return 1.0 / pxPerPt; }

double SpriteSheet::turnShiftPx(const ClipInfo& clip) {
    return clip.shiftPx.value_or(0.0) + clip.width - 2.0 * clip.mirrorPx;
}

StageRoom SpriteSheet::stageRoom() const {
    StageRoom room{footRow / pxPerPt, (height - footRow) / pxPerPt};
    for (const auto& [_, clip] : clips) {
        // Each clip is divided by its own scale before comparing, since pixels of different clips
        // need not match.
        room.above = std::max(room.above, (clip.footRow + clip.padTopPx) / clip.pxPerPt);
        room.below = std::max(room.below, (clip.heightPx - clip.padTopPx - clip.footRow) / clip.pxPerPt);
    }
    return room;
}

}  // namespace zephrane
