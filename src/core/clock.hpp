// The wall clock (ms since the epoch) and the monotonic clock, with a seam that lets
// tests set and move both.
#pragma once
#include <chrono>
#include <cstdint>

namespace bv {

using MonoClock = std::chrono::steady_clock;
using MonoTime = MonoClock::time_point;

// Milliseconds since the Unix epoch; 0 when the clock reads before the epoch.
int64_t now_millis();
// Monotonic time for back-off and attempt times.
MonoTime mono_now();

// ms since the epoch of a wall-clock reading, truncated; 0 before the epoch.
int64_t millis_since_epoch(std::chrono::system_clock::time_point t);

// While alive, now_millis() and mono_now() read this clock instead of the system's.
// One at a time; safe to read from any thread.
class ClockOverride {
 public:
  explicit ClockOverride(int64_t wall_ms, MonoTime mono = MonoTime{} + std::chrono::hours(1));
  ~ClockOverride();
  ClockOverride(const ClockOverride&) = delete;
  ClockOverride& operator=(const ClockOverride&) = delete;

  void set_wall(int64_t wall_ms);
  void set_mono(MonoTime mono);
  // Moves both clocks forward together.
  void advance(std::chrono::milliseconds by);
};

}  // namespace bv
