// The saved places of the panel (panel-position.json) and the strip
// (strip-position.json): how they are read, which of them are used on the displays
// there are, and their exact written forms. A bad file reads as no saved place.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/geometry.hpp"
#include "windows/placement.hpp"

namespace bv {

inline constexpr std::string_view kPanelPositionFile = "panel-position.json";
inline constexpr std::string_view kStripPositionFile = "strip-position.json";

// Whether a saved panel place pins the panel: numbers under lx and ly, or else under
// x and y. False for a missing or unreadable file, invalid JSON, a non-object, or
// values that are not JSON numbers (numbers written as strings included).
bool place_text_pins_panel(std::string_view json_text);
bool saved_place_pins_panel(const std::filesystem::path& data_dir);

// {"lx":…,"ly":…}: both as floating-point numbers (a whole value keeps ".0"), a value
// that is not finite as null.
std::string place_json(double lx, double ly);
// {"bt":…,"lx":…,"ly":…}, the same number form.
std::string settled_place_json(double bt, double lx, double ly);
// Writes the text whole; false when the folder is unknown or the write failed.
bool write_place_file(const std::filesystem::path& data_dir, std::string_view file, std::string_view json);

// Sets "bt" of the saved panel place, keeping its other members, their order and number
// forms; a missing or unreadable file, invalid JSON or a non-object is left alone.
void update_panel_bar_top(const std::filesystem::path& data_dir, double bt);

// The saved panel place (lx, ly, or the older pixel x, y) in points, when some display
// accepts it; with no display listed any place is accepted.
std::optional<LogicalPosition> read_panel_position(const std::filesystem::path& data_dir,
                                                   const std::vector<Monitor>& monitors);
// The panel's top-left for its saved place: the saved place with bar_top taken off its
// y. While the page has not reported bar_top, it is first taken from the file's "bt".
std::optional<LogicalPosition> saved_panel_origin(const std::filesystem::path& data_dir,
                                                  const std::vector<Monitor>& monitors);

// The strip's saved place in points, when some display accepts it.
std::optional<LogicalPosition> read_strip_place(const std::filesystem::path& data_dir,
                                                const std::vector<Monitor>& monitors);

}  // namespace bv
