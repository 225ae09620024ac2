// The heartbeat calls the cycle directly, not through request_refresh, so its next
// sleep starts only when the cycle has returned.
#include "refresh/heartbeat.hpp"

#include "refresh/cycle.hpp"

namespace bv {

std::function<Task<void>(AppHandle)> heartbeat_refresh() {
  return [](AppHandle app) { return run_refresh_cycle(std::move(app)); };
}

}  // namespace bv
