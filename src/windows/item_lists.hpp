// The status-item and strip-item lists the panel page sends: an unchanged list costs one
// comparison; a changed one redraws the status item or goes to the strip page.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "shell/app.hpp"
#include "windows/tray_image.hpp"
#include "windows/tray_item.hpp"

namespace bv {

inline constexpr std::string_view kMainStatusItemId = "main";

// What the status item's image is made of for a list: its pieces in drawing order,
// every item's pictures, the lead and the tooltip.
struct StatusItemContent {
  std::vector<TitleSegment> pieces;
  std::vector<std::vector<GaugeImage>> pictures;
  std::optional<std::string> lead;
  std::string tooltip;
};
StatusItemContent status_item_content(const std::vector<TrayItem>& items);

// Clears the title, sets the tooltip and draws the image on the main thread (at once
// when called there); the shell's errors are dropped.
void redraw_status_item(const AppHandle& app, StatusItem& item, const std::vector<TrayItem>& items);

void set_tray_items(const AppHandle& app, std::vector<TrayItem> items);
void set_strip_items(const AppHandle& app, std::vector<TrayItem> items);
// The strip list in its written form.
std::string strip_items_json();

}  // namespace bv
