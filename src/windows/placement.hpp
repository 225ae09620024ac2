// Where the panel and the strip go: pure rules over points, pixels and displays, so
// that every placement can be worked out (and tested) without a window. The y axis
// points down; a window's position is its top-left corner.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "shell/geometry.hpp"

namespace bv {

// A rectangle in points.
struct PointRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  double right() const { return x + width; }
  double bottom() const { return y + height; }
  bool contains(double px, double py) const {
    return x <= px && px < x + width && y <= py && py < y + height;
  }
  bool operator==(const PointRect&) const = default;
};

// A display in points: its pixels divided by its own scale factor.
struct DisplayPoints {
  PointRect frame;
  PointRect visible;  // the work area
  double scale = 1.0;
};
DisplayPoints display_points(const Monitor& monitor);
std::vector<DisplayPoints> displays_points(const std::vector<Monitor>& monitors);

// Whole points: halves away from zero, saturated to the signed 32-bit range.
std::int32_t round_points(double v);

// A display's visible frame in whole points.
struct ScreenFrame {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool operator==(const ScreenFrame&) const = default;
};

// The strip the panel was last placed beside: its origin and height in whole points.
struct StripAnchor {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t height = 0;
  std::optional<ScreenFrame> screen;
  bool operator==(const StripAnchor&) const = default;
};

struct PanelPlacement {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t height = 0;
  bool operator==(const PanelPlacement&) const = default;
};

inline constexpr double kPanelMinWidth = 380;
inline constexpr double kPanelMaxWidth = 550;
// The panel's width W for a page-asked width (0 before the page asked).
inline double panel_width_in_effect(double asked) { return asked > kPanelMinWidth ? asked : kPanelMinWidth; }

// Above the strip when there is room, else below, else where there is more room with
// the height cut to it; integer arithmetic on whole points.
PanelPlacement place_panel_at_anchor(const StripAnchor& anchor, std::int32_t w, std::int32_t h);

// Limits the origin to [near edge, far edge - margin - extent] on each axis (the near
// edge wins when that range is empty); none when both axes move by less than 0.5.
std::optional<LogicalPosition> clamp_panel_origin(const PointRect& frame, double x, double y,
                                                  double w, double h, double margin);

// A saved place is used when some display has left - 40 <= x < right - 40 and
// top <= y < bottom - 20 (false for no display).
bool saved_place_fits(double x, double y, const std::vector<DisplayPoints>& displays);

// The older pixel form of a saved place: converted with the scale of the first display
// that holds the converted point; none when none holds it.
std::optional<LogicalPosition> pixel_place_to_points(double x, double y,
                                                     const std::vector<DisplayPoints>& displays);

// Under the status item. `anchor` is the item's rectangle in pixels (the tray gives a
// click point: size 0). A point above its display's work area (a top bar) puts the
// panel's top on the work area's top, one below it the panel's bottom on the work
// area's bottom. On no display: the pixel rule with half the panel's outer width (340
// when unknown).
Position place_under_status_item(const PhysicalRect& anchor, const std::vector<Monitor>& monitors,
                                 double panel_w, double panel_h,
                                 std::optional<std::uint32_t> panel_outer_width_px);

// ---- the panel's display and its resizing ----

// What the panel's geometry queries gave, in pixels (each none when it failed).
struct PanelQueries {
  std::optional<PhysicalPosition> outer;
  std::optional<PhysicalPosition> inner;
  double scale = 1.0;  // the panel's; 1 when unreadable
  std::vector<Monitor> monitors;
  std::optional<Monitor> current;
};

struct PanelDisplayGeometry {
  bool found = false;   // a position of the panel could be read
  LogicalPosition pos;  // the content origin (the frame origin when unreadable)
  PointRect visible;
  PointRect frame;
  double dx = 0;  // frame origin minus content origin
  double dy = 0;
};

// The display whose frame holds the point W/2 right of the panel's left edge and
// 14 + bar_top below its top; else the panel's current display; else none.
std::optional<PanelDisplayGeometry> panel_display_geometry(const PanelQueries& q, double panel_w,
                                                           double bar_top);

struct ResizeInput {
  double height = 0;                        // as the page asked
  double bar_top_old = 0;
  double bar_top_new = 0;
  std::optional<PanelDisplayGeometry> g;
  bool saved = false;                       // a saved place is accepted
  std::optional<LogicalPosition> pinned;    // that place with bar_top taken off its y
  std::optional<StripAnchor> anchor;        // only looked at when not saved
  double panel_w = kPanelMinWidth;
};

struct ResizePlan {
  LogicalSize size;
  std::optional<LogicalPosition> move;  // the panel's new outer position
  bool write_bar_top = false;           // rewrite "bt" of the saved place
};

// The panel's new size, and where it moves, after the page measured its content.
ResizePlan plan_resize_popover(const ResizeInput& in);

// The width the page may have: 380 to 550, and 4 points short of its display's right
// edge when the panel's left edge and display are known. `current_w` answers a width
// that is not finite.
struct WidthRoom {
  double panel_left_px = 0;
  double panel_scale = 1.0;
  Monitor display;
};
double panel_width_for(double asked, double current_w, const std::optional<WidthRoom>& room);

// ---- settling a dragged panel ----

enum class SettleStep { wait, stop, settle };
// One poll of the settle task: stop when a newer move started another task; wait while
// the panel moved within 500 ms, or while the button is held for up to 120 s.
SettleStep settle_step(std::uint64_t generation_now, std::uint64_t generation_mine,
                       std::int64_t since_move_ms, std::int64_t elapsed_ms, bool pressed);

// The outer position that puts the settled panel onto its display, or none when it
// is already there (within half a point).
std::optional<LogicalPosition> settle_target(const PanelDisplayGeometry& g, double w, double h);

// ---- the strip ----

inline constexpr double kStripWidth = 220;
inline constexpr double kStripMinHeight = 36;

// Centred on the primary display, its top 120 points above the bottom; the display's
// origin is not added. None without a primary display.
std::optional<PhysicalPosition> strip_default_place(const std::optional<Monitor>& primary);

// Whether the strip's right-middle, left-middle and bottom-right pixels lie on displays.
bool strip_on_screen(std::int64_t px, std::int64_t py, std::int64_t w, std::int64_t h,
                     const std::vector<Monitor>& monitors);

// A size in pixels that may still hold fractions (the page's points times the scale).
struct PixelSizeF {
  double width = 0;
  double height = 0;
};

struct StripRoomPlan {
  std::optional<double> room;              // "strip-room" in points
  std::optional<PhysicalPosition> move;    // back onto the display
};
// `size` and `position` are what the caller has just given the strip.
StripRoomPlan plan_strip_room(PhysicalPosition pos, PhysicalSize outer,
                              std::optional<PixelSizeF> size,
                              std::optional<PhysicalPosition> position,
                              const std::vector<Monitor>& monitors,
                              const std::optional<Monitor>& current);

// The strip's height for `strip_resize`: at least 36 (none or NaN gives 36).
double strip_height_for(std::optional<double> height);
// The new top after a layout shift in points, or none when the shift is to be ignored.
std::optional<std::int32_t> strip_shifted_top(std::int32_t y, std::optional<double> shift,
                                              double scale);

}  // namespace bv
