// The heartbeat's loop.
#include "app/heartbeat.hpp"

#include "core/poll_log.hpp"

namespace bv {

Task<void> start_heartbeat(AppHandle app, AppTaskBody refresh_cycle,
                           std::chrono::milliseconds period) {
  append_poll_log("started");
  for (;;) {
    co_await sleep_for(period);
    if (refresh_cycle) co_await refresh_cycle(app);
  }
}

}  // namespace bv
