// Reading and writing the saved places of the panel and the strip.
#include "windows/place_files.hpp"

#include <cmath>

#include "core/files.hpp"
#include "core/json.hpp"
#include "windows/window_values.hpp"

namespace bv {
namespace {

// Stores the places of the panel and the strip as small JSON objects and reads them back as points
// on the present displays. A file gives either lx and ly in points, or x and y in pixels that are
// converted through the displays; the points win when both are there. The panel's stored y
// includes bar_top, which saved_panel_origin subtracts, while the strip's place is returned as
// stored. A missing file, or one that holds no JSON object, counts as no place.
std::optional<Json> read_place(const std::filesystem::path& data_dir, std::string_view file) {
  if (data_dir.empty()) return std::nullopt;  // never a file in the working folder
  auto text = read_file(data_dir / file);
  if (!text) return std::nullopt;
  auto doc = parse_json(*text);
  if (!doc || !doc->is_object()) return std::nullopt;
  return doc;
}

// Both keys must hold numbers. A coordinate that was not finite was written as null, so it is
// turned down here.
std::optional<std::pair<double, double>> numbers(const Json& doc, const char* a, const char* b) {
  auto ia = doc.find(a);
  auto ib = doc.find(b);
  if (ia == doc.end() || ib == doc.end() || !ia->is_number() || !ib->is_number()) return std::nullopt;
  return std::pair{ia->get<double>(), ib->get<double>()};
}

// The place's numbers in points: lx, ly as they are, or x, y converted on their display.
std::optional<LogicalPosition> candidate(const Json& doc, const std::vector<DisplayPoints>& displays) {
  if (auto l = numbers(doc, "lx", "ly")) return LogicalPosition{l->first, l->second};
  if (auto p = numbers(doc, "x", "y")) return pixel_place_to_points(p->first, p->second, displays);
  return std::nullopt;
}

// nlohmann's float form: shortest round trip, ".0" on whole values, null when not finite.
std::string float_text(double v) { return Json(v).dump(); }

}  // namespace

// Looks only at the form of the text; whether the place still fits a display is not asked.
bool place_text_pins_panel(std::string_view json_text) {
  auto place = parse_json(json_text);
  if (!place || !place->is_object()) return false;
  return numbers(*place, "lx", "ly") || numbers(*place, "x", "y");
}

bool saved_place_pins_panel(const std::filesystem::path& data_dir) {
  if (data_dir.empty()) return false;
  auto text = read_file(data_dir / kPanelPositionFile);
  return text && place_text_pins_panel(*text);
}

std::string place_json(double lx, double ly) {
  return "{\"lx\":" + float_text(lx) + ",\"ly\":" + float_text(ly) + "}";
}

std::string settled_place_json(double bt, double lx, double ly) {
  return "{\"bt\":" + float_text(bt) + ",\"lx\":" + float_text(lx) + ",\"ly\":" + float_text(ly) + "}";
}

bool write_place_file(const std::filesystem::path& data_dir, std::string_view file, std::string_view json) {
  if (data_dir.empty() || !ensure_dir(data_dir)) return false;
  return write_file_atomic(data_dir / file, json).has_value();
}

void update_panel_bar_top(const std::filesystem::path& data_dir, double bt) {
  if (data_dir.empty()) return;
  auto text = read_file(data_dir / kPanelPositionFile);
  if (!text) return;
  // Ordered parsing keeps the other keys and their order when the file is rewritten. A missing
  // file is not created, so this cannot pin a panel.
  auto doc = parse_ordered_json(*text);
  if (!doc || !doc->is_object()) return;
  (*doc)["bt"] = std::isfinite(bt) ? OrderedJson(bt) : OrderedJson(nullptr);
  (void)write_file_atomic(data_dir / kPanelPositionFile, json_compact(*doc));
}

std::optional<LogicalPosition> read_panel_position(const std::filesystem::path& data_dir,
                                                   const std::vector<Monitor>& monitors) {
  auto doc = read_place(data_dir, kPanelPositionFile);
  if (!doc) return std::nullopt;
  const auto displays = displays_points(monitors);
  auto place = candidate(*doc, displays);
  if (!place) return std::nullopt;
  // An empty display list gives nothing to test against, so the place is accepted rather than
  // lost; read_strip_place applies the test even then.
  if (displays.empty() || saved_place_fits(place->x, place->y, displays)) return place;
  return std::nullopt;
}

std::optional<LogicalPosition> saved_panel_origin(const std::filesystem::path& data_dir,
                                                  const std::vector<Monitor>& monitors) {
  auto place = read_panel_position(data_dir, monitors);
  if (!place) return std::nullopt;
  // Until resize_popover has received a value from the page, the file's bt is loaded into the
  // shared bar_top, so this read also changes state.
  if (!bar_top_known.load(std::memory_order_relaxed)) {
    if (auto doc = read_place(data_dir, kPanelPositionFile)) {
      auto bt = doc->find("bt");
      if (bt != doc->end() && bt->is_number()) {
        const double v = bt->get<double>();
        // A negative or non-finite bt is ignored and bar_top keeps its value.
        if (std::isfinite(v) && !(v < 0)) bar_top.store(v, std::memory_order_relaxed);
      }
    }
  }
  // Undoes the offset added on saving: ly 60 with bar_top 10 puts the window at y 50.
  return LogicalPosition{place->x, place->y - bar_top.load(std::memory_order_relaxed)};
}

std::optional<LogicalPosition> read_strip_place(const std::filesystem::path& data_dir,
                                                const std::vector<Monitor>& monitors) {
  auto doc = read_place(data_dir, kStripPositionFile);
  if (!doc) return std::nullopt;
  const auto displays = displays_points(monitors);
  auto place = candidate(*doc, displays);
  if (place && saved_place_fits(place->x, place->y, displays)) return place;
  return std::nullopt;
}

}  // namespace bv
