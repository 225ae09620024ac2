// The hit rectangles and the two watchers' rounds, as pure rules.
#include "windows/hit_test.hpp"

#include <algorithm>
#include <cmath>

namespace bv {
namespace {

// Works out, for the strip and the panel, whether the mouse belongs to the window or passes
// through it. Window and pointer pixels are divided by the scale, 1 when it is not above 0, so
// that they compare with rectangles in points measured from the window's origin. The scale is read
// without a check, so both rounds test complete() before calling this.
double scale_of(const WatchedWindow& w) { return *w.scale > 0 ? *w.scale : 1.0; }

}  // namespace

std::vector<HitRect> usable_hit_rects(std::span<const std::array<double, 4>> rects, std::size_t max) {
  std::vector<HitRect> out;
  out.reserve(std::min(rects.size(), max));
  for (const auto& r : rects.first(std::min(rects.size(), max))) {
    const bool finite = std::all_of(r.begin(), r.end(), [](double v) { return std::isfinite(v); });
    out.push_back(finite && r[2] > 0 && r[3] > 0 ? HitRect{r[0], r[1], r[2], r[3]} : HitRect{});
  }
  return out;
}

StripHit strip_hit_round(double band_height, const WatchedWindow& w,
                         const std::vector<HitRect>& rects, bool last_ignore) {
  // The negated test also catches a NaN height, which a plain "<= 0" would let past.
  if (!(band_height > 0)) return {-1, false};
  if (!w.complete()) return {-1, last_ignore};
  const double s = scale_of(w);
  const double wx = w.origin->x / s, wy = w.origin->y / s;
  const double cx = w.cursor->x / s, cy = w.cursor->y / s;
  if (!(wx <= cx && cx < wx + w.outer->width / s && wy <= cy && cy < wy + band_height)) {
    return {-1, false};
  }
  const double rx = cx - wx, ry = cy - wy;
  // Goes backwards so that the later rectangle wins an overlap: with 0 and 2 both under the
  // pointer, the index is 2.
  for (std::size_t i = rects.size(); i-- > 0;) {
    if (rects[i].contains(rx, ry)) return {static_cast<int>(i), false};
  }
  return {-1, true};
}

bool panel_pass_through(double band_height, bool visible, const WatchedWindow& w,
                        const std::vector<HitRect>& rects) {
  if (!(band_height > 0) || !visible || !w.complete()) return false;
  const double s = scale_of(w);
  const double rx = (w.cursor->x - w.origin->x) / s;
  const double ry = (w.cursor->y - w.origin->y) / s;
  const bool in_band = 0 <= rx && rx < w.outer->width / s && 0 <= ry && ry < band_height;
  if (!in_band) return false;
  return std::none_of(rects.begin(), rects.end(), [&](const HitRect& r) { return r.contains(rx, ry); });
}

}  // namespace bv
