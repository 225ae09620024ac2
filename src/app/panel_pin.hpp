// Whether the panel's saved place pins it: panel-position.json holding numbers under
// lx and ly, or else under x and y.
#pragma once
#include <filesystem>
#include <string_view>

namespace bv {

inline constexpr std::string_view kPanelPositionFile = "panel-position.json";

// False for a missing or unreadable file, invalid JSON, a non-object, or values that
// are not JSON numbers (numbers written as strings included).
bool saved_place_pins_panel(const std::filesystem::path& data_dir);
bool place_text_pins_panel(std::string_view json_text);

}  // namespace bv
