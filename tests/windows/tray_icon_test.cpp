// The gauge picture probed where its geometry puts things: the disc's centre, points
// on the ring at chosen angles clockwise from the top, the tick's line, the corners.
#include "windows/tray_icon.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

namespace bv {
namespace {

using Px = std::array<int, 4>;

// Channels are red, green, blue and alpha, and the colours are not multiplied by the alpha.
constexpr Px kDisc{26, 26, 32, 234};
constexpr Px kTrack{96, 96, 108, 158};
constexpr Px kWhite{255, 255, 255, 255};
constexpr Px kClear{0, 0, 0, 0};

// Rows run from the top, with four bytes a pixel. Nothing checks the bounds, so r and c must stay
// below kGaugeImageSide.
Px pixel(const std::vector<std::uint8_t>& img, int r, int c) {
  const std::size_t i = (static_cast<std::size_t>(r) * kGaugeImageSide + c) * 4;
  return {img[i], img[i + 1], img[i + 2], img[i + 3]};
}

// The pixel whose centre is nearest the middle of the ring at `deg` from the top.
std::pair<int, int> ring_at(double deg) {
  // The picture's middle is at (22, 22) and rows grow downwards, hence the minus before the
  // cosine. At 0 degrees the result is row floor(22 - 18.25) = 3, column 22.
  const double rad = deg * 3.14159265358979 / 180.0;
  const double radius = 18.25;
  return {static_cast<int>(std::floor(22 - radius * std::cos(rad))),
          static_cast<int>(std::floor(22 + radius * std::sin(rad)))};
}

// One step of truncation either way is allowed; anything larger is a wrong colour.
void expect_px(const Px& got, const Px& want, const std::string& where) {
  for (std::size_t i = 0; i < 4; ++i)
    EXPECT_NEAR(got[i], want[i], 1) << where << " channel " << i;
}

// Also builds the see-through colour of an emphasised rest, when given an alpha below 255.
Px opaque(std::array<int, 3> rgb, int alpha = 255) { return {rgb[0], rgb[1], rgb[2], alpha}; }

// The fill is the level's share of the ring, or what is left of it when "used" is set: 30 gives
// 0.3 or 0.7. The colour follows the pace if there is one and the level otherwise, so "used" does
// not change it.
struct FillCase {
  const char* name;
  bool has_level;
  std::uint8_t level;
  std::optional<float> pace;
  bool used;
  bool grey;
  float fill;                   // share of the ring drawn solid
  std::array<int, 3> colour;    // colour of the solid arc (and of an emphasised rest)
  bool emphasis;                // the rest of the ring in the colour at 0.6
};

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Colours are mixed channel by channel and truncated. Pace 0.5 lies halfway from amber (235, 190,
// 45) to red (224, 56, 56): 229.5, 123 and 50.5 become 229, 123 and 50. Level 30 lies 0.4 of the
// way along the same line.
const FillCase kFillCases[] = {
    {"neutral", false, 0, std::nullopt, false, false, 0.0f, {150, 150, 160}, false},
    {"used without a level stays empty", false, 0, std::nullopt, true, false, 0.0f, {150, 150, 160}, false},
    {"level 30 is B 0.4, amber to red", true, 30, std::nullopt, false, false, 0.3f, {230, 136, 49}, false},
    {"level 30 used fills the rest, same colour", true, 30, std::nullopt, true, false, 0.7f, {230, 136, 49}, false},
    {"level 0", true, 0, std::nullopt, false, false, 0.0f, {224, 56, 56}, false},
    {"level 100 is green and full", true, 100, std::nullopt, false, false, 1.0f, {52, 199, 120}, false},
    {"level above 100 draws as 100", true, 250, std::nullopt, false, false, 1.0f, {52, 199, 120}, false},
    {"level 100 used is empty", true, 100, std::nullopt, true, false, 0.0f, {52, 199, 120}, false},
    {"pace -1 is green", true, 50, -1.0f, false, false, 0.5f, {52, 199, 120}, false},
    {"pace -0.125 halfway green to amber", true, 50, -0.125f, false, false, 0.5f, {143, 194, 82}, false},
    {"pace 0 is amber", true, 50, 0.0f, false, false, 0.5f, {235, 190, 45}, false},
    {"pace 0.5 turns emphasis on", true, 20, 0.5f, false, false, 0.2f, {229, 123, 50}, true},
    {"pace 0.6 level 80 emphasised", true, 80, 0.6f, false, false, 0.8f, {228, 109, 51}, true},
    {"pace 1 is red", true, 50, 1.0f, false, false, 0.5f, {224, 56, 56}, true},
    {"pace above 1 clamps to red", true, 50, 3.0f, false, false, 0.5f, {224, 56, 56}, true},
    {"pace not a number is red without emphasis", true, 50, kNaN, false, false, 0.5f, {224, 56, 56}, false},
    {"grey ignores pace and its emphasis", true, 80, 0.6f, false, true, 0.8f, {150, 150, 160}, false},
};

TEST(TrayIcon, RingDiscAndCornersFollowLevelPaceAndFlags) {
  for (const auto& k : kFillCases) {
    // The checks sit in a shared helper, so without this trace a failure would not say which case
    // it belongs to.
    SCOPED_TRACE(k.name);
    const auto img = render_tray_icon(k.has_level, k.level, k.pace, k.used, k.grey, std::nullopt);
    // This must stop the test on a wrong size, because pixel() would then read past the end.
    ASSERT_EQ(img.size(), kGaugeImageBytes);
    // The side is even, so the exact middle is a corner shared by pixels 21 and 22; both are
    // probed.
    expect_px(pixel(img, 22, 22), kDisc, "centre");
    expect_px(pixel(img, 21, 21), kDisc, "centre");
    for (auto [r, c] : {std::pair{0, 0}, {0, 43}, {43, 0}, {43, 43}})
      EXPECT_EQ(pixel(img, r, c), kClear) << "corner " << r << "," << c;
    // The arc spans fill times 360 degrees, so its middle is at fill times 180: 54 degrees for
    // 0.3. The guard keeps the arc at least 18 degrees long, well past the second probe at 5.
    if (k.fill > 0.05f) {
      auto [r, c] = ring_at(k.fill * 180.0);
      expect_px(pixel(img, r, c), opaque(k.colour), "solid arc");
      auto [r1, c1] = ring_at(5.0);
      expect_px(pixel(img, r1, c1), opaque(k.colour), "solid arc start");
    }
    // The rest runs from the arc's end to 360 degrees, with its middle at (fill + 1) times 180:
    // 234 degrees for 0.3. Below 0.95 the arc ends before 342 degrees, which leaves 355 in the
    // rest. The alpha of 153 is 0.6 of 255.
    if (k.fill < 0.95f) {
      auto [r, c] = ring_at((k.fill + 1.0) * 180.0);
      expect_px(pixel(img, r, c), k.emphasis ? opaque(k.colour, 153) : kTrack, "rest of ring");
      auto [r1, c1] = ring_at(355.0);
      expect_px(pixel(img, r1, c1), k.emphasis ? opaque(k.colour, 153) : kTrack, "ring end");
    }
  }
}

TEST(TrayIcon, NeutralPictureIsTheDefaultArguments) {
  const auto neutral = render_tray_icon(false, 0, std::nullopt, false, false, std::nullopt);
  // A level given with has_level false is not drawn.
  EXPECT_EQ(render_tray_icon(false, 80, std::nullopt, false, false, std::nullopt), neutral);
  // One probe in each quarter shows that the track runs all the way round with no solid arc.
  for (double deg : {10.0, 100.0, 190.0, 280.0}) {
    auto [r, c] = ring_at(deg);
    expect_px(pixel(neutral, r, c), kTrack, "track at " + std::to_string(deg));
  }
}

// Points are row and column. The white ones must match exactly, while the others need only stay
// clearly darker, which leaves room for softened edges.
struct TickCase {
  const char* name;
  std::optional<float> mark;
  std::vector<std::pair<int, int>> white;
  std::vector<std::pair<int, int>> not_white;
};

TEST(TrayIcon, TickPointsAtTheMark) {
  // The mark runs clockwise from 0 to 100, so 25 points right and 50 points down. near_centre and
  // beside_top bound the tick's length and width: it starts at the rim but must not reach row 14
  // or column 25.
  const std::pair<int, int> top{5, 22}, top_edge{0, 21}, right{21, 35}, right_low{22, 35},
      bottom{38, 22}, near_centre{14, 22}, beside_top{5, 25};
  const TickCase cases[] = {
      {"no mark, no tick", std::nullopt, {}, {top, right, bottom}},
      {"0 at the top", 0.0f, {top, top_edge, {5, 21}}, {right, bottom, near_centre, beside_top}},
      {"25 points right", 25.0f, {right, right_low, {21, 41}}, {top, bottom, {21, 30}}},
      {"50 points down", 50.0f, {bottom}, {top, right}},
      {"100 back at the top", 100.0f, {top}, {right, bottom}},
      {"150 clamps to the top", 150.0f, {top}, {right, bottom}},
      {"negative clamps to the top", -10.0f, {top}, {right, bottom}},
      {"not a number sits at the top", kNaN, {top}, {right, bottom}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // Drawn without a level, the ring stays grey and nothing but the tick can be bright.
    const auto img = render_tray_icon(false, 0, std::nullopt, false, false, k.mark);
    for (auto [r, c] : k.white) EXPECT_EQ(pixel(img, r, c), kWhite) << r << "," << c;
    // Red alone is enough here: the track has 96 and the disc 26, far below the tick's 255.
    for (auto [r, c] : k.not_white) EXPECT_LT(pixel(img, r, c)[0], 200) << r << "," << c;
  }
}

}  // namespace
}  // namespace bv
