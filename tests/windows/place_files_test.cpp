// The saved places of the panel and the strip: written forms, which files pin the
// panel, the "bt" rewrite, and which saved places the displays accept.
#include "windows/place_files.hpp"

#include <gtest/gtest.h>

#include "core/files.hpp"
#include "tests/support/temp_dir.hpp"
#include "windows/window_values.hpp"

namespace bv {
namespace {

// The frame is in pixels and the scale turns it into points, so 2880 by 1800 at scale 2 is a
// display of 1440 by 900 points. The work area equals the frame, so no case in these tests depends
// on a menu bar or dock.
Monitor mon(int x, int y, unsigned w, unsigned h, double scale = 1) {
  Monitor m;
  m.frame = {{x, y}, {w, h}};
  m.work_area = m.frame;
  m.scale_factor = scale;
  return m;
}

// The window values, the bar top among them, outlive a single test, so they are reset on both
// sides of each one. Without that, the known bar top of 10 set further down could shift the
// origins that another test expects.
class PlaceFiles : public ::testing::Test {
 protected:
  void SetUp() override { reset_window_values(); }
  void TearDown() override { reset_window_values(); }
  // ASSERT_TRUE returns from this helper alone: after a failed write the test is marked as failed
  // but still runs on.
  void put(std::string_view file, std::string_view text) { ASSERT_TRUE(write_file_atomic(dir.path() / file, text)); }
  std::string got(std::string_view file) { return read_file_or(dir.path() / file, "<none>"); }
  testing::TempDir dir{"bv-places"};
};

TEST_F(PlaceFiles, WrittenFormsKeepTheirOrderAndFloatForm) {
  EXPECT_EQ(place_json(500.5, 1.5), R"({"lx":500.5,"ly":1.5})");
  EXPECT_EQ(place_json(500, -3), R"({"lx":500.0,"ly":-3.0})");
  // JSON has no form for NaN, so the coordinate becomes null and the text stays parseable.
  EXPECT_EQ(place_json(std::nan(""), 2), R"({"lx":null,"ly":2.0})");
  // The bar top is the first argument and the first key; lx and ly follow.
  EXPECT_EQ(settled_place_json(24, 1054, 124.5), R"({"bt":24.0,"lx":1054.0,"ly":124.5})");
  EXPECT_TRUE(write_place_file(dir.path(), kStripPositionFile, place_json(1, 2)));
  EXPECT_EQ(got(kStripPositionFile), R"({"lx":1.0,"ly":2.0})");
  // An empty folder path is refused with false.
  EXPECT_FALSE(write_place_file({}, kStripPositionFile, place_json(1, 2)));
}

TEST_F(PlaceFiles, WhichSavedPlacesPinThePanel) {
  // A place pins the panel only when both coordinates of one pair are numbers: lx with ly, or x
  // with y. Half a pair, a mix of the two pairs, numbers in quotes, an array and broken or empty
  // text all fail.
  const std::pair<const char*, bool> cases[] = {
      {R"({"x":10,"y":20})", true},      {R"({"lx":10.5,"ly":-2})", true},
      {R"({"lx":10})", false},           {R"({"lx":"10","ly":"20"})", false},
      {R"({"lx":10,"y":20})", false},    {"[10,20]", false},
      {"{", false},                      {"", false},
  };
  for (const auto& [text, pins] : cases) EXPECT_EQ(place_text_pins_panel(text), pins) << text;
  // This has to run before the first put, while the folder still holds no file.
  EXPECT_FALSE(saved_place_pins_panel(dir.path()));
  put(kPanelPositionFile, R"({"x":10,"y":20})");
  EXPECT_TRUE(saved_place_pins_panel(dir.path()));
  EXPECT_FALSE(saved_place_pins_panel({}));
}

TEST_F(PlaceFiles, BarTopRewriteKeepsTheRestAndLeavesBadFilesAlone) {
  // The rewrite touches "bt" alone: an existing key keeps its position, a new one goes to the end,
  // and the other numbers keep their spelling, so 10 does not turn into 10.0. Text that is not an
  // object comes back byte for byte.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"lx":10,"ly":20.0})", R"({"lx":10,"ly":20.0,"bt":24.0})"},
      {R"({"bt":1.5,"ly":2,"lx":1})", R"({"bt":24.0,"ly":2,"lx":1})"},
      {"[1,2]", "[1,2]"},
      {"{oops", "{oops"},
  };
  for (const auto& [before, after] : cases) {
    put(kPanelPositionFile, before);
    update_panel_bar_top(dir.path(), 24);
    EXPECT_EQ(got(kPanelPositionFile), after) << before;
  }
  // With no saved place there is nothing to update, and the rewrite must not create a file holding
  // only "bt".
  std::filesystem::remove(dir.path() / kPanelPositionFile);
  update_panel_bar_top(dir.path(), 24);
  EXPECT_EQ(got(kPanelPositionFile), "<none>");
}

TEST_F(PlaceFiles, PanelPlaceIsUsedOnlyWhereADisplayAcceptsIt) {
  const std::vector<Monitor> one = {mon(0, 0, 1440, 900)};
  const std::vector<Monitor> retina = {mon(0, 0, 2880, 1800, 2)};
  // The displays are held by reference. The {} entry binds a temporary, which lives as long as the
  // array only because the struct is an aggregate initialised with braces; a constructor would
  // leave it dangling.
  struct Case {
    const char* text;
    const std::vector<Monitor>& monitors;
    // At 1410 only 30 of the 1440 points remain to the right, too few to accept. The x and y pair
    // is in pixels and is divided by the scale, 2000 to 1000. With no displays listed, the place
    // is taken unchecked.
    std::optional<LogicalPosition> want;
  } cases[] = {
      {R"({"lx":-30,"ly":100})", one, LogicalPosition{-30, 100}},
      {R"({"lx":1410,"ly":100})", one, std::nullopt},
      {R"({"lx":100,"ly":885})", one, std::nullopt},
      {R"({"lx":5000,"ly":5000})", {}, LogicalPosition{5000, 5000}},
      {R"({"x":2000,"y":600})", retina, LogicalPosition{1000, 300}},
      {R"({"x":9000,"y":600})", retina, std::nullopt},
      {R"({"lx":"1","ly":"2"})", one, std::nullopt},
      {"[]", one, std::nullopt},
  };
  for (const auto& c : cases) {
    put(kPanelPositionFile, c.text);
    EXPECT_EQ(read_panel_position(dir.path(), c.monitors), c.want) << c.text;
  }
}

TEST_F(PlaceFiles, PanelOriginTakesTheFilesBarTopUntilThePageReportsIt) {
  const std::vector<Monitor> one = {mon(0, 0, 1440, 900)};
  // The origin lies above the saved place by the bar top: 200 - 24 = 176. A negative or quoted
  // "bt" counts as zero and leaves 200.
  const std::pair<const char*, double> cases[] = {
      {R"({"bt":24,"lx":100,"ly":200})", 176},
      {R"({"bt":-0.0,"lx":100,"ly":200})", 200},
      {R"({"bt":-1,"lx":100,"ly":200})", 200},
      {R"({"bt":"24","lx":100,"ly":200})", 200},
  };
  for (const auto& [text, y] : cases) {
    reset_window_values();
    put(kPanelPositionFile, text);
    EXPECT_EQ(saved_panel_origin(dir.path(), one), (LogicalPosition{100, y})) << text;
  }
  reset_window_values();
  // Once the bar top is known, it wins over the 24 in the file: 200 - 10 = 190.
  bar_top = 10;
  bar_top_known = true;
  put(kPanelPositionFile, R"({"bt":24,"lx":100,"ly":200})");
  EXPECT_EQ(saved_panel_origin(dir.path(), one), (LogicalPosition{100, 190}));
}

TEST_F(PlaceFiles, StripPlaceNeedsADisplayThatAcceptsIt) {
  const std::vector<Monitor> one = {mon(0, 0, 1440, 900)};
  const std::vector<Monitor> retina = {mon(0, 0, 2880, 1800, 2)};
  put(kStripPositionFile, R"({"lx":1500,"ly":300})");
  EXPECT_EQ(read_strip_place(dir.path(), one), std::nullopt);
  // 1399 leaves 41 points of the display to the right, just enough to be accepted.
  put(kStripPositionFile, R"({"lx":1399,"ly":300})");
  EXPECT_EQ(read_strip_place(dir.path(), one), (LogicalPosition{1399, 300}));
  // Unlike the panel, the strip gets no place when no display is listed.
  EXPECT_EQ(read_strip_place(dir.path(), {}), std::nullopt);
  put(kStripPositionFile, R"({"x":2000,"y":600})");
  EXPECT_EQ(read_strip_place(dir.path(), retina), (LogicalPosition{1000, 300}));
  // One bad value spoils the whole lx and ly pair, so the reader falls back to the pixel pair and
  // halves it.
  put(kStripPositionFile, R"({"lx":1,"ly":"2","x":2000,"y":600})");
  EXPECT_EQ(read_strip_place(dir.path(), retina), (LogicalPosition{1000, 300}));
}

}  // namespace
}  // namespace bv
