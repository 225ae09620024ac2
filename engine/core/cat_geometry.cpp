// Where a cat's opaque picture lies on the host: picture columns and rows to host points,
// feet, body and head ranges from the frame extents, and the band overlaps behind hit
// tests and face covering. Pure queries.
#include "engine/core/cat.hpp"

#include <algorithm>
#include <cmath>

namespace zephrane {

// Host points covered by one picture pixel: scale 1 and a density of 2 pixels per point give 0.5.
// A result of 0 makes hostX put each column at x.
double Cat::k(const ClipInfo& clip) const {
    // A clip without a usable pixel density has no size on the host rather than an infinite one.
    const double v = scale / clip.pxPerPt;
    return clip.pxPerPt > 0 && std::isfinite(v) ? v : 0;
}

// Rows count downwards while host y grows upwards, hence the subtraction. The row footRow +
// padTopPx lands exactly on groundY.
double Cat::rowY(const ClipInfo& clip, float row) const {
    return groundY + (clip.footRow + clip.padTopPx - row) * k(clip);
}

// Only the distance from the mirror column is multiplied by facing, so a turn leaves that column
// in place. With k 0.5, mirrorPx 100, offsetPx 0 and x 10, column 120 lies at 70 when facing is 1
// and at 50 when it is -1.
double Cat::hostX(double column, const ClipInfo& clip, double x, double facing) const {
    const double kc = k(clip);
    return x + kc * clip.mirrorPx + (column + clip.offsetPx - clip.mirrorPx) * facing * kc;
}

// Inverse of hostX: solves for the x that puts the column at the given host point. In the example
// there, column 120 wanted at 70 with facing 1 gives back x 10.
double Cat::standX(double column, const ClipInfo& clip, double at, double facing) const {
    const double kc = k(clip);
    return at - kc * clip.mirrorPx - (column + clip.offsetPx - clip.mirrorPx) * facing * kc;
}

// The last column b is included, so its far edge is b + 1. A negative facing swaps the two edges;
// min and max restore the order HostRange requires.
HostRange Cat::span(double a, double b, const ClipInfo& clip, double x, double facing) const {
    const double l = hostX(a, clip, x, facing);
    const double r = hostX(b + 1, clip, x, facing);
    return {std::min(l, r), std::max(l, r)};
}

std::optional<HostRange> Cat::hostRange(float first, float last, const ClipInfo& clip, double x,
                                        double facing) const {
    // Written as negated comparisons so that NaN is refused along with negative and reversed
    // columns.
    if (!(first >= 0) || !(last >= first)) return std::nullopt;
    return span(first, last, clip, x, facing);
}

// Frames outside the table use its nearest row: with 10 rows, frame 12 reads row 9. The pointer
// refers into extents, so it must not outlive a change to that table.
const ExtentsRow* Cat::rowFor(const ClipInfo& clip, int frame) const {
    auto it = extents.find(clip.name);
    if (it == extents.end() || it->second.empty()) return nullptr;
    const int last = static_cast<int>(std::min<std::size_t>(it->second.size() - 1, 1 << 30));
    return &it->second[static_cast<std::size_t>(std::clamp(frame, 0, last))];
}

std::optional<Cat::Ranges> Cat::ranges(const ClipInfo& clip, int frame, double x, double facing) const {
    const ExtentsRow* row = rowFor(clip, frame);
    if (!row) return std::nullopt;
    Ranges r;
    // A row that is too short still yields a Ranges with both parts empty, which showPicture
    // treats differently from having no row.
    if (row->size() >= 4) {
        const auto& v = *row;
        if (v[0] >= 0 && v[0] <= v[1]) r.feet = span(v[0], v[1], clip, x, facing);
        if (v[2] >= 0 && v[2] <= v[3]) r.body = span(v[2], v[3], clip, x, facing);
    }
    return r;
}

std::optional<HostRect> Cat::headRect(const ClipInfo& clip, int frame, double x, double facing) const {
    const ExtentsRow* row = rowFor(clip, frame);
    if (!row || row->size() < 10) return std::nullopt;
    const auto& v = *row;
    if (!(v[8] >= 0) || !(v[6] >= 0) || !(v[6] <= v[7])) return std::nullopt;
    const double a = rowY(clip, v[8]);
    const double b = rowY(clip, v[9]);
    return HostRect{span(v[6], v[7], clip, x, facing), {std::min(a, b), std::max(a, b)}};
}

// Returns the widest horizontal overlap of a single band with the rectangle, in host points;
// overlaps of several bands are not added up.
double Cat::bandOverlap(const ClipInfo& clip, int frame, double x, double facing, const HostRect& rect) const {
    const ExtentsRow* row = rowFor(clip, frame);
    if (!row || row->size() < static_cast<std::size_t>(Extents::rowLength)) return 0;
    const auto& v = *row;
    const double kc = k(clip);
    const double top = groundY + (clip.footRow + clip.padTopPx) * kc;
    const float height = static_cast<float>(clip.heightPx);
    double best = 0;
    for (int j = 0; j < Extents::bands; ++j) {
        const float l = v[static_cast<std::size_t>(10 + 2 * j)];
        const float w = v[static_cast<std::size_t>(11 + 2 * j)];
        if (!(l >= 0)) continue;
        // Each band is a twelfth of the picture height, counted from the top. For a height of 240,
        // j = 2 covers rows 40 to 60.
        const double lower = top - static_cast<double>(static_cast<float>(j + 1) * height / 12.0f) * kc;
        const double upper = top - static_cast<double>(static_cast<float>(j) * height / 12.0f) * kc;
        if (!(rect.y.upper >= lower && rect.y.lower <= upper && l <= w)) continue;
        const HostRange band = span(l, w, clip, x, facing);
        best = std::max(best, std::min(rect.x.upper, band.upper) - std::max(rect.x.lower, band.lower));
    }
    return best > 0 ? best : 0;
}

double Cat::covers(const ClipInfo& clip, int frame, double x, double facing, const HostRect& rect) const {
    return bandOverlap(clip, frame, x, facing, rect);
}

// The point grows to a square reaching margin to each side. It is tested against the placement
// showPicture stored, not x_, which may have been moved since.
bool Cat::near(double px, double py, double margin) const {
    if (!shownClip_) return false;
    const HostRect r{{px - margin, px + margin}, {py - margin, py + margin}};
    return bandOverlap(*shownClip_, shownFrame_, shownX_, shownFacing_, r) > 0;
}

double Cat::coversFaceOf(const Cat& other) const {
    if (!shownClip_ || !other.shownClip_) return 0;
    auto head = other.headRect(*other.shownClip_, other.shownFrame_, other.shownX_, other.shownFacing_);
    if (!head) return 0;
    return bandOverlap(*shownClip_, shownFrame_, shownX_, shownFacing_, *head);
}

}  // namespace zephrane
