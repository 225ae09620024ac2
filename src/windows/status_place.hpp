// The status item's preferred place in a bar that keeps one per application: chosen
// left of the bar's own items (and clear of a camera housing) unless the user moved the
// item since it was last placed. On the Linux desktop the tray host orders its items
// itself, so the desktop's step does nothing.
#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace bv {

inline constexpr std::string_view kMenuPlaceFile = "menu-place.txt";

// One window of the bar's window list (each value none when the entry lacks it).
struct BarWindow {
  std::optional<double> layer;
  std::optional<double> x;
  std::optional<double> y;
  std::optional<double> width;
};

struct BarScreen {
  double width = 0;
  double camera_width = 0;   // the top-right area a camera housing covers; 0: none
  double camera_height = 0;
};

// Where the place is kept, the screen and the bar's windows; none where unavailable.
struct StatusPlaceSources {
  std::function<std::optional<double>()> read_place;
  std::function<void(double place)> write_place;
  std::optional<BarScreen> screen;
  std::optional<std::vector<BarWindow>> windows;
};

// The sixth item's left edge from the left (or the rightmost), as a distance from the
// screen's right edge plus 2, capped clear of a camera area; 420 without items.
double choose_status_item_place(const std::optional<BarScreen>& screen,
                                const std::optional<std::vector<BarWindow>>& windows);

// Writes the chosen place and menu-place.txt unless the user has moved the item.
void place_status_item(const std::filesystem::path& data_dir, const StatusPlaceSources& sources);

// The desktop's step: tray hosts order their items, so nothing is written.
void load_status_item_place(const std::filesystem::path& data_dir);

}  // namespace bv
