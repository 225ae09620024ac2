// Which later services start-up calls. The heartbeat runs the refresh cycle; the panel
// window, its placement, the status item's place and click, the notification delegate
// and the auto-start scheduler each arrive with their own work.
#include "app/later_steps.hpp"

#include "refresh/heartbeat.hpp"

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
  // Last, so that it calls the position_popover step as wired above.
  steps.install_notification_delegate = notification_click_step(steps.position_popover);
  return steps;
}

}  // namespace bv
