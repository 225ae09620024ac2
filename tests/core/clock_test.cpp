/*
 * Checks the conversion to milliseconds, and that ClockOverride replaces the wall and monotonic
 * clocks together while it is in scope.
 */
#include <gtest/gtest.h>

#include "core/clock.hpp"

using namespace bv;
using namespace std::chrono;

TEST(Clock, MillisSinceEpoch) {
  const auto epoch = system_clock::time_point{};
  EXPECT_EQ(millis_since_epoch(epoch), 0);
  // Times before the epoch become 0, not negative.
  EXPECT_EQ(millis_since_epoch(epoch - seconds(5)), 0);
  // 12.999999 seconds are cut down to 12999 ms, not rounded up.
  EXPECT_EQ(millis_since_epoch(epoch + seconds(12) + microseconds(999999)), 12999);
  EXPECT_EQ(millis_since_epoch(epoch + milliseconds(1735689600123)), 1735689600123);
}

TEST(Clock, RealClockIsAfter2020) { EXPECT_GT(now_millis(), 1577836800000); }

TEST(Clock, OverrideDrivesBothClocks) {
  {
    ClockOverride clock(1000, MonoTime{} + seconds(50));
    EXPECT_EQ(now_millis(), 1000);
    EXPECT_EQ(mono_now(), MonoTime{} + seconds(50));
    clock.advance(milliseconds(2500));
    EXPECT_EQ(now_millis(), 3500);
    EXPECT_EQ(mono_now(), MonoTime{} + milliseconds(52500));
    clock.set_wall(-7);
    EXPECT_EQ(now_millis(), -7);
  }
  // Leaving the block brings the real clocks back.
  EXPECT_GT(now_millis(), 1577836800000);
  EXPECT_GT(mono_now(), MonoTime{} + seconds(50));
}
