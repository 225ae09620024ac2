// Which later services start-up calls. The heartbeat runs the refresh cycle; the panel
// window, its placement and the status item's place and click come from the windows;
// the notification delegate and the auto-start scheduler arrive with their own work.
#include "app/later_steps.hpp"

#include "refresh/heartbeat.hpp"
#include "windows/panel_window.hpp"
#include "windows/status_place.hpp"

namespace bv {

LaterSteps wired_later_steps() {
  LaterSteps steps;
  steps.refresh_cycle = heartbeat_refresh();
  steps.load_status_item_place = &load_status_item_place;
  steps.create_panel_window = [](const AppHandle& app) { return create_panel_window(app); };
  steps.position_popover = &position_popover;
  steps.on_tray_icon_event = &on_status_item_click;
  return steps;
}

}  // namespace bv
