// Click-through of the scene bands: the hit rectangles the pages report, and one round
// of each pointer watcher worked out from the pointer and the window's geometry.
#pragma once
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "shell/geometry.hpp"

namespace bv {

// x, y, w, h in points from the top-left of the window's content.
struct HitRect {
  double x = 0;
  double y = 0;
  double w = 0;
  double h = 0;
  bool contains(double px, double py) const { return x <= px && px < x + w && y <= py && py < y + h; }
  bool operator==(const HitRect&) const = default;
};

inline constexpr std::size_t kStripHitRectsMax = 64;
inline constexpr std::size_t kPanelHitRectsMax = 16;

// The first `max` rectangles in order, an unusable one (a number not finite, w or h
// not above 0) kept as zeros so that every rectangle keeps its index.
std::vector<HitRect> usable_hit_rects(std::span<const std::array<double, 4>> rects, std::size_t max);

// The window's geometry as one round of a watcher read it; none where a query failed.
struct WatchedWindow {
  std::optional<PhysicalPosition> cursor;  // pixels, divided by the window's scale
  std::optional<PhysicalPosition> origin;  // outer, pixels
  std::optional<PhysicalSize> outer;       // pixels
  std::optional<double> scale;
  bool complete() const { return cursor && origin && outer && scale; }
};

struct StripHit {
  int index = -1;
  bool ignore = false;
};

// The strip: the last rectangle holding the pointer wins; inside the band but over
// none lets the mouse through. A failed query keeps the last ignore state.
StripHit strip_hit_round(double band_height, const WatchedWindow& w,
                         const std::vector<HitRect>& rects, bool last_ignore);

// The panel lets the mouse through where the pointer is in its top band and over no
// rectangle; hidden, with no band or a failed query, it takes the mouse.
bool panel_pass_through(double band_height, bool visible, const WatchedWindow& w,
                        const std::vector<HitRect>& rects);

}  // namespace bv
