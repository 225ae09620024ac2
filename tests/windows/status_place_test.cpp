// The status item's preferred place: chosen from the bar's windows and the screen, and
// written with its note unless the user has moved the item since.
#include <gtest/gtest.h>

#include "core/files.hpp"
#include "tests/support/temp_dir.hpp"
#include "windows/status_place.hpp"

namespace bv {
namespace {

// The defaults describe a window that counts as a bar item, so a case spells out only what
// disqualifies it. The argument order differs from the field order, where the layer comes first.
BarWindow bar_item(double x, double y = 0, double width = 30, double layer = 25) { return {layer, x, y, width}; }

TEST(StatusPlace, TheSixthItemFromTheLeftCappedClearOfTheCamera) {
  struct Case {
    const char* what;
    std::optional<BarScreen> screen;
    // An absent list and an empty one are separate inputs, though both lead to the default of 420.
    std::optional<std::vector<BarWindow>> windows;
    double place;
  };
  const BarScreen plain{1512, 0, 0};
  const BarScreen camera{1512, 400, 32};
  // Deliberately out of order: sorted, the sixth from the left is 1300, which gives 1512 - 1300 +
  // 2 = 214.
  const std::vector<BarWindow> seven{bar_item(1300), bar_item(900), bar_item(1000), bar_item(1100),
                                     bar_item(1200), bar_item(950), bar_item(1400)};
  // Places count from the right edge: an item at 1000 gives 514, which the camera screen caps at
  // 270. In the rejected list each window fails one check; 1512 is already off screen because it
  // equals the width. The last case comes to 513.5 and rounds up to 514.
  const Case cases[] = {
      {"sixth of seven, sorted", plain, seven, 1512 - 1300 + 2},
      {"fewer than six: the rightmost", plain, std::vector{bar_item(800), bar_item(1000)}, 514},
      {"camera caps it", camera, std::vector{bar_item(1000)}, 270},
      {"not in the bar (y 5), wrong layer, too wide, off screen",
       plain, std::vector{bar_item(1000, 5), bar_item(1000, 0, 30, 24), bar_item(1000, 0, 400),
                          bar_item(1512), bar_item(-1), bar_item(1000, 0, 0)},
       420},
      {"no items", plain, std::vector<BarWindow>{}, 420},
      {"no window list", plain, std::nullopt, 420},
      {"no screen", std::nullopt, seven, 420},
      {"half away from zero", plain, std::vector{bar_item(1000.5)}, 514},
  };
  for (const Case& c : cases) EXPECT_EQ(choose_status_item_place(c.screen, c.windows), c.place) << c.what;
}

TEST(StatusPlace, WrittenWithItsNoteUnlessTheUserMovedTheItem) {
  // An empty "written" means that neither the place nor the note may change. A current place is
  // replaced only if the note holds a number close to it: 420.5 against 420 passes, 612 does not.
  struct Case {
    const char* what;
    std::optional<double> current;
    std::optional<std::string> note;
    std::optional<double> written;
  };
  const Case cases[] = {
      {"first start", std::nullopt, std::nullopt, 514},
      {"the user dragged it", 612, "420", std::nullopt},
      {"within a point of the note", 420.5, "420", 514},
      {"a current place and no note", 420, std::nullopt, std::nullopt},
      {"a note that is no number", 420, "left", std::nullopt},
  };
  for (const Case& c : cases) {
    // Each case gets a new folder, and "data" is made only when there is a note, so the first
    // start also proves that the call creates it.
    testing::TempDir dir("bv-status-place");
    const auto data = dir.path() / "data";
    if (c.note) {
      ASSERT_TRUE(ensure_dir(data));
      // The newline checks that the number is still read when the note ends in one.
      ASSERT_TRUE(write_file_atomic(data / kMenuPlaceFile, *c.note + "\n"));
    }
    std::optional<double> written;
    StatusPlaceSources sources;
    sources.read_place = [&] { return c.current; };
    sources.write_place = [&](double place) { written = place; };
    sources.screen = BarScreen{1512, 0, 0};
    sources.windows = std::vector{bar_item(1000)};
    place_status_item(data, sources);
    EXPECT_EQ(written, c.written) << c.what;
    const auto note = read_file(data / kMenuPlaceFile);
    if (c.written) {
      // The new note has no newline, and a missing one compares as empty text and fails here.
      EXPECT_EQ(note.value_or(""), "514") << c.what;
    } else {
      // An untouched note must keep its newline too, and none may appear where there was none.
      EXPECT_EQ(note ? std::optional<std::string>(*note) : std::nullopt,
                c.note ? std::optional<std::string>(*c.note + "\n") : std::nullopt)
          << c.what;
    }
  }
}

}  // namespace
}  // namespace bv
