// The pinned rule of the saved panel place.
#include "app/panel_pin.hpp"

#include "core/files.hpp"
#include "core/json.hpp"

namespace bv {

bool place_text_pins_panel(std::string_view json_text) {
  auto place = parse_json(json_text);
  if (!place || !place->is_object()) return false;
  auto numbers = [&](const char* a, const char* b) {
    auto ia = place->find(a);
    auto ib = place->find(b);
    return ia != place->end() && ib != place->end() && ia->is_number() && ib->is_number();
  };
  return numbers("lx", "ly") || numbers("x", "y");
}

bool saved_place_pins_panel(const std::filesystem::path& data_dir) {
  if (data_dir.empty()) return false;  // no data folder: never a file in the working folder
  auto text = read_file(data_dir / kPanelPositionFile);
  return text && place_text_pins_panel(*text);
}

}  // namespace bv
