// The placement rules of the panel and the strip, and the watchers' hit rounds, as
// tables of cases with the displays they meet.
#include "windows/placement.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

// Designated initialisers name only the fields a case sets.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include "windows/hit_test.hpp"

namespace bv {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A display from its frame in pixels, its scale and its work area's top and bottom
// insets in pixels.
Monitor mon(int x, int y, unsigned w, unsigned h, double scale = 1, unsigned top = 0, unsigned bottom = 0) {
  Monitor m;
  m.frame = {{x, y}, {w, h}};
  m.work_area = {{x, static_cast<int>(y + top)}, {w, h - top - bottom}};
  m.scale_factor = scale;
  return m;
}

TEST(PanelBesideStrip, PlacesAboveBelowOrWhereThereIsMoreRoom) {
  const ScreenFrame screen{0, 25, 1440, 875};
  struct Case {
    StripAnchor anchor;
    int h;
    PanelPlacement want;
  } cases[] = {
      {{100, 900, 40, screen}, 400, {100, 492, 400}},       // room above
      {{100, 300, 40, screen}, 600, {100, 348, 544}},       // more room below, cut to it
      {{100, 30, 40, std::nullopt}, 400, {100, 78, 400}},   // no screen: up < 41 goes below
      {{100, 900, 40, std::nullopt}, 400, {100, 492, 400}}, // no screen, room above
      {{100, 600, 40, ScreenFrame{0, 0, 1440, 700}}, 800, {100, 8, 584}},  // more room above
      {{0, 100, 40, ScreenFrame{0, 0, 1440, 200}}, 400, {0, 0, 120}},      // room under 120
      {{1300, 900, 40, screen}, 400, {1060, 492, 400}},     // kept on the screen's right
      {{-50, 900, 40, screen}, 400, {0, 492, 400}},         // and its left
  };
  for (const auto& c : cases) {
    EXPECT_EQ(place_panel_at_anchor(c.anchor, 380, c.h), c.want) << c.anchor.x << "," << c.anchor.y;
  }
}

TEST(PanelClamp, FarEdgesKeepTheMarginNearEdgesWin) {
  const PointRect frame{0, 0, 1440, 900};
  // Right edge 30 points past the display's: moved left to 6 points inside.
  EXPECT_EQ(clamp_panel_origin(frame, 1090, 100, 380, 400, 6), (LogicalPosition{1054, 100}));
  // Wider than the frame: the left edge wins.
  EXPECT_EQ(clamp_panel_origin(frame, 100, 100, 1600, 400, 6), (LogicalPosition{0, 100}));
  // Under half a point on each axis is no move.
  EXPECT_EQ(clamp_panel_origin(frame, 1054.4, 494.4, 380, 400, 6), std::nullopt);
  EXPECT_EQ(clamp_panel_origin(frame, -0.4, 10, 380, 400, 6), std::nullopt);
  EXPECT_EQ(clamp_panel_origin(frame, -0.5, 10, 380, 400, 6), (LogicalPosition{0, 10}));
}

TEST(PanelUnderStatusItem, CentredUnderTheItemOnItsDisplay) {
  const std::vector<Monitor> one = {mon(0, 0, 1440, 900)};
  const std::vector<Monitor> top_bar = {mon(0, 0, 2880, 1800, 2, 48)};
  const std::vector<Monitor> bottom_bar = {mon(0, 0, 1440, 900, 1, 0, 40)};
  const std::vector<Monitor> side_by_side = {mon(0, 0, 1440, 900), mon(-1920, 0, 1920, 1080)};
  const std::vector<Monitor> stacked = {mon(0, 0, 1440, 900), mon(0, 900, 1440, 900, 1, 30)};
  struct Case {
    const char* name;
    const std::vector<Monitor>& monitors;
    PhysicalRect item;
    Position want;
  } cases[] = {
      {"rect", one, {{1200, 0}, {30, 24}}, LogicalPosition{1025, 24}},
      {"clamped right", one, {{1300, 0}, {30, 24}}, LogicalPosition{1056, 24}},
      {"clamped left", one, {{10, 0}, {0, 0}}, LogicalPosition{4, 0}},
      {"point in a top bar, scale 2", top_bar, {{2400, 10}, {0, 0}}, LogicalPosition{1010, 24}},
      {"point in a bottom bar", bottom_bar, {{700, 880}, {0, 0}}, LogicalPosition{510, 460}},
      {"negative origin", side_by_side, {{-500, 5}, {0, 0}}, LogicalPosition{-690, 5}},
      {"stacked, lower display's bar", stacked, {{100, 905}, {0, 0}}, LogicalPosition{4, 930}},
      {"on no display", one, {{5000, 5000}, {20, 10}}, PhysicalPosition{4670, 5010}},
      {"no display at all", {}, {{100, 0}, {0, 0}}, PhysicalPosition{-240, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(place_under_status_item(c.item, c.monitors, 380, 400, std::nullopt), c.want) << c.name;
  }
  // Half the panel's outer width when it is known.
  EXPECT_EQ(place_under_status_item({{5000, 5000}, {0, 0}}, one, 380, 400, 760u),
            (Position{PhysicalPosition{4620, 5000}}));
  // A display narrower than W + 8 leaves an empty range: the panel keeps to its left.
  const std::vector<Monitor> narrow = {mon(0, 0, 385, 900)};
  EXPECT_EQ(place_under_status_item({{200, 0}, {0, 0}}, narrow, 380, 400, std::nullopt),
            (Position{LogicalPosition{1, 0}}));
}

TEST(SavedPlaces, AcceptedOnSomeDisplayWithTheirMargins) {
  const auto one = displays_points({mon(0, 0, 1440, 900)});
  const auto seam = displays_points({mon(0, 0, 1440, 900), mon(1440, 0, 1440, 900)});
  struct Case {
    double x, y;
    const std::vector<DisplayPoints>& displays;
    bool fits;
  } cases[] = {
      {1410, 100, one, false}, {100, 885, one, false}, {-30, 100, one, true},
      {1399, 300, one, true},  {1500, 300, one, false}, {-41, 100, one, false},
      {1410, 100, seam, true}, {2850, 100, seam, false},
  };
  for (const auto& c : cases) EXPECT_EQ(saved_place_fits(c.x, c.y, c.displays), c.fits) << c.x << "," << c.y;
  EXPECT_FALSE(saved_place_fits(0, 0, {}));

  const auto retina = displays_points({mon(0, 0, 2880, 1800, 2)});
  EXPECT_EQ(pixel_place_to_points(2000, 600, retina), (LogicalPosition{1000, 300}));
  EXPECT_EQ(pixel_place_to_points(6000, 600, retina), std::nullopt);
}

TEST(PanelResize, HeightsWidthsAndMoves) {
  PanelDisplayGeometry g;
  g.found = true;
  g.pos = {100, 100};
  g.frame = {0, 0, 1440, 900};
  g.visible = {0, 25, 1440, 800};
  auto plan = [&](ResizeInput in) { return plan_resize_popover(in); };

  // Neither pinned nor anchored: the height is kept between 120 and visible - 12.
  EXPECT_EQ(plan({.height = 50, .g = g}).size, (LogicalSize{380, 120}));
  EXPECT_EQ(plan({.height = 2000, .g = g}).size, (LogicalSize{380, 788}));
  EXPECT_EQ(plan({.height = 2000}).size, (LogicalSize{380, 900}));
  EXPECT_EQ(plan({.height = 400, .g = g}).move, std::nullopt);

  // Anchored beside a strip whose display is unknown: the 900 limit, then the anchor.
  auto anchored = plan({.height = 2000, .anchor = StripAnchor{100, 950, 36, std::nullopt}});
  EXPECT_EQ(anchored.size, (LogicalSize{380, 900}));
  EXPECT_EQ(anchored.move, (LogicalPosition{100, 42}));

  // Pinned: a bar top 10 points taller moves the panel up by 10 and rewrites "bt".
  auto taller = plan({.height = 400, .bar_top_old = 20, .bar_top_new = 30, .g = g, .saved = true,
                      .pinned = LogicalPosition{100, 90}});
  EXPECT_TRUE(taller.write_bar_top);
  EXPECT_EQ(taller.move, (LogicalPosition{100, 90}));
  auto slight = plan({.height = 400, .bar_top_old = 20, .bar_top_new = 20.4, .g = g, .saved = true,
                      .pinned = LogicalPosition{100, 99.6}});
  EXPECT_FALSE(slight.write_bar_top);
  EXPECT_EQ(slight.move, std::nullopt);
  // On screen and no bar change: not moved, whatever the pinned place says.
  EXPECT_EQ(plan({.height = 400, .g = g, .saved = true, .pinned = LogicalPosition{300, 300}}).move,
            std::nullopt);

  // Near the bottom: 500 points of room below its top shrinks 700 to 500; 300 keeps 700
  // and clamps it up into the frame.
  PanelDisplayGeometry low = g;
  low.pos = {100, 394};
  auto shrunk = plan({.height = 700, .g = low, .saved = true, .pinned = LogicalPosition{100, 394}});
  EXPECT_EQ(shrunk.size, (LogicalSize{380, 500}));
  EXPECT_EQ(shrunk.move, std::nullopt);
  low.pos = {100, 594};
  auto kept = plan({.height = 700, .g = low, .saved = true, .pinned = LogicalPosition{100, 594}});
  EXPECT_EQ(kept.size, (LogicalSize{380, 700}));
  EXPECT_EQ(kept.move, (LogicalPosition{100, 194}));

  // The outer-to-inner offset is added back when the panel moves.
  PanelDisplayGeometry framed = g;
  framed.pos = {1300, 100};
  framed.dx = -2;
  framed.dy = -30;
  EXPECT_EQ(plan({.height = 400, .g = framed}).move, (LogicalPosition{1052, 70}));
}

TEST(PanelDisplay, ChosenByTheBarPointElseTheCurrentDisplay) {
  PanelQueries q;
  q.monitors = {mon(0, 0, 1440, 900), mon(1440, 0, 1440, 900, 1, 25)};
  q.outer = PhysicalPosition{1300, 100};
  q.inner = PhysicalPosition{1300, 130};
  q.current = q.monitors[0];
  auto g = panel_display_geometry(q, 0, 0);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->frame, (PointRect{1440, 0, 1440, 900}));  // its middle lies on the right display
  EXPECT_EQ(g->visible, (PointRect{1440, 25, 1440, 875}));
  EXPECT_EQ(g->dy, -30);
  q.outer = PhysicalPosition{9000, 9000};
  q.inner.reset();
  g = panel_display_geometry(q, 0, 0);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->frame, (PointRect{0, 0, 1440, 900}));
  EXPECT_EQ(g->dx, 0);
  q.current.reset();
  EXPECT_EQ(panel_display_geometry(q, 0, 0), std::nullopt);
}

TEST(PanelWidth, LimitsAndRoomToTheRight) {
  const WidthRoom wide{100, 1, mon(0, 0, 1440, 900)};
  const WidthRoom tight{1140, 1, mon(0, 0, 1440, 900)};  // 300 points from the right edge
  const WidthRoom retina{1000, 2, mon(0, 0, 2880, 1800, 2)};
  EXPECT_EQ(panel_width_for(300, 380, wide), 380);
  EXPECT_EQ(panel_width_for(600, 380, wide), 550);
  EXPECT_EQ(panel_width_for(500, 380, tight), 380);
  EXPECT_EQ(panel_width_for(600, 380, retina), 550);
  EXPECT_EQ(panel_width_for(500, 380, std::nullopt), 500);
  EXPECT_EQ(panel_width_for(kNaN, 380, wide), 380);
  EXPECT_EQ(panel_width_for(INFINITY, 420, wide), 420);
}

TEST(PanelSettle, WaitsForTheDragToEndThenClampsOntoTheDisplay) {
  struct Case {
    std::uint64_t now, mine;
    std::int64_t since, elapsed;
    bool pressed;
    SettleStep want;
  } cases[] = {
      {2, 1, 900, 900, false, SettleStep::stop},    // a newer move took over
      {1, 1, 300, 900, false, SettleStep::wait},    // moved 300 ms ago
      {1, 1, 600, 900, true, SettleStep::wait},     // button still held
      {1, 1, 600, 120000, true, SettleStep::settle},  // held for two minutes
      {1, 1, 500, 900, false, SettleStep::settle},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(settle_step(c.now, c.mine, c.since, c.elapsed, c.pressed), c.want) << c.since << "," << c.elapsed;
  }
  PanelDisplayGeometry g;
  g.frame = {0, 0, 1440, 900};
  g.visible = {0, 25, 1440, 875};
  g.pos = {100, 10};
  // 700 fits with 11 points to spare: clamped into the full frame, over the bar.
  EXPECT_EQ(settle_target(g, 380, 700), std::nullopt);
  // 870 does not: held inside the visible frame.
  EXPECT_EQ(settle_target(g, 380, 870), (LogicalPosition{100, 25}));
  g.pos = {1100, 10};
  g.dy = -30;
  EXPECT_EQ(settle_target(g, 380, 700), (LogicalPosition{1054, -20}));
}

TEST(StripPlaces, DefaultRoomAndBackOnScreen) {
  EXPECT_EQ(strip_default_place(mon(0, 0, 2880, 1800, 2)), (PhysicalPosition{1220, 1560}));
  EXPECT_EQ(strip_default_place(mon(-1920, 0, 1920, 1080)), (PhysicalPosition{850, 960}));
  EXPECT_EQ(strip_default_place(std::nullopt), std::nullopt);

  const std::vector<Monitor> retina = {mon(0, 0, 2880, 1800, 2)};
  auto wide = plan_strip_room({0, 100}, {3000, 72}, std::nullopt, std::nullopt, retina, retina[0]);
  EXPECT_EQ(wide.room, 1440);
  EXPECT_EQ(wide.move, (PhysicalPosition{-120, 100}));

  // A fractional size is measured in whole pixels: 441.6 x 72.4 is 442 x 72.
  auto fits = plan_strip_room({2438, 100}, {10, 10}, PixelSizeF{441.6, 72.4}, std::nullopt, retina, retina[0]);
  EXPECT_EQ(fits.room, std::nullopt);
  EXPECT_EQ(fits.move, std::nullopt);
  auto over = plan_strip_room({0, 0}, {10, 10}, PixelSizeF{441.6, 72.4}, PhysicalPosition{2439, 100}, retina,
                              retina[0]);
  EXPECT_EQ(over.move, (PhysicalPosition{2438, 100}));

  // Both middle points on displays but the bottom-right corner on none: moved.
  const std::vector<Monitor> uneven = {mon(0, 0, 1000, 1000), mon(1000, 0, 1000, 500)};
  EXPECT_TRUE(strip_on_screen(900, 380, 200, 100, uneven));
  EXPECT_FALSE(strip_on_screen(900, 380, 200, 160, uneven));
  EXPECT_EQ(plan_strip_room({900, 380}, {200, 160}, std::nullopt, std::nullopt, uneven, uneven[0]).move,
            (PhysicalPosition{800, 380}));
  // No current display: the first listed; no display: nothing.
  EXPECT_EQ(plan_strip_room({-500, 0}, {200, 72}, std::nullopt, std::nullopt, uneven, std::nullopt).move,
            (PhysicalPosition{0, 0}));
  EXPECT_EQ(plan_strip_room({-500, 0}, {200, 72}, std::nullopt, std::nullopt, {}, std::nullopt).move,
            std::nullopt);
}

TEST(StripResize, HeightAndShift) {
  EXPECT_EQ(strip_height_for(std::nullopt), 36);
  EXPECT_EQ(strip_height_for(20), 36);
  EXPECT_EQ(strip_height_for(90), 90);
  EXPECT_EQ(strip_height_for(kNaN), 36);
  for (std::optional<double> shift : {std::optional<double>(0.5), std::optional<double>(4000),
                                      std::optional<double>(-4000), std::optional<double>(kNaN),
                                      std::optional<double>()}) {
    EXPECT_EQ(strip_shifted_top(500, shift, 2), std::nullopt);
  }
  EXPECT_EQ(strip_shifted_top(500, -24, 2), 452);
  EXPECT_EQ(strip_shifted_top(500, 1.25, 2), 503);  // 2.5 rounds away from zero
}

TEST(HitRects, UsableOnesKeepTheirIndex) {
  std::vector<std::array<double, 4>> rects(70, {1, 2, 3, 4});
  rects[1] = {1, 2, 0, 5};
  rects[2] = {kNaN, 2, 3, 4};
  rects[3] = {1, 2, 3, -1};
  auto kept = usable_hit_rects(rects, kStripHitRectsMax);
  ASSERT_EQ(kept.size(), 64u);
  EXPECT_EQ(kept[0], (HitRect{1, 2, 3, 4}));
  for (int i : {1, 2, 3}) EXPECT_EQ(kept[i], HitRect{});
  EXPECT_EQ(usable_hit_rects(rects, kPanelHitRectsMax).size(), 16u);
}

TEST(HitRounds, StripBandRectanglesAndEdges) {
  // A strip at (200, 100) pixels, scale 2: (100, 50) points, 110 points wide.
  auto at = [](int cx, int cy) {
    return WatchedWindow{PhysicalPosition{cx, cy}, PhysicalPosition{200, 100}, PhysicalSize{220, 144}, 2.0};
  };
  const std::vector<HitRect> rects = {{10, 0, 20, 20}, {20, 0, 20, 20}};
  struct Case {
    const char* name;
    double band;
    WatchedWindow w;
    StripHit want;
  } cases[] = {
      {"no band", 0, at(250, 110), {-1, false}},
      {"on the first only", 30, at(230, 110), {0, false}},
      {"overlap: the later wins", 30, at(250, 110), {1, false}},
      {"band, no rectangle", 30, at(300, 110), {-1, true}},
      {"right edge of a rectangle", 30, at(280, 110), {-1, true}},
      {"bottom edge of the band", 30, at(250, 160), {-1, false}},
      {"right edge of the window", 30, at(420, 110), {-1, false}},
      {"failed query keeps the last state", 30, WatchedWindow{}, {-1, true}},
  };
  for (const auto& c : cases) {
    const StripHit got = strip_hit_round(c.band, c.w, rects, true);
    EXPECT_EQ(got.index, c.want.index) << c.name;
    EXPECT_EQ(got.ignore, c.want.ignore) << c.name;
  }
}

TEST(HitRounds, PanelPassesThroughOnlyInItsVisibleBandOffTheRectangles) {
  const WatchedWindow w{PhysicalPosition{150, 120}, PhysicalPosition{100, 100}, PhysicalSize{380, 400}, 1.0};
  const std::vector<HitRect> rects = {{40, 10, 20, 20}};
  EXPECT_TRUE(panel_pass_through(60, true, w, {}));
  EXPECT_FALSE(panel_pass_through(60, true, w, rects));  // over the character
  EXPECT_FALSE(panel_pass_through(60, false, w, {}));    // hidden
  EXPECT_FALSE(panel_pass_through(0, true, w, {}));      // no band
  EXPECT_FALSE(panel_pass_through(20, true, w, {}));     // below the band
  EXPECT_FALSE(panel_pass_through(60, true, WatchedWindow{}, {}));
}

}  // namespace
}  // namespace bv
