// Backdrops and layers, drawn from simple shapes and gradients.
#include "tools/sprites/scenery.hpp"

#include <array>
#include <cmath>
#include <initializer_list>
#include <numbers>

namespace bv::art {
namespace {

// Paints the backdrops and layer pictures into a caller's cairo context, placing shapes mostly by
// shares of `w` and `h`. Later shapes cover earlier ones, so the order of the calls is the depth
// order: both backdrops begin with a full-width gradient, add their details and end with
// `draw_perch`. Colour and line width stay set on the context after a call, so each shape sets its
// own before it paints.
constexpr double kPi = std::numbers::pi;

void vertical_gradient(cairo_t* cr, double w, double y0, double y1,
                       std::initializer_list<std::array<double, 4>> stops) {
  cairo_pattern_t* g = cairo_pattern_create_linear(0, y0, 0, y1);
  // A stop is offset, red, green, blue; offset 0 lies at `y0` and 1 at `y1`.
  for (const auto& s : stops) cairo_pattern_add_color_stop_rgb(g, s[0], s[1], s[2], s[3]);
  cairo_rectangle(cr, 0, y0, w, y1 - y0);
  cairo_set_source(cr, g);
  cairo_fill(cr);
  // The context holds its own reference to the pattern, so this gives up just the one taken at
  // creation.
  cairo_pattern_destroy(g);
}

// The blade is drawn along the x axis from its root and then turned about (x, y). Since y grows
// downward, an angle of -pi/2 points it straight up.
void leaf(cairo_t* cr, double x, double y, double len, double angle, double r, double g, double b) {
  cairo_save(cr);
  cairo_translate(cr, x, y);
  cairo_rotate(cr, angle);
  cairo_move_to(cr, 0, 0);
  cairo_curve_to(cr, len * 0.3, -len * 0.22, len * 0.7, -len * 0.2, len, 0);
  cairo_curve_to(cr, len * 0.7, len * 0.2, len * 0.3, len * 0.22, 0, 0);
  cairo_set_source_rgb(cr, r, g, b);
  cairo_fill(cr);
  cairo_restore(cr);
}

}  // namespace

void draw_perch(cairo_t* cr, double w, double h, double row) {
  const double top = row * h;
  const double thick = 0.033 * h;
  const double x0 = 0.13 * w, x1 = 0.87 * w;
  cairo_set_source_rgb(cr, 0.42, 0.29, 0.18);
  cairo_rectangle(cr, x0, top, x1 - x0, thick);
  cairo_fill(cr);
  cairo_set_source_rgba(cr, 1, 0.9, 0.7, 0.25);
  cairo_rectangle(cr, x0, top, x1 - x0, thick * 0.3);
  cairo_fill(cr);
  // Posts at both ends.
  cairo_set_source_rgb(cr, 0.36, 0.24, 0.15);
  // The right post starts its own width before `x1`, so it ends flush with the bar.
  for (double px : {x0, x1 - 0.012 * w}) {
    cairo_rectangle(cr, px, top, 0.012 * w, h - top);
    cairo_fill(cr);
  }
}

void draw_meadow_backdrop(cairo_t* cr, double w, double h, double perch_row) {
  vertical_gradient(cr, w, 0, h * 0.7, {{0, 0.89, 0.77, 0.49}, {0.5, 0.92, 0.84, 0.65}, {1, 0.79, 0.86, 0.84}});
  // Far hills.
  cairo_set_source_rgb(cr, 0.62, 0.72, 0.62);
  cairo_move_to(cr, 0, h * 0.62);
  // Nine ridge points, swinging between 0.50 and 0.60 of the height; the sine of the index gives
  // the same hills on every run.
  for (int i = 0; i <= 8; ++i) {
    const double x = w * i / 8.0;
    cairo_line_to(cr, x, h * (0.55 + 0.05 * std::sin(i * 1.7)));
  }
  cairo_line_to(cr, w, h);
  cairo_line_to(cr, 0, h);
  cairo_close_path(cr);
  cairo_fill(cr);
  // Covers the lower part of the hill shape, which was closed down to the bottom edge.
  vertical_gradient(cr, w, h * 0.66, h, {{0, 0.55, 0.6, 0.35}, {1, 0.42, 0.46, 0.24}});
  // Grass blades along the foot.
  cairo_set_line_width(cr, 0.006 * w);
  for (int i = 0; i < 60; ++i) {
    const double x = w * (i + 0.5) / 60.0;
    const double len = h * (0.08 + 0.05 * std::fabs(std::sin(i * 2.3)));
    cairo_move_to(cr, x, h);
    // The sideways offsets are pixels, not shares, so the bend of a blade does not grow with the
    // picture.
    cairo_curve_to(cr, x + 2, h - len * 0.5, x + 4 * std::sin(i), h - len * 0.8, x + 6 * std::sin(i * 0.7), h - len);
    // Red cycles through 0.42, 0.47 and 0.52 from blade to blade.
    cairo_set_source_rgb(cr, 0.42 + 0.1 * (i % 3) / 2.0, 0.42, 0.22);
    cairo_stroke(cr);
  }
  draw_perch(cr, w, h, perch_row);
}

void draw_garden_backdrop(cairo_t* cr, double w, double h, double perch_row) {
  vertical_gradient(cr, w, 0, h, {{0, 0.16, 0.22, 0.24}, {0.6, 0.2, 0.27, 0.27}, {1, 0.14, 0.17, 0.16}});
  // Glass panes of the garden room.
  cairo_set_line_width(cr, 0.006 * w);
  cairo_set_source_rgba(cr, 0.72, 0.82, 0.86, 0.22);
  for (int i = 0; i < 5; ++i) {
    // Panes 0.15 wide every 0.19 leave gaps of 0.04, and the fifth ends at 0.99 of the width.
    const double x = w * (0.08 + 0.19 * i);
    cairo_rectangle(cr, x, h * 0.06, w * 0.15, h * 0.4);
    cairo_stroke(cr);
  }
  cairo_set_source_rgba(cr, 0.85, 0.92, 0.95, 0.08);
  cairo_rectangle(cr, 0, h * 0.06, w, h * 0.4);
  cairo_fill(cr);
  // Potted plants along the floor.
  for (int i = 0; i < 7; ++i) {
    const double x = w * (0.1 + 0.13 * i);
    cairo_set_source_rgb(cr, 0.5, 0.3, 0.22);
    cairo_rectangle(cr, x - w * 0.025, h * 0.85, w * 0.05, h * 0.15);
    cairo_fill(cr);
    for (int k = 0; k < 5; ++k) {
      // The middle leaf (k = 2) stands upright and the outer two lean 0.9 radians to either side.
      leaf(cr, x, h * 0.86, h * 0.12, -kPi / 2 + (k - 2) * 0.45, 0.2, 0.38 + 0.04 * k, 0.24);
    }
  }
  draw_perch(cr, w, h, perch_row);
}

// `lit` changes colours alone; the shapes stay put, so the two pictures can replace each other in
// place.
void draw_lamp(cairo_t* cr, double w, double h, bool lit) {
  const double cx = w * 0.5;
  cairo_set_source_rgb(cr, 0.15, 0.14, 0.12);
  cairo_set_line_width(cr, w * 0.04);
  cairo_move_to(cr, cx, 0);
  cairo_line_to(cr, cx, h * 0.6);
  cairo_stroke(cr);
  // Shade.
  cairo_move_to(cr, cx - w * 0.12, h * 0.6);
  cairo_line_to(cr, cx + w * 0.12, h * 0.6);
  cairo_line_to(cr, cx + w * 0.45, h * 0.9);
  cairo_line_to(cr, cx - w * 0.45, h * 0.9);
  cairo_close_path(cr);
  if (lit) cairo_set_source_rgb(cr, 0.98, 0.82, 0.45);
  else cairo_set_source_rgb(cr, 0.35, 0.42, 0.36);
  cairo_fill(cr);
  // Bulb under the shade.
  cairo_arc(cr, cx, h * 0.93, w * 0.1, 0, 2 * kPi);
  if (lit) cairo_set_source_rgb(cr, 1, 0.95, 0.75);
  else cairo_set_source_rgb(cr, 0.78, 0.78, 0.72);
  cairo_fill(cr);
}

void draw_fern(cairo_t* cr, double w, double h) {
  // Fronds rise from the pot at the pivot (lower middle).
  const double bx = w * 0.48, by = h * 0.97;
  for (int f = 0; f < 7; ++f) {
    const double a = -kPi / 2 + (f - 3) * 0.32;
    // The middle frond is 0.75 of the height long, the outermost 0.75 - 0.18 = 0.57.
    const double len = h * (0.75 - 0.06 * std::abs(f - 3));
    const double ex = bx + std::cos(a) * len, ey = by + std::sin(a) * len;
    cairo_set_source_rgb(cr, 0.18, 0.36, 0.2);
    cairo_set_line_width(cr, w * 0.015);
    cairo_move_to(cr, bx, by);
    cairo_line_to(cr, ex, ey);
    cairo_stroke(cr);
    // Starts at 1 and stops at 8 of 9, leaving the root and the tip of the frond bare.
    for (int k = 1; k < 9; ++k) {
      const double s = k / 9.0;
      const double px = bx + (ex - bx) * s, py = by + (ey - by) * s;
      // Leaflets shrink toward the tip, from about 0.148 of the width at k = 1 to 0.060 at k = 8.
      const double l = w * 0.16 * (1 - s * 0.7);
      leaf(cr, px, py, l, a - 1.0, 0.25, 0.5 + 0.02 * k, 0.26);
      leaf(cr, px, py, l, a + 1.0, 0.22, 0.46 + 0.02 * k, 0.24);
    }
  }
  // Painted last so that the pot hides the lower ends of the fronds, which start at 0.97 of the
  // height.
  cairo_set_source_rgb(cr, 0.48, 0.3, 0.2);
  cairo_rectangle(cr, bx - w * 0.18, h * 0.88, w * 0.36, h * 0.12);
  cairo_fill(cr);
}

// The top fifth is left unpainted, so on a fresh picture it stays transparent.
void draw_perch_front(cairo_t* cr, double w, double h) {
  cairo_set_source_rgb(cr, 0.46, 0.32, 0.2);
  cairo_rectangle(cr, 0, h * 0.2, w, h * 0.8);
  cairo_fill(cr);
  cairo_set_source_rgba(cr, 1, 0.9, 0.7, 0.3);
  cairo_rectangle(cr, 0, h * 0.2, w, h * 0.25);
  cairo_fill(cr);
}

}  // namespace bv::art
