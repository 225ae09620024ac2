// The heartbeat task: marks the start in the poll log, then runs a refresh cycle one
// period after the previous one has returned, for the life of the process.
#pragma once
#include <chrono>

#include "app/later_steps.hpp"

namespace bv {

inline constexpr std::chrono::milliseconds kHeartbeatPeriod{60'000};

// Never completes. With no cycle it only sleeps, period after period.
Task<void> start_heartbeat(AppHandle app, AppTaskBody refresh_cycle,
                           std::chrono::milliseconds period = kHeartbeatPeriod);

}  // namespace bv
