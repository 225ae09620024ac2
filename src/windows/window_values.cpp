// The start-of-process values of the panel and the strip.
#include "windows/window_values.hpp"

namespace bv {

// Each value is reset on its own, atomically or under its own lock, so a thread reading meanwhile
// can see a mix of old and new; only `on_top_setting` goes back to true.
void reset_window_values() {
  on_top_setting = true;
  panel_pinned = false;
  panel_width = 0;
  bar_top = 0;
  bar_top_known = false;
  move_save_not_before = 0;
  last_panel_hide_ms = 0;
  last_panel_move_ms = 0;
  panel_drag_generation = 0;
  panel_creating = false;
  strip_vertical = false;
  strip_wanted = false;
  strip_world_height = 0;
  popover_world_height = 0;
  strip_hit_rects.replace({});
  popover_hit_rects.replace({});
  set_popover_anchor(std::nullopt);
  status_item_list.replace({});
  strip_item_list.replace({});
}

}  // namespace bv
