// The wall and monotonic clocks, and the override that tests install.
#include "core/clock.hpp"

#include <atomic>

namespace bv {

namespace {
std::atomic<bool> g_override{false};
std::atomic<int64_t> g_wall_ms{0};
std::atomic<int64_t> g_mono_ns{0};
}  // namespace

int64_t millis_since_epoch(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  const auto since = t.time_since_epoch();
  // Tested before the cast, which truncates toward zero. After the epoch, 1999 microseconds give 1
  // ms.
  if (since < system_clock::duration::zero()) return 0;
  return duration_cast<milliseconds>(since).count();
}

int64_t now_millis() {
  // The acquire pairs with the release store in ClockOverride's constructor: a reader that sees
  // true also sees the values set before it.
  if (g_override.load(std::memory_order_acquire)) return g_wall_ms.load();
  return millis_since_epoch(std::chrono::system_clock::now());
}

MonoTime mono_now() {
  if (g_override.load(std::memory_order_acquire))
    return MonoTime{std::chrono::nanoseconds(g_mono_ns.load())};
  return MonoClock::now();
}

ClockOverride::ClockOverride(int64_t wall_ms, MonoTime mono) {
  set_wall(wall_ms);
  set_mono(mono);
  // Must come last, or a reader could pick up the override before its times are stored.
  g_override.store(true, std::memory_order_release);
}

// Clears only the flag; the stored times stay but are no longer read.
ClockOverride::~ClockOverride() { g_override.store(false, std::memory_order_release); }

void ClockOverride::set_wall(int64_t wall_ms) { g_wall_ms.store(wall_ms); }

void ClockOverride::set_mono(MonoTime mono) {
  g_mono_ns.store(
      std::chrono::duration_cast<std::chrono::nanoseconds>(mono.time_since_epoch()).count());
}

void ClockOverride::advance(std::chrono::milliseconds by) {
  // Example: advancing by 1500 ms adds 1500 here and 1,500,000,000 to the nanosecond count.
  g_wall_ms.fetch_add(by.count());
  g_mono_ns.fetch_add(std::chrono::duration_cast<std::chrono::nanoseconds>(by).count());
}

}  // namespace bv
