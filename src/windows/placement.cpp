// The placement rules of the panel and the strip: beside the strip, under the status
// item, the resize, the width, the settle after a drag, and the strip's own places.
#include "windows/placement.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace bv {
namespace {

// Sums of a few 32-bit values are made in 64 bits, where they cannot overflow. Clamping on the way
// back leaves a far-off result at the edge of the range instead of wrapping it to the other side.
std::int32_t saturate(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

PointRect to_points(const PhysicalRect& r, double scale) {
  return {r.position.x / scale, r.position.y / scale, r.size.width / scale, r.size.height / scale};
}

// NaN fails the first test and infinity the second, so they become 1.0 just as zero and negative
// scales do. Code that divides by the result relies on it being positive and finite.
double usable_scale(double s) { return s > 0 && std::isfinite(s) ? s : 1.0; }

}  // namespace

// Position and size are both divided by the display's own scale: 2880 by 1800 pixels at scale 2 is
// 1440 by 900 points. The scale kept in the result is already a usable one, so
// pixel_place_to_points divides by it unchecked.
DisplayPoints display_points(const Monitor& monitor) {
  const double s = usable_scale(monitor.scale_factor);
  return {to_points(monitor.frame, s), to_points(monitor.work_area, s), s};
}

std::vector<DisplayPoints> displays_points(const std::vector<Monitor>& monitors) {
  std::vector<DisplayPoints> out;
  out.reserve(monitors.size());
  for (const auto& m : monitors) out.push_back(display_points(m));
  return out;
}

std::int32_t round_points(double v) {
  // NaN compares false with both limits below, so it would reach the integer cast, which is
  // undefined for it.
  if (std::isnan(v)) return 0;
  const double r = std::round(v);  // halves away from zero
  // The limits are tested before the cast because converting a double outside the 32-bit range is
  // undefined.
  if (r >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  if (r <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(r);
}

PanelPlacement place_panel_at_anchor(const StripAnchor& anchor, std::int32_t w, std::int32_t h) {
  const std::int64_t ax = anchor.x, ay = anchor.y, ah = anchor.height;
  // Both candidates leave 8 points between panel and strip. For a strip at y 1000 with height 36
  // and a panel 600 high, up is 392 and down is 1044.
  const std::int64_t up = ay - h - 8;
  const std::int64_t down = ay + ah + 8;
  // With no screen to measure against, x and height stay as they are and only the side is chosen.
  // A strip at y 600 with h 500 gives up = 92, so above; at y 500 up is -8, so below.
  if (!anchor.screen) return {saturate(ax), saturate(up >= 41 ? up : down), h};

  const std::int64_t sx = anchor.screen->x, sy = anchor.screen->y;
  const std::int64_t sw = anchor.screen->width, sh = anchor.screen->height;
  // The outer max makes the screen's left edge win when the panel is wider than the screen.
  const std::int64_t x = std::max(sx, std::min(ax, sx + sw - w));
  const std::int64_t bottom = sy + sh;
  if (up >= sy) return {saturate(x), saturate(up), h};
  if (down + h <= bottom) return {saturate(x), saturate(down), h};

  // Neither side holds the full height. Each room leaves 8 points to the strip and 8 to the screen
  // edge: on a screen from 0 to 800 with the strip at y 500, height 36, and h 600, above is 484
  // and below 248. The panel then gets height 484 and top 8.
  const std::int64_t above = ay - sy - 16;
  const std::int64_t below = bottom - down - 8;
  const std::int64_t least = std::min<std::int64_t>(h, 120);
  if (above >= below) {
    // Too little room is raised to 120, and the next line cuts it back to h, so a panel lower than
    // 120 is not stretched. The raised height may not fit beside the strip; the max on the top
    // then keeps the panel's top on the screen and lets it cover the strip.
    const std::int64_t room = above < least ? 120 : above;
    const std::int64_t height = std::min<std::int64_t>(room, h);
    return {saturate(x), saturate(std::max(sy, ay - height - 8)), saturate(height)};
  }
  const std::int64_t room = below < least ? 120 : below;
  const std::int64_t height = std::min<std::int64_t>(room, h);
  // The bottom edge limits the top here, mirroring the case above: a height raised to 120 moves
  // the panel up over the strip rather than past the screen's end.
  return {saturate(x), saturate(std::min(bottom - height, down)), saturate(height)};
}

std::optional<LogicalPosition> clamp_panel_origin(const PointRect& frame, double x, double y,
                                                  double w, double h, double margin) {
  // The far edge is applied first and the near edge last, which is why the near edge wins. In a
  // frame from 0 to 800 with margin 6 and h 600, a y of 300 becomes 194.
  const double nx = std::max(frame.x, std::min(x, frame.right() - margin - w));
  const double ny = std::max(frame.y, std::min(y, frame.bottom() - margin - h));
  // The half-point tolerance keeps rounding noise from causing moves. Once either axis exceeds it,
  // both limited values are returned, including a tiny change on the other axis.
  if (std::abs(nx - x) < 0.5 && std::abs(ny - y) < 0.5) return std::nullopt;
  return LogicalPosition{nx, ny};
}

// Only the top-left corner is tested, not the panel's size. On a display of 1440 by 900 at the
// origin, x is accepted from -40 to just under 1400 and y from 0 to just under 880.
bool saved_place_fits(double x, double y, const std::vector<DisplayPoints>& displays) {
  return std::any_of(displays.begin(), displays.end(), [&](const DisplayPoints& d) {
    return d.frame.x - 40 <= x && x < d.frame.right() - 40 && d.frame.y <= y &&
           y < d.frame.bottom() - 20;
  });
}

std::optional<LogicalPosition> pixel_place_to_points(double x, double y,
                                                     const std::vector<DisplayPoints>& displays) {
  // The pixel form carries no scale, so every display is tried with its own and the list order
  // decides when several match. An x of 3000 is tried as 1500 on a display of scale 2.
  for (const auto& d : displays) {
    const double px = x / d.scale, py = y / d.scale;
    if (d.frame.contains(px, py)) return LogicalPosition{px, py};
  }
  return std::nullopt;
}

Position place_under_status_item(const PhysicalRect& anchor, const std::vector<Monitor>& monitors,
                                 double panel_w, double panel_h,
                                 std::optional<std::uint32_t> panel_outer_width_px) {
  for (const auto& m : monitors) {
    const DisplayPoints d = display_points(m);
    const double px = anchor.position.x / d.scale, py = anchor.position.y / d.scale;
    if (!d.frame.contains(px, py)) continue;
    const double lower = d.frame.x + 4;
    // For a display from 0 to 1440 and a panel 380 wide the limits are 4 and 1056, so a click at
    // 1400 gives 1210, cut to 1056. If the panel is too wide, upper falls to the frame's left
    // edge, and since the min is applied last it wins over lower.
    const double upper = std::max(d.frame.right() - panel_w - 4, d.frame.x);
    double x = px + (anchor.size.width / d.scale) / 2 - panel_w / 2;
    x = std::min(upper, std::max(lower, x));
    double y = py + anchor.size.height / d.scale;
    // The item's own top decides: at y 0 with a work area starting at 25, the panel starts at 25.
    // An item inside the work area keeps the y just below itself.
    if (py < d.visible.y) {
      y = d.visible.y;  // a bar above the work area
    } else if (py >= d.visible.bottom()) {
      y = d.visible.bottom() - panel_h;  // a bar below it
    }
    return LogicalPosition{x, y};
  }
  // Without a matching display there is no scale to convert with, so this result stays in pixels
  // while the one above is in points. Dividing by 2.0 keeps the half pixel of an odd width until
  // the final rounding.
  const double half = panel_outer_width_px ? *panel_outer_width_px / 2.0 : 340.0;
  return PhysicalPosition{round_points(anchor.position.x + anchor.size.width / 2.0 - half),
                          round_points(static_cast<double>(anchor.position.y) + anchor.size.height)};
}

std::optional<PanelDisplayGeometry> panel_display_geometry(const PanelQueries& q, double panel_w,
                                                           double bar_top) {
  const double s = usable_scale(q.scale);
  PanelDisplayGeometry g;
  g.found = q.outer.has_value() || q.inner.has_value();
  // The content origin is preferred. With only the outer position known, dx and dy stay 0 and the
  // frame origin stands in for the content.
  if (q.inner) {
    g.pos = {q.inner->x / s, q.inner->y / s};
  } else if (q.outer) {
    g.pos = {q.outer->x / s, q.outer->y / s};
  }
  if (q.outer && q.inner) {
    // Targets are worked out for the content origin but windows are placed by their frame. With
    // the frame at 92 and the content at 100, dx is -8, and adding it to a target gives the outer
    // position.
    g.dx = q.outer->x / s - g.pos.x;
    g.dy = q.outer->y / s - g.pos.y;
  }
  auto fill = [&](const Monitor& m) {
    const DisplayPoints d = display_points(m);
    g.frame = d.frame;
    g.visible = d.visible;
    return g;
  };
  if (g.found) {
    // The probe lies at the middle of the width near the top, so a panel across two displays
    // belongs to the one showing its upper middle.
    const double rx = g.pos.x + panel_width_in_effect(panel_w) * 0.5;
    const double ry = g.pos.y + 14 + bar_top;
    for (const auto& m : q.monitors) {
      if (display_points(m).frame.contains(rx, ry)) return fill(m);
    }
  }
  // This can succeed with found still false. plan_resize_popover checks found for that reason and
  // then sizes the panel without moving it.
  if (q.current) return fill(*q.current);
  return std::nullopt;
}

// A panel without a saved place goes beside its strip anchor, if there is one. Otherwise the
// wanted origin is the saved or current one, limited to the display, and a move is planned only
// when something calls for it.
ResizePlan plan_resize_popover(const ResizeInput& in) {
  ResizePlan plan;
  const double w = panel_width_in_effect(in.panel_w);
  const double max_h = in.g ? std::max(in.g->visible.height - 12, 120.0) : 900.0;
  // The limit is 12 points less than the work area, so 800 gives 788. A NaN height becomes 120,
  // because std::max keeps its first argument when the comparison fails.
  double h = std::min(max_h, std::max(120.0, in.height));

  if (!in.saved && in.anchor) {
    if (in.anchor->screen) h = std::min(h, std::max<double>(in.anchor->screen->height - 12, 120));
    const PanelPlacement p = place_panel_at_anchor(*in.anchor, round_points(w), round_points(h));
    // The height is taken from the placement, which may have cut it to the room beside the strip.
    plan.size = {w, static_cast<double>(p.height)};
    plan.move = LogicalPosition{static_cast<double>(p.x), static_cast<double>(p.y)};
    return plan;
  }

  plan.write_bar_top = in.saved && std::abs(in.bar_top_new - in.bar_top_old) > 0.5;
  if (!in.g || !in.g->found) {
    plan.size = {w, h};
    return plan;
  }
  const PanelDisplayGeometry& g = *in.g;
  // The page's own height is tested, not h: h has already been cut to the limit and could no
  // longer show that the content was too tall.
  const bool fits = in.height <= g.visible.height - 12;
  double x = g.pos.x, y = g.pos.y;
  if (in.saved) {
    if (in.pinned) {
      x = in.pinned->x;
      y = in.pinned->y;
    } else {
      // The saved place is the origin plus bar_top, so a bar_top growing from 20 to 30 moves the
      // origin up by 10 and leaves the saved place where it was.
      y = g.pos.y - (in.bar_top_new - in.bar_top_old);
    }
  }
  // A saved panel that fits may use the whole display, including what lies outside the work area;
  // any other is held to the work area.
  const PointRect bounds = in.saved && fits ? g.frame : g.visible;
  if (in.saved && fits) {
    // Shortening is preferred to moving while at least 420 points remain. With the bottom at 900
    // and h 600, y 400 leaves 494, which becomes the height. At y 600 only 294 remain, so h stays
    // and the clamp below moves the panel up.
    const double room = bounds.bottom() - 6 - std::max(y, bounds.y);
    if (room < h && room >= 420) h = room;
  }
  const LogicalPosition target =
      clamp_panel_origin(bounds, x, y, w, h, 6).value_or(LogicalPosition{x, y});
  plan.size = {w, h};
  // One test says the wanted origin had to be limited, the other that the panel's present origin
  // does not suit the new size. Either one, or a changed bar top, leads to a move.
  const bool moved = std::abs(target.x - x) >= 0.5 || std::abs(target.y - y) >= 0.5;
  const bool now_off = clamp_panel_origin(bounds, g.pos.x, g.pos.y, w, h, 6).has_value();
  if (plan.write_bar_top || moved || now_off) {
    plan.move = LogicalPosition{target.x + g.dx, target.y + g.dy};
  }
  return plan;
}

double panel_width_for(double asked, double current_w, const std::optional<WidthRoom>& room) {
  // This must come before the clamp, which would let NaN through and turn infinity into the
  // maximum width.
  if (!std::isfinite(asked)) return current_w;
  double w = std::clamp(asked, kPanelMinWidth, kPanelMaxWidth);
  if (room) {
    const double ds = usable_scale(room->display.scale_factor);
    const double right = (room->display.frame.position.x + static_cast<double>(room->display.frame.size.width)) / ds;
    // The panel's left edge and the display's right edge are each divided by their own scale. With
    // the right edge at 1440 and the left at 1000 the limit is 436; with the left at 1200 it is
    // 236, and the minimum of 380 wins over the edge.
    const double limit = right - room->panel_left_px / usable_scale(room->panel_scale) - 4;
    w = std::min(w, std::max(limit, kPanelMinWidth));
  }
  return w;
}

SettleStep settle_step(std::uint64_t generation_now, std::uint64_t generation_mine,
                       std::int64_t since_move_ms, std::int64_t elapsed_ms, bool pressed) {
  // The generation is tested first, so a superseded task ends even while the button is held. The
  // 120-second limit lifts only the button condition; 500 ms without a move are still required.
  if (generation_now != generation_mine) return SettleStep::stop;
  if (since_move_ms < 500) return SettleStep::wait;
  if (elapsed_ms < 120000 && pressed) return SettleStep::wait;
  return SettleStep::settle;
}

std::optional<LogicalPosition> settle_target(const PanelDisplayGeometry& g, double w, double h) {
  // A panel 788 high in an 800-point work area passes, the limit being 789, and may use the whole
  // frame. A taller one is held to the work area.
  const PointRect& frame = h <= g.visible.height - 11 ? g.frame : g.visible;
  auto moved = clamp_panel_origin(frame, g.pos.x, g.pos.y, w, h, 6);
  if (!moved) return std::nullopt;
  return LogicalPosition{moved->x + g.dx, moved->y + g.dy};
}

std::optional<PhysicalPosition> strip_default_place(const std::optional<Monitor>& primary) {
  if (!primary) return std::nullopt;
  const double s = usable_scale(primary->scale_factor);
  // The frame is in pixels, so the point distances are multiplied by the scale; 110 is half of
  // kStripWidth. A display of 1920 by 1080 at scale 1 gives (850, 960).
  return PhysicalPosition{round_points(primary->frame.size.width * 0.5 - 110 * s),
                          round_points(primary->frame.size.height - 120 * s)};
}

bool strip_on_screen(std::int64_t px, std::int64_t py, std::int64_t w, std::int64_t h,
                     const std::vector<Monitor>& monitors) {
  const std::int64_t right = px + w - 1, middle = py + h / 2, bottom = py + h - 1;
  auto held = [&](std::int64_t a, std::int64_t b) {
    return std::any_of(monitors.begin(), monitors.end(),
                       [&](const Monitor& m) { return m.frame.contains(a, b); });
  };
  // Each point may lie on a different display, so a strip across two adjoining displays counts as
  // on screen.
  return held(right, middle) && held(px, middle) && held(right, bottom);
}

StripRoomPlan plan_strip_room(PhysicalPosition pos, PhysicalSize outer,
                              std::optional<PixelSizeF> size,
                              std::optional<PhysicalPosition> position,
                              const std::vector<Monitor>& monitors,
                              const std::optional<Monitor>& current) {
  StripRoomPlan plan;
  std::int64_t w = outer.width, h = outer.height;
  // What the caller has just set replaces the queried values, here and for the position below, so
  // the plan fits the request even if the queries still give older values.
  if (size) {
    w = round_points(size->width);
    h = round_points(size->height);
  }
  if (current && w > static_cast<std::int64_t>(current->frame.size.width)) {
    plan.room = current->frame.size.width / usable_scale(current->scale_factor);
  }
  std::int64_t px = pos.x, py = pos.y;
  if (position) {
    px = position->x;
    py = position->y;
  }
  if (strip_on_screen(px, py, w, h, monitors)) return plan;
  const Monitor* target = current ? &*current : monitors.empty() ? nullptr : &monitors.front();
  if (!target) return plan;
  const std::int64_t tx = target->frame.position.x, ty = target->frame.position.y;
  const std::int64_t tw = target->frame.size.width, th = target->frame.size.height;
  // A strip wider than the display is aligned to its right edge and hangs off the left: 1200 on a
  // display of 1000 starts 200 pixels before it.
  const std::int64_t nx = w > tw ? tx + tw - w : std::max(tx, std::min(tx + tw - w, px));
  const std::int64_t ny = std::max(ty, std::min(ty + th - h, py));
  // The on-screen test can fail with nothing left to correct, as for a too-wide strip already
  // aligned right. Comparing avoids setting the same position again.
  if (nx != px || ny != py) plan.move = PhysicalPosition{saturate(nx), saturate(ny)};
  return plan;
}

double strip_height_for(std::optional<double> height) {
  if (!height) return kStripMinHeight;
  return *height > kStripMinHeight ? *height : kStripMinHeight;  // NaN gives the minimum
}

std::optional<std::int32_t> strip_shifted_top(std::int32_t y, std::optional<double> shift,
                                              double scale) {
  if (!shift || !std::isfinite(*shift)) return std::nullopt;
  const double a = std::abs(*shift);
  // Shifts under one point or from 4000 up are ignored. A shift of 10 at scale 1.5 moves the top
  // by 15 pixels.
  if (a < 1 || a >= 4000) return std::nullopt;
  return saturate(static_cast<std::int64_t>(y) + round_points(*shift * usable_scale(scale)));
}

}  // namespace bv
