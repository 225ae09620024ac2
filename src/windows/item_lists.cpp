// The two item lists: comparison with the stored list, the status item's pieces and
// pictures, and the "strip-items" event.
#include "windows/item_lists.hpp"

#include <utility>

#include "windows/tray_icon.hpp"
#include "windows/window_values.hpp"

namespace bv {
namespace {

// Turns a list of items into the status item's tooltip, pictures and drawing pieces, and hands the
// strip's list on in serialized form. Pieces name their pictures by item and gauge index, so the
// two must be filled in step. Each setter stops when its stored list equals the new one, and
// otherwise stores the new list after passing it on.
constexpr std::string_view kThinSpace = "\xE2\x80\x89";  // U+2009

// One gauge without a text is enough to send the whole item to the title layout.
bool gauge_layout(const TrayItem& item) {
  if (!item.name || item.gauges.empty()) return false;
  for (const auto& g : item.gauges)
    if (!g.text) return false;
  return true;
}

// An item without gauges still gives one picture, drawn from its own level, so the title layout
// has a picture 0 to name.
std::vector<GaugeImage> item_pictures(const TrayItem& item) {
  std::vector<GaugeImage> out;
  if (item.gauges.empty()) {
    out.push_back({render_tray_icon(item.level.has_value(), item.level.value_or(0), item.pace,
                                    item.used, item.grey, std::nullopt),
                   ""});
    return out;
  }
  for (const auto& g : item.gauges) {
    out.push_back({render_tray_icon(true, g.level, g.pace, item.used, item.grey, g.mark), g.letter});
  }
  return out;
}

}  // namespace

StatusItemContent status_item_content(const std::vector<TrayItem>& items) {
  StatusItemContent c;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const TrayItem& item = items[i];
    if (i > 0) c.tooltip += '\n';
    c.tooltip += item.tip.value_or(item.title);
    // Must come before the pieces: the title layout counts its pictures through pictures.back().
    c.pictures.push_back(item_pictures(item));
    auto text = [&](std::string t) { c.pieces.emplace_back(TitleText{std::move(t)}); };
    if (i > 0) {
      text("  ");
      c.pieces.emplace_back(TitleSeparator{});
      text("  ");
    }
    // Name "A" with gauge texts "5" and "7" gives "A ", picture 0, thin space and "5", " ",
    // picture 1, thin space and "7".
    if (gauge_layout(item)) {
      text(*item.name + " ");
      for (std::size_t g = 0; g < item.gauges.size(); ++g) {
        if (g > 0) text(" ");
        c.pieces.emplace_back(TitlePicture{i, g});
        text(std::string(kThinSpace) + *item.gauges[g].text);
      }
      if (item.tail && !item.tail->empty()) text(" " + *item.tail);
    } else {
      for (std::size_t j = 0; j < c.pictures.back().size(); ++j) {
        if (j > 0) text(std::string(kThinSpace));
        c.pieces.emplace_back(TitlePicture{i, j});
      }
      text(" " + item.title);
    }
  }
  // The lead comes from the first item alone; an empty list leaves it unset.
  if (!items.empty()) c.lead = items.front().lead;
  return c;
}

void redraw_status_item(const AppHandle& app, StatusItem& item, const std::vector<TrayItem>& items) {
  (void)item.set_title("");
  StatusItemContent content = status_item_content(items);
  (void)item.set_tooltip(std::move(content.tooltip));
  // The item is found again on the main thread: the drawing holds no reference to it.
  auto draw = [app, id = item.id(), content = std::move(content)] {
    // A posted drawing may run after the item has gone, and then draws nothing.
    if (StatusItemPtr found = app.status_item(id)) {
      (void)draw_status_item_image(found.get(), content.pieces, content.pictures, content.lead);
    }
  };
  if (app.is_main_thread()) {
    draw();
  } else {
    (void)app.post_main(std::move(draw));
  }
}

void set_tray_items(const AppHandle& app, std::vector<TrayItem> items) {
  if (status_item_list.equals(items)) return;
  if (StatusItemPtr item = app.status_item(kMainStatusItemId)) redraw_status_item(app, *item, items);
  status_item_list.replace(std::move(items));
}

void set_strip_items(const AppHandle& app, std::vector<TrayItem> items) {
  if (strip_item_list.equals(items)) return;
  app.emit_raw("strip-items", serialize_tray_item(items));
  strip_item_list.replace(std::move(items));
}

std::string strip_items_json() { return serialize_tray_item(strip_item_list.copy()); }

}  // namespace bv
