// The schedule rules under several zones, across clock changes and a missing day.
#include <gtest/gtest.h>

#include <limits>

#include "wake/autostart_state.hpp"
#include "wake/schedule.hpp"

namespace bv {
namespace {

using T = WakeTarget;
using O = WakeOutcome;
using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;

// The zones differ in offset, including half hours, and in hemisphere. None of them changes its
// clock on the January, February and March dates used with this list, so the same wall times must
// give the same slots in each.
constexpr const char* kZones[] = {"America/New_York", "Europe/Berlin", "Asia/Kolkata", "UTC",
                                  "Australia/Lord_Howe", "America/Santiago"};
// One minute in milliseconds, the unit of the int64_t instants here.
constexpr int64_t kMin = 60000;

// EXPECT rather than ASSERT, because ASSERT needs a function that returns void. The failure
// message names the zone, which tells which loop step broke.
const date::time_zone* zone(const char* name) {
  const date::time_zone* z = zone_named(name);
  EXPECT_NE(z, nullptr) << name;
  return z;
}

// The instant of a local wall time (the earlier one when it is ambiguous).
int64_t at(const char* name, int y, unsigned mo, unsigned d, unsigned h, unsigned mi, unsigned s = 0) {
  // The wall time is built on the local calendar first and turned into an instant afterwards, so
  // the zone's offset on that very day applies.
  const date::local_seconds lt{date::local_days{date::year{y} / mo / d} + hours(h) + minutes(mi) + seconds(s)};
  // to_sys yields whole seconds, hence the factor 1000. For a wall time inside a gap,
  // choose::earliest gives the instant of the change itself, so expected values below name times
  // that exist.
  return zone(name)->to_sys(lt, date::choose::earliest).time_since_epoch().count() * 1000;
}

// The smallest settings that can start something: switched on, one time, one target. Tests change
// single fields from here, so a different result comes from that field.
AutoStartSettings daily(std::string time = "07:00") {
  AutoStartSettings s;
  s.on = true;
  s.time = std::move(time);
  s.targets = {T::claudeCode};
  return s;
}

// Asks the daily rule first and the repeat rule only when it has nothing, so std::nullopt means
// that neither rule wants a start now. Only the slot text comes back, which carries the rule, its
// date or base instant, and the attempt number.
std::optional<std::string> due_slot(const AutoStartSettings& s, const AutoStartState& st, const char* z, int64_t now) {
  auto d = daily_rule(s, st, zone(z), now);
  if (!d) d = repeat_rule(s, st, zone(z), now);
  if (!d) return std::nullopt;
  return d->slot;
}

// Walks the edges of the three-hour window after the daily time, first within a day and then past
// midnight, and ends with the settings that stop every start.
TEST(ScheduleRules, DailyWindowInEveryZone) {
  for (const char* z : kZones) {
    const AutoStartSettings s = daily();
    const AutoStartState none;
    EXPECT_EQ(due_slot(s, none, z, at(z, 2026, 1, 14, 6, 59)), std::nullopt) << z;
    EXPECT_EQ(due_slot(s, none, z, at(z, 2026, 1, 14, 7, 0)), "daily:2026-01-14:0") << z;
    // The window takes in the whole minute at its far end: 07:00 plus 180 minutes is 10:00, and
    // 10:00:59 still counts, while 10:01 does not.
    EXPECT_EQ(due_slot(s, none, z, at(z, 2026, 1, 14, 10, 0, 59)), "daily:2026-01-14:0") << z;
    EXPECT_EQ(due_slot(s, none, z, at(z, 2026, 1, 14, 10, 1)), std::nullopt) << z;
    AutoStartState ran;
    ran.last_run_date = "2026-01-14";
    // 08:00 is inside the window, so it is the recorded run date alone that stops a second start.
    EXPECT_EQ(due_slot(s, ran, z, at(z, 2026, 1, 14, 8, 0)), std::nullopt) << z;

    const AutoStartSettings late = daily("23:00");
    // The window belongs to the day it opened on. 01:30 on 1 March lies two and a half hours after
    // 23:00 on 28 February, so both the slot and the check against last_run_date use the February
    // date.
    EXPECT_EQ(daily_window_date("23:00", zone(z), at(z, 2026, 3, 1, 1, 30)), "2026-02-28") << z;
    EXPECT_EQ(due_slot(late, none, z, at(z, 2026, 3, 1, 1, 30)), "daily:2026-02-28:0") << z;
    AutoStartState yesterday;
    yesterday.last_run_date = "2026-02-28";
    EXPECT_EQ(due_slot(late, yesterday, z, at(z, 2026, 3, 1, 1, 30)), std::nullopt) << z;
    // 23:00 plus 180 minutes is 02:00, so 02:01 is the first minute outside.
    EXPECT_EQ(due_slot(late, none, z, at(z, 2026, 3, 1, 2, 1)), std::nullopt) << z;

    // Here the last minute of the window is the first one of the next day: 21:00 plus 180 minutes
    // is 00:00, and the slot keeps the date of the 14th.
    EXPECT_EQ(due_slot(daily("21:00"), none, z, at(z, 2026, 1, 15, 0, 0)), "daily:2026-01-14:0") << z;
    EXPECT_EQ(due_slot(daily("21:00"), none, z, at(z, 2026, 1, 15, 0, 1)), std::nullopt) << z;
  }
  // Both checks use 07:00 sharp, when the unchanged settings would be due, so the switch and the
  // empty target list are each shown to stop a start.
  AutoStartSettings off = daily();
  off.on = false;
  EXPECT_EQ(due_slot(off, {}, "UTC", at("UTC", 2026, 1, 14, 7, 0)), std::nullopt);
  AutoStartSettings nothing = daily();
  nothing.targets.clear();
  EXPECT_EQ(due_slot(nothing, {}, "UTC", at("UTC", 2026, 1, 14, 7, 0)), std::nullopt);
}

TEST(ScheduleRules, DailyRetriesAreSpacedAndLimited) {
  const char* z = "Europe/Berlin";
  AutoStartSettings s = daily();
  s.targets = {T::claudeCode, T::codex};
  AutoStartState st;
  // One attempt was made at 07:00:40, with codex left to retry. The fields are the window date,
  // the base instant used by repeats, the attempt count, the time of the last attempt, then the
  // targets and the accounts to retry.
  st.daily = Attempts{"2026-01-14", 0, 1, at(z, 2026, 1, 14, 7, 0, 40), {T::codex}, {}};
  // The 30 minutes run from the last attempt to the second, not from the window's opening:
  // 07:30:39 is one second short and 07:30:40 is due.
  EXPECT_EQ(due_slot(s, st, z, at(z, 2026, 1, 14, 7, 30, 39)), std::nullopt);
  const auto retry = daily_rule(s, st, zone(z), at(z, 2026, 1, 14, 7, 30, 40));
  ASSERT_TRUE(retry);
  // The attempt count ends the slot, so a retry has a different slot from the first try of the
  // same day. Its selection is the retry list and not the full settings, which keeps claudeCode
  // from running twice.
  EXPECT_EQ(retry->slot, "daily:2026-01-14:1");
  EXPECT_EQ(retry->selection.targets, std::vector<T>{T::codex});
  // Three attempts use up the window. 09:00 is still inside it and two hours after the last
  // attempt, so nothing but the count can refuse here.
  st.daily->count = 3;
  EXPECT_EQ(due_slot(s, st, z, at(z, 2026, 1, 14, 9, 0)), std::nullopt);
  // A retry of a target removed from the settings runs nothing.
  st.daily->count = 1;
  s.targets = {T::claudeCode};
  EXPECT_EQ(due_slot(s, st, z, at(z, 2026, 1, 14, 9, 0)), std::nullopt);
}

TEST(ScheduleRules, JudgingAndRecording) {
  // These lists serve the success check, the attempt count, the retry lists and record_run in
  // turn, so changing one entry moves several expectations below.
  const std::vector<TargetResult> ok_not_ready = {{T::claudeCode, O::ok}, {T::codex, O::notReady}};
  const std::vector<TargetResult> not_ready = {{T::codex, O::notReady}};
  const std::vector<TargetResult> ok_limit = {{T::claudeCode, O::ok}, {T::codex, O::exit, 1, WakeReason::limit},
                                              {T::codex, O::timeout, std::nullopt, std::nullopt, std::nullopt, "codex-3"},
                                              {T::codex, O::notReady, std::nullopt, std::nullopt, std::nullopt, "codex-2"}};
  // A target that was not ready does not spoil a run in which another one was ok, but it cannot
  // make a run succeed by itself. An empty list is a failure too, and so is a run where an ok
  // stands beside an exit or a timeout.
  EXPECT_TRUE(run_succeeded(ok_not_ready));
  EXPECT_FALSE(run_succeeded(not_ready));
  EXPECT_FALSE(run_succeeded({}));
  EXPECT_FALSE(run_succeeded(ok_limit));
  // When nothing was ready the count jumps from 0 straight to the limit of 3, so no retry follows.
  // An empty or partly failed run adds one instead.
  EXPECT_EQ(next_attempt_count(not_ready, 0), 3u);
  EXPECT_EQ(next_attempt_count({}, 1), 2u);
  EXPECT_EQ(next_attempt_count(ok_limit, 1), 2u);
  // Failures with an account go to the account list and the others to the target list. Results
  // that were ok or notReady are dropped, which is why claudeCode and codex-2 are missing.
  const RetryLists lists = retry_lists_after_run(ok_limit, {});
  EXPECT_EQ(lists.targets, std::vector<T>{T::codex});
  EXPECT_EQ(lists.accounts, std::vector<std::string>{"codex-3"});
  // The second argument is the list from the attempt before. claude-2 has no result in this run,
  // so it stays on the list instead of being lost.
  const RetryLists kept = retry_lists_after_run({{T::codex, O::timeout}}, {{T::codex}, {"claude-2"}});
  EXPECT_EQ(kept.targets, std::vector<T>{T::codex});
  EXPECT_EQ(kept.accounts, std::vector<std::string>{"claude-2"});

  AutoStartState st;
  DueStart due{true, "2026-01-14", 0, "daily:2026-01-14:0", {}};
  // An empty result counts as attempt 1 and leaves the day open: the last run is marked as not
  // counted, with a retry to come.
  record_run(st, due, {}, 500);
  ASSERT_TRUE(st.daily);
  EXPECT_EQ(st.daily->count, 1u);
  EXPECT_EQ(st.daily->last_ms, 500);
  EXPECT_EQ(st.last, (LastRun{500, {}, false, true}));
  record_run(st, due, not_ready, 600);
  EXPECT_EQ(st.daily->count, 3u);
  // The count is now 3, so no retry is announced.
  EXPECT_FALSE(st.last->retry);
  // Success closes the day: the attempts are cleared, the date is set, and last_start_ms moves to
  // 700, the instant from which repeats are measured.
  record_run(st, due, ok_not_ready, 700);
  EXPECT_FALSE(st.daily);
  EXPECT_EQ(st.last_run_date, "2026-01-14");
  EXPECT_EQ(st.last_start_ms, 700);
  EXPECT_TRUE(st.last->counted);
  DueStart rep{false, "", 42, "repeat:42:0", {}};
  // A repeat that fails keeps its attempts under the base 42 and leaves last_start_ms at 700.
  // Moving it would push the next repeat back by a start that did not succeed.
  record_run(st, rep, ok_limit, 800);
  EXPECT_EQ(st.repeat, (Attempts{"", 42, 1, 800, {T::codex}, {"codex-3"}}));
  EXPECT_EQ(st.last_start_ms, 700);
}

TEST(ScheduleRules, RepeatChain) {
  for (const char* z : {"UTC", "America/New_York", "Asia/Kolkata"}) {
    AutoStartSettings s = daily();
    s.repeat = true;
    // 301 minutes are 5 hours and 1 minute, so the chain from 07:02 goes 12:03, 17:04, 22:05.
    s.interval_minutes = 301;
    AutoStartState st;
    st.last_run_date = "2026-01-14";
    st.last_start_ms = at(z, 2026, 1, 14, 7, 2);
    EXPECT_EQ(due_slot(s, st, z, at(z, 2026, 1, 14, 12, 2, 59)), std::nullopt) << z;
    // The base in the slot is the start the interval was measured from, so each link of the chain
    // gets its own slot.
    EXPECT_EQ(due_slot(s, st, z, at(z, 2026, 1, 14, 12, 3)), "repeat:" + std::to_string(st.last_start_ms) + ":0") << z;
    st.last_start_ms = at(z, 2026, 1, 14, 12, 3);
    EXPECT_TRUE(due_slot(s, st, z, at(z, 2026, 1, 14, 17, 4))) << z;
    st.last_start_ms = at(z, 2026, 1, 14, 17, 4);
    EXPECT_TRUE(due_slot(s, st, z, at(z, 2026, 1, 14, 22, 5))) << z;
    st.last_start_ms = at(z, 2026, 1, 14, 22, 5);
    // 22:05 plus 301 minutes is 03:06, which is less than one interval before the daily 07:00. The
    // chain stops there instead of starting so close to it.
    EXPECT_EQ(due_slot(s, st, z, at(z, 2026, 1, 15, 3, 6)), std::nullopt) << z;

    // No start today, one yesterday evening: due from A + 181 min, base A.
    AutoStartState evening;
    // The run date and the three attempts both shut the daily rule out, so whatever due_slot
    // returns below comes from the repeat rule.
    evening.last_run_date = "2026-01-14";
    evening.last_start_ms = at(z, 2026, 1, 13, 20, 0);
    evening.daily = Attempts{"2026-01-14", 0, 3, at(z, 2026, 1, 14, 8, 0), {}, {}};
    const int64_t a = at(z, 2026, 1, 14, 7, 0);
    // a + 181 minutes is 10:01:00.000, the end of the daily window. The bound is strict: that
    // instant is refused and the next millisecond is due.
    EXPECT_EQ(due_slot(s, evening, z, a + 181 * kMin), std::nullopt) << z;
    EXPECT_EQ(due_slot(s, evening, z, a + 181 * kMin + 1), "repeat:" + std::to_string(a) + ":0") << z;
    // A chain broken for a whole day is not continued.
    evening.last_start_ms = at(z, 2026, 1, 12, 20, 0);
    // 12 January 20:00 lies before the 07:00 of the previous day, while 13 January 20:00 above
    // lies after it. At a + 200 minutes the 181 minute bound is passed, so the age of the last
    // start decides.
    EXPECT_EQ(due_slot(s, evening, z, a + 200 * kMin), std::nullopt) << z;
  }
}

TEST(ScheduleRules, LocalTimeAcrossClockChanges) {
  const date::year_month_day spring_ny{date::year{2026}, date::month{3}, date::day{8}};
  // 02:30 is skipped that night, and the result is the same minute one hour later.
  EXPECT_EQ(local_time_ms(zone("America/New_York"), spring_ny, 2, 30), at("America/New_York", 2026, 3, 8, 3, 30));
  const date::year_month_day fall_ny{date::year{2026}, date::month{11}, date::day{1}};
  // 01:30 happens twice that night. The second one would be an hour later, 3600000 more.
  EXPECT_EQ(local_time_ms(zone("America/New_York"), fall_ny, 1, 30), 1793511000000);  // 05:30Z, the EDT one
  const date::year_month_day spring_lh{date::year{2026}, date::month{10}, date::day{4}};
  // The gap here is half an hour, from 02:00 to 02:30, yet the expected time is 03:15 and not
  // 02:45: the step forward is a whole hour, whatever the length of the gap.
  EXPECT_EQ(local_time_ms(zone("Australia/Lord_Howe"), spring_lh, 2, 15), at("Australia/Lord_Howe", 2026, 10, 4, 3, 15));
  const date::year_month_day spring_scl{date::year{2026}, date::month{9}, date::day{6}};
  // Midnight itself is skipped, so the day begins at 01:00.
  EXPECT_EQ(local_time_ms(zone("America/Santiago"), spring_scl, 0, 0), at("America/Santiago", 2026, 9, 6, 1, 0));
  const date::year_month_day missing{date::year{2011}, date::month{12}, date::day{30}};
  // Apia had no 30 December 2011, so no hour of that date exists. The largest int64_t stands for
  // that, and callers have to expect it before doing sums with the result.
  EXPECT_EQ(local_time_ms(zone("Pacific/Apia"), missing, 7, 0), std::numeric_limits<int64_t>::max());

  // Anchors step by civil date: the day before New York's spring day is 23 hours back.
  const Anchors an = repeat_anchors("07:00", zone("America/New_York"), at("America/New_York", 2026, 3, 8, 12, 0));
  EXPECT_EQ(an.a, at("America/New_York", 2026, 3, 8, 7, 0));
  // The change came before 07:00 on the 8th, so the step forward is a plain 24 hours.
  EXPECT_EQ(an.n - an.a, 24 * 60 * kMin);
  EXPECT_EQ(an.a - an.p, 23 * 60 * kMin);
  // The daily window on a spring day in Santiago opens at the time that exists.
  EXPECT_EQ(due_slot(daily("00:00"), {}, "America/Santiago", at("America/Santiago", 2026, 9, 6, 1, 30)),
            "daily:2026-09-06:0");
}

TEST(ScheduleRules, AMissingDayBreaksNoRule) {
  const char* z = "Pacific/Apia";
  AutoStartSettings s = daily();
  s.repeat = true;
  s.remind_targets = {T::antigravityGemini};
  AutoStartState st;
  st.last_start_ms = at(z, 2011, 12, 29, 8, 0);
  std::optional<int64_t> last_next;
  // The loop steps through real instants, so it passes over the missing day by itself: four days
  // of 20 minute steps are 288 rounds, with the daily, repeat and reminder rules all switched on.
  for (int64_t now = at(z, 2011, 12, 28, 0, 0); now < at(z, 2012, 1, 2, 0, 0); now += 20 * kMin) {
    (void)due_slot(s, st, z, now);
    (void)remind_due_date(s, "", zone(z), now);
    const Json answer = autostart_state_json(s, st, {}, {}, zone(z), now);
    // ASSERT, because get on a null value would throw in the next line.
    ASSERT_TRUE(answer["next"].is_number_integer());
    EXPECT_GE(answer["next"].get<int64_t>(), now);
  }
  // 2011-12-31 05:00 local: the latest daily time would be on the missing day.
  const Anchors an = repeat_anchors("07:00", zone(z), at(z, 2011, 12, 31, 5, 0));
  // The anchor for "latest" can be later than the one for "next" here, so code that uses both
  // cannot count on a being the smaller.
  EXPECT_EQ(an.a, std::numeric_limits<int64_t>::max());
  EXPECT_EQ(an.n, at(z, 2011, 12, 31, 7, 0));
}

TEST(AutostartStateAnswer, NextStartAndPerDay) {
  const char* z = "Europe/Berlin";
  const auto* zz = zone(z);
  AutoStartSettings none;
  // With the default settings nothing is planned, so the times are null. The offers follow the
  // flags passed in, and without accounts the offers hold no accounts key.
  const Json empty = autostart_state_json(none, {}, {true, false, true}, {}, zz, 5);
  EXPECT_EQ(json_compact(empty),
            R"({"last":null,"next":null,"nextRemind":null,"now":5,"offers":{"antigravity":true,"claudeCode":true,"codex":false},"perDay":4})");
  const AutoStartSettings s = daily();
  const int64_t eight = at(z, 2026, 1, 14, 8, 0);
  // Inside an open window with nothing run yet, the next start is now, not the 07:00 already past.
  EXPECT_EQ(predicted_next_start(s, {}, zz, eight), eight);
  AutoStartState ran;
  ran.last_run_date = "2026-01-14";
  EXPECT_EQ(predicted_next_start(s, ran, zz, eight), at(z, 2026, 1, 15, 7, 0));
  AutoStartState failed;
  failed.daily = Attempts{"2026-01-14", 0, 1, at(z, 2026, 1, 14, 7, 1), {}, {}};
  // The prediction follows the retry gap: 07:01 plus 30 minutes.
  EXPECT_EQ(predicted_next_start(s, failed, zz, at(z, 2026, 1, 14, 7, 5)), at(z, 2026, 1, 14, 7, 31));
  AutoStartSettings hourly = s;
  hourly.interval_minutes = 60;
  // 1440 minutes a day divided by the interval: 60 gives 24, and 1440 gives 1.
  EXPECT_EQ(autostart_state_json(hourly, {}, {}, {{"codex-2", true, false}}, zz, eight)["perDay"], 24);
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(autostart_state_json(hourly, {}, {}, {{"codex-2", true, false}}, zz, eight)["offers"]["accounts"],
            (Json{{"codex-2", true}}));
  hourly.interval_minutes = 1440;
  EXPECT_EQ(autostart_state_json(hourly, {}, {}, {}, zz, eight)["perDay"], 1);
  AutoStartSettings remind = s;
  remind.remind_targets = {T::antigravityClaude};
  // Reminders are predicted like starts, but from their own date: an open window gives now, and
  // one already used gives the next day's 07:00.
  EXPECT_EQ(predicted_next_remind(remind, {}, zz, eight), eight);
  AutoStartState reminded;
  reminded.last_remind_date = "2026-01-14";
  EXPECT_EQ(predicted_next_remind(remind, reminded, zz, eight), at(z, 2026, 1, 15, 7, 0));
}

}  // namespace
}  // namespace bv
