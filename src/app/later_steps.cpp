// Which later services start-up calls. The heartbeat runs the refresh cycle; the panel
// window, its placement, the status item's place and click, the notification delegate
// and the auto-start scheduler each arrive with their own work.
#include "app/later_steps.hpp"

#include "refresh/heartbeat.hpp"
#include "wake/scheduler.hpp"

namespace bv {

LaterSteps wired_later_steps() {
  LaterSteps steps;
  steps.refresh_cycle = heartbeat_refresh();
  steps.autostart_loop = [](AppHandle app) { return autostart_loop(std::move(app)); };
  return steps;
}

}  // namespace bv
