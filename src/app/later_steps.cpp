// Which later services start-up calls. The heartbeat runs the refresh cycle; the panel
// window, its placement and the status item's place and click come from the windows;
// the notification delegate comes from the notifier; the auto-start scheduler from the
// wake.
#include "app/later_steps.hpp"

#include "providers/read_state.hpp"
#include "refresh/heartbeat.hpp"
#include "wake/scheduler.hpp"
#include "windows/panel_window.hpp"
#include "windows/status_place.hpp"

namespace bv {

std::function<void(const AppHandle&)> notification_click_step(PositionPopoverStep position_popover) {
  return [position_popover = std::move(position_popover)](const AppHandle& app) {
    // The notifier lives as long as the application, so the action holds it weakly.
    std::weak_ptr<AppCore> weak = app.core();
    app.notifier().set_default_action([weak, position_popover] {
      auto core = weak.lock();
      if (core && position_popover) position_popover(AppHandle(core), std::nullopt);
    });
  };
}

LaterSteps wired_later_steps() {
  LaterSteps steps;
  steps.refresh_cycle = heartbeat_refresh();
  steps.autostart_loop = [](AppHandle app) { return autostart_loop(std::move(app)); };
  steps.load_status_item_place = &load_status_item_place;
  steps.create_panel_window = [](const AppHandle& app) { return create_panel_window(app); };
  steps.position_popover = &position_popover;
  steps.on_tray_icon_event = &on_status_item_click;
  set_claude_stale_mark(&mark_claude_read_now_if_stale);
  // Last, so that it calls the position_popover step as wired above.
  steps.install_notification_delegate = notification_click_step(steps.position_popover);
  return steps;
}

}  // namespace bv
