// The composed status-item image: pictures at 19 points beside the text runs, the
// lead first, letters over pictures, missing pictures skipped, and the result set on
// a status item.
#include "windows/tray_image.hpp"

#include <gtest/gtest.h>

#include "shell/memory/memory_shell.hpp"

namespace bv {
namespace {

// With no letter given, the picture holds no label-coloured pixels, which the colour tests below
// rely on to tell pictures from text.
GaugeImage full_green(std::string letter = "") {
  return {render_tray_icon(true, 100, std::nullopt, false, false, std::nullopt), std::move(letter)};
}

// Points at the four RGBA bytes of one pixel in row-major order: in an icon 10 wide, (3, 2) starts
// at byte (2 * 10 + 3) * 4 = 92. The cast widens the product before it can wrap at 32 bits. The
// pointer reaches into the icon, so the icon must outlive it, and x and y must lie inside it.
const std::uint8_t* at(const StatusIcon& icon, std::uint32_t x, std::uint32_t y) {
  return &icon.rgba[(static_cast<std::size_t>(y) * icon.width + x) * 4];
}

// Columns holding a pixel that passes the test.
std::vector<std::uint32_t> columns_where(const StatusIcon& icon,
                                         bool (*test)(const std::uint8_t*)) {
  std::vector<std::uint32_t> cols;
  for (std::uint32_t x = 0; x < icon.width; ++x)
    for (std::uint32_t y = 0; y < icon.height; ++y)
      if (test(at(icon, x, y))) {
        // One hit is enough, so the break keeps a column from being listed twice. Columns come out
        // ascending, which lets callers take front() and back() as the leftmost and rightmost.
        cols.push_back(x);
        break;
      }
  return cols;
}

// The thresholds leave room for blended edges. Red below 110 here and above 200 in is_label means
// that no pixel can count as both.
bool is_green(const std::uint8_t* p) {
  return p[3] > 200 && p[1] > 150 && p[0] < 110 && p[2] < 170;
}
bool is_label(const std::uint8_t* p) {
  return p[3] > 150 && p[0] > 200 && p[1] > 200 && p[2] > 200;
}

// A failed composition is reported without ending the test, and an empty icon is returned so that
// the error is never dereferenced. Each icon composed here also passes the validity check.
StatusIcon compose(const std::vector<TitleSegment>& segments,
                   const std::vector<std::vector<GaugeImage>>& pictures,
                   std::optional<std::string> lead = std::nullopt, StatusImageStyle style = {}) {
  auto icon = compose_status_item_image(segments, pictures, lead, style);
  EXPECT_TRUE(icon) << icon.error();
  if (!icon) return {};
  EXPECT_TRUE(icon_is_valid(*icon));
  return *icon;
}

TEST(TrayImage, PictureIsNineteenPointsAtTheScale) {
  for (double scale : {1.0, 2.0}) {
    SCOPED_TRACE(scale);
    StatusImageStyle style;
    style.scale = scale;
    // The first index picks the inner list and the second the picture in it.
    const StatusIcon icon = compose({TitlePicture{0, 0}}, {{full_green()}}, std::nullopt, style);
    const auto green = columns_where(icon, is_green);
    ASSERT_FALSE(green.empty());
    const double span = green.back() - green.front() + 1;
    // Gives about 17.7 pixels at scale 1 and 35.4 at scale 2; the 2 pixels of slack cover edge
    // pixels too faint to count as green.
    EXPECT_NEAR(span, 19 * scale * 41.0 / 44.0, 2.0);  // the ring spans 41 of 44 pixels
    EXPECT_NEAR(icon.width, 19 * scale, 1.0);
    EXPECT_GE(icon.height, static_cast<std::uint32_t>(19 * scale));
    // The dark disc in the middle of the ring.
    std::uint32_t mid_x = (green.front() + green.back()) / 2, top = icon.height, bottom = 0;
    // The ring crosses the middle column above and below the disc, so the midpoint of its
    // outermost green rows lands inside the disc. Starting top at the height and bottom at 0 lets
    // the first hit set both.
    for (std::uint32_t y = 0; y < icon.height; ++y)
      if (is_green(at(icon, mid_x, y))) top = std::min(top, y), bottom = std::max(bottom, y);
    const std::uint8_t* centre = at(icon, mid_x, (top + bottom) / 2);
    EXPECT_NEAR(centre[0], 26, 3);
    EXPECT_NEAR(centre[2], 32, 3);
    EXPECT_NEAR(centre[3], 234, 3);
  }
}

TEST(TrayImage, LeadTextAndPicturesInOrder) {
  const StatusIcon icon =
      compose({TitleText{"ab"}, TitlePicture{0, 0}, TitleText{" x"}}, {{full_green()}}, "L");
  const auto green = columns_where(icon, is_green);
  const auto label = columns_where(icon, is_label);
  ASSERT_FALSE(green.empty());
  ASSERT_FALSE(label.empty());
  // This alone cannot tell the lead from "ab"; the width comparison below shows that the lead
  // takes up room.
  EXPECT_LT(label.front(), green.front());  // lead and "ab" before the picture
  EXPECT_GT(label.back(), green.back());    // " x" after it

  // The same segments without the lead, so the difference in width can come from nothing else.
  const StatusIcon no_lead = compose({TitleText{"ab"}, TitlePicture{0, 0}, TitleText{" x"}},
                                     {{full_green()}});
  EXPECT_GT(icon.width, no_lead.width);
  const StatusIcon divided = compose({TitleText{"a"}, TitleSeparator{}, TitleText{"b"}}, {});
  const StatusIcon plain = compose({TitleText{"a"}, TitleText{"b"}}, {});
  EXPECT_GT(divided.width, plain.width);
}

TEST(TrayImage, LetterIsDrawnWhiteOverThePicture) {
  auto white_in_middle = [](const StatusIcon& icon) {
    int count = 0;
    const auto green = columns_where(icon, is_green);
    // Ten columns are cut from each side to keep to the inside of the ring. The green must span
    // more than twenty columns, or the loop has nothing to count.
    const std::uint32_t lo = green.front() + 10, hi = green.back() - 10;
    for (std::uint32_t x = lo; x <= hi; ++x)
      for (std::uint32_t y = 0; y < icon.height; ++y) count += is_label(at(icon, x, y));
    return count;
  };
  // The control case: without a letter the picture gives no label pixels, so those counted next
  // belong to the "W".
  EXPECT_EQ(white_in_middle(compose({TitlePicture{0, 0}}, {{full_green()}})), 0);
  EXPECT_GT(white_in_middle(compose({TitlePicture{0, 0}}, {{full_green("W")}})), 10);
}

TEST(TrayImage, MissingPicturesAreSkippedAndEmptyTitleIsOneClearPixel) {
  // Ten bytes cannot be whole RGBA pixels, as ten is not a multiple of four.
  GaugeImage broken{std::vector<std::uint8_t>(10, 255), ""};
  // Three ways for a picture to be missing: no such list (3), no such picture in list 0 (5), and a
  // picture whose bytes are unusable.
  const StatusIcon skipped =
      compose({TitleText{"a"}, TitlePicture{3, 0}, TitlePicture{0, 5}, TitlePicture{1, 0}},
              {{full_green()}, {broken}});
  // Comparing whole icons shows that a skipped picture leaves no gap either.
  EXPECT_EQ(skipped, compose({TitleText{"a"}}, {}));

  const StatusIcon empty = compose({}, {});
  EXPECT_EQ(empty, (StatusIcon{1, 1, {0, 0, 0, 0}}));
}

TEST(TrayImage, DrawSetsTheImageOnTheStatusItem) {
  MemoryShell shell;
  auto neutral = render_tray_icon(false, 0, std::nullopt, false, false, std::nullopt);
  // The item starts with a different picture, so the icon found at the end must have been put
  // there by the draw call.
  auto item = shell.app().status_items().create(
      StatusItemSpec{"main", StatusIcon{44, 44, neutral}, "Brimvane Zorovoz", "", {}});
  ASSERT_TRUE(item) << item.error();

  const std::vector<TitleSegment> segments{TitlePicture{0, 0}, TitleText{" Claude 42%"}};
  const std::vector<std::vector<GaugeImage>> pictures{{full_green("W")}};
  ASSERT_TRUE(draw_status_item_image(item->get(), segments, pictures, std::nullopt));
  // Matches the plain composition in its default style.
  EXPECT_EQ(shell.status_item("main")->icon, compose(segments, pictures));

  // Having no item to draw on counts as success, not as an error.
  EXPECT_TRUE(draw_status_item_image(nullptr, segments, pictures, std::nullopt));
}

}  // namespace
}  // namespace bv
