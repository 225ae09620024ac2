// The due rules: the Claude rule's thresholds and back-off, and the scheduled rule with
// each row's table, the clock set back, the Grok period end, sign-in and read-now marks.
#include "refresh/due.hpp"

#include <chrono>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "core/async.hpp"
#include "core/providers.hpp"

namespace bv {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

// These tests check two decisions about whether a source should be read again, with no clock or
// shell involved. The Claude rule is a plain function of age, time since the last attempt, failure
// count and a staleness limit that depends on the percentage left. The scheduled rule takes a slot
// and its provider row and also changes the slot: a positive answer records the attempt. For that
// reason the tests build a new slot for each independent case, and reuse one only where the change
// itself is being checked.
TEST(ClaudeStaleAfter, FollowsTheLowestPercentageLeft) {
  struct Case {
    std::optional<double> left;
    int64_t stale_after;
  } cases[] = {
      {4.9, 180000}, {5.0, 300000}, {19.99, 300000}, {20.0, 900000},
      {std::nullopt, 900000}, {std::numeric_limits<double>::quiet_NaN(), 900000}, {-3, 180000},
  };
  // Below 5 percent the limit is 3 minutes, from 5 to below 20 it is 5 minutes and from there on
  // 15. The limits themselves belong to the longer step. A missing value and NaN, which is below
  // no limit, get 15 minutes too.
  for (const Case& c : cases) EXPECT_EQ(claude_stale_after_ms(c.left), c.stale_after) << c.left.value_or(-1);
}

// Two conditions must hold: the reading is stale and the back-off has passed. Staleness needs an
// age above the limit, while the back-off is over at exactly its length. The waits are 0, 60, 120,
// 300 and then 900 s for any higher count.
TEST(SourceDue, BackOffAndStaleness) {
  constexpr int64_t stale = 300000;
  auto ms = [](int64_t v) { return std::optional<nanoseconds>(milliseconds(v)); };
  struct Case {
    const char* name;
    // A negative age means the reading is dated in the future, as after the clock was set back. At
    // 59 s it still counts as fresh, at 61 s as stale.
    int64_t age;
    // Empty when no attempt was made, in which case there is no back-off to wait for.
    std::optional<nanoseconds> since;
    uint32_t failures;
    bool due;
  } cases[] = {
      {"stale, never attempted", stale + 1, std::nullopt, 0, true},
      {"exactly stale-after is fresh", stale, std::nullopt, 0, false},
      {"stale, no failures: at once", stale + 1, ms(0), 0, true},
      {"1 failure waits 60 s", stale + 1, ms(59999), 1, false},
      {"1 failure after 60 s", stale + 1, ms(60000), 1, true},
      {"2 failures wait 120 s", stale + 1, ms(119999), 2, false},
      {"3 failures wait 300 s", stale + 1, ms(299999), 3, false},
      {"4 failures wait 900 s", stale + 1, ms(899999), 4, false},
      {"5 failures wait 900 s", stale + 1, ms(900000), 5, true},
      {"100 failures wait 900 s", stale + 1, ms(899999), 100, false},
      {"61 s in the future, never attempted", -61000, std::nullopt, 0, true},
      {"59 s in the future is fresh", -59000, std::nullopt, 0, false},
      {"61 s in the future waits for its back-off", -61000, ms(59999), 1, false},
      {"61 s in the future after its back-off", -61000, ms(60000), 1, true},
      {"fresh and attempted", 1000, ms(10'000'000), 0, false},
  };
  for (const Case& c : cases) EXPECT_EQ(source_due(c.age, c.since, c.failures, stale), c.due) << c.name;
}

class ScheduledDue : public ::testing::Test {
 protected:
  static constexpr int64_t kNow = 1'767'225'600'000;
  // Ten hours after the zero point leaves room to subtract the longest back-off of 15 minutes and
  // still get an attempt time that differs from zero.
  const MonoTime mono = MonoTime{} + std::chrono::hours(10);

  const ProviderInfo& row(std::string_view id) { return *provider_by_id(id); }
  // The reading's content does not matter here, but one must exist for read_at to count. Without
  // attempt_ago the slot keeps its initial attempt time.
  SourceSlot read_at(int64_t at, uint32_t failures, std::optional<milliseconds> attempt_ago) {
    SourceSlot slot;
    slot.reading = Json{{"x", 1}};
    slot.read_at = at;
    slot.failures = failures;
    if (attempt_ago) slot.last_attempt = mono - *attempt_ago;
    return slot;
  }
};

// Each row is tried one millisecond before its back-off ends and exactly at the end. Manus waits
// 270 s after three failures, and JetBrains stays at 60 s however many there are.
TEST_F(ScheduledDue, EachRowsBackOffTable) {
  struct Case {
    const char* id;
    uint32_t failures;
    int64_t waits;  // the back-off of that failure count
  } cases[] = {
      {"manus", 1, 60000},      {"manus", 2, 120000},     {"manus", 3, 270000},
      {"openrouter", 1, 120000}, {"openrouter", 2, 300000}, {"openrouter", 3, 900000},
      {"copilot", 7, 900000},   {"kiro", 1, 300000},      {"kiro", 2, 900000},
      {"jetbrains", 1, 60000},  {"jetbrains", 9, 60000},  {"grok", 1, 120000},
  };
  for (const Case& c : cases) {
    // The limit comes from the row itself, so the reading is stale by one millisecond in every
    // case and the back-off alone decides.
    const int64_t stale = row(c.id).schedule->stale_after_ms;
    SourceSlot before = read_at(kNow - stale - 1, c.failures, milliseconds(c.waits) - milliseconds(1));
    SourceSlot after = read_at(kNow - stale - 1, c.failures, milliseconds(c.waits));
    EXPECT_FALSE(scheduled_due(before, row(c.id), kNow, mono)) << c.id << " " << c.failures;
    EXPECT_TRUE(scheduled_due(after, row(c.id), kNow, mono)) << c.id << " " << c.failures;
  }
}

// Kimi's limit is 900000 ms, and a reading of exactly that age is still fresh. A slot without a
// reading is due at once.
TEST_F(ScheduledDue, CandidatesByAgeAndTheClockSetBack) {
  const ProviderInfo& kimi = row("kimi");
  struct Case {
    const char* name;
    std::optional<int64_t> read_at;  // none: no reading
    bool due;
  } cases[] = {
      {"no reading, never attempted", std::nullopt, true},
      {"age equal to stale-after", kNow - 900000, false},
      {"one ms past stale-after", kNow - 900001, true},
      {"61 s in the future", kNow + 61000, true},
      {"59 s in the future", kNow + 59000, false},
  };
  for (const Case& c : cases) {
    SourceSlot slot;
    if (c.read_at) slot = read_at(*c.read_at, 0, std::nullopt);
    EXPECT_EQ(scheduled_due(slot, kimi, kNow, mono), c.due) << c.name;
    // A due decision is the attempt; a fresh one leaves the slot's attempt alone.
    EXPECT_EQ(slot.last_attempt == mono, c.due) << c.name;
  }
}

// The period end is in seconds and counts when it is now or earlier. A float or a text does not
// count even when its value lies in the past.
TEST_F(ScheduledDue, GrokPeriodEndNeedsAnIntegerInThePast) {
  struct Case {
    const char* name;
    Json period_end;
    bool due;
  } cases[] = {
      {"ended 10 s ago", Json(kNow / 1000 - 10), true},
      {"ends exactly now", Json(kNow / 1000), true},
      {"ends in 10 s", Json(kNow / 1000 + 10), false},
      {"negative integer", Json(-5), true},
      {"float form only counts by age", Json(1.7e9), false},
      {"text does not count", Json("1700000000"), false},
  };
  for (const Case& c : cases) {
    // The reading is one second old, so its age would not make it due. A true result can come only
    // from the period end.
    SourceSlot slot = read_at(kNow - 1000, 0, milliseconds(1000));
    (*slot.reading)["periodEnd"] = c.period_end;
    EXPECT_EQ(scheduled_due(slot, row("grok"), kNow, mono), c.due) << c.name;
    SourceSlot other = read_at(kNow - 1000, 0, milliseconds(1000));
    (*other.reading)["periodEnd"] = c.period_end;
    EXPECT_FALSE(scheduled_due(other, row("copilot"), kNow, mono)) << "only grok: " << c.name;
  }
}

// A source waiting for sign-in is left alone even with no reading at all. The read-now mark
// overrides that for one decision and is used up by it, so the next call waits again.
TEST_F(ScheduledDue, SignInNeededWaitsButReadNowReadsOnce) {
  SourceSlot slot;  // no reading: very old
  slot.signin_needed = true;
  EXPECT_FALSE(scheduled_due(slot, row("openai"), kNow, mono));
  slot.read_now = true;
  EXPECT_TRUE(scheduled_due(slot, row("openai"), kNow, mono));
  EXPECT_FALSE(slot.read_now) << "the mark is taken";
  EXPECT_EQ(slot.last_attempt, mono);
  EXPECT_FALSE(scheduled_due(slot, row("openai"), kNow, mono));

  // This slot is new, has three failures and was attempted just now. Age and back-off both speak
  // against a read, so the mark alone makes it due.
  SourceSlot fresh = read_at(kNow, 3, milliseconds(0));
  fresh.read_now = true;
  EXPECT_TRUE(scheduled_due(fresh, row("kiro"), kNow, mono)) << "read-now skips age and back-off";
}

// These rows have no schedule, and asking the scheduled rule about them is a programming error,
// answered by a Panic and not by false.
TEST_F(ScheduledDue, RowsWithoutASchedulePanic) {
  for (const char* id : {"antigravity", "codex", "claude"}) {
    SourceSlot slot;
    try {
      scheduled_due(slot, row(id), kNow, mono);
      ADD_FAILURE() << id;
    } catch (const Panic& p) {
      EXPECT_STREQ(p.what(), "scheduled source");
    }
  }
}

}  // namespace
}  // namespace bv
