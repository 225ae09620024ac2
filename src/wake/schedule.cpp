// Days step by civil date (local_days), never by 24 hours, so a window date is right on
// a day of 23 or 25 hours; instants are ms since the epoch.
#include "wake/schedule.hpp"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace bv {
namespace {

using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::hours;
using Ms = date::sys_time<milliseconds>;

// Decides from the settings, the saved state and a given instant whether a daily start, a repeat
// start or a reminder is due, and folds a finished run back into the state. Local minute and date
// lead to a window date or to anchors; the rules turn these into a DueStart with its selection and
// slot text. record_run then stores the attempt under the same date or base, where the next call
// of the rule finds its count, time and retry lists. The clock and the files are left to the
// caller.
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

// Without a zone the instant's own count is taken as local time, which amounts to UTC.
date::local_time<milliseconds> to_local(const date::time_zone* zone, int64_t ms) {
  const Ms t{milliseconds(ms)};
  if (!zone) return date::local_time<milliseconds>(t.time_since_epoch());
  return zone->to_local(t);
}

// An unreadable time counts as 420 minutes, 07:00, the same default repeat_anchors uses.
unsigned parsed_minutes(std::string_view time) {
  auto hm = parse_clock_time(time);
  return hm ? hm->first * 60 + hm->second : 420;
}

// Both ends are inclusive. The second half handles a window that passes midnight: for 23:00, t is
// 1380, so d may be 0 to 120, up to 02:00. The threshold is 1440 - 180, the first t whose window
// reaches midnight. daily_window_date tests the same conditions and must stay in step.
bool in_window(unsigned t, unsigned d) {
  return (t <= d && d <= t + kDailyWindowMinutes) || (t >= kWrapThresholdMinutes && d + kWrapThresholdMinutes <= t);
}

date::year_month_day shift_days(const date::year_month_day& day, int by) {
  return date::year_month_day{date::sys_days(day) + date::days(by)};
}

// The result is in minutes, held between one hour and one day; repeat_rule converts it to ms.
uint32_t interval_ms_minutes(const AutoStartSettings& s) {
  return std::clamp<uint32_t>(s.interval_minutes, 60, 1440);
}

// A linear search, so v need not be sorted.
bool sorted_has(const std::vector<WakeTarget>& v, WakeTarget t) {
  return std::find(v.begin(), v.end(), t) != v.end();
}

Selection everything(const AutoStartSettings& s) { return {s.targets, s.account_targets}; }

bool any_selected(const AutoStartSettings& s) { return !s.targets.empty() || !s.account_targets.empty(); }

}  // namespace

int64_t saturating_add(int64_t a, int64_t b) {
  int64_t out;
  // Overflow needs two operands of the same sign, so the sign of b tells which limit was passed.
  if (__builtin_add_overflow(a, b, &out)) return b > 0 ? kMax : std::numeric_limits<int64_t>::min();
  return out;
}

// locate_zone throws for an unknown name. The null returned instead makes the functions here work
// in UTC.
const date::time_zone* zone_named(std::string_view name) {
  try {
    return date::locate_zone(name);
  } catch (const std::exception&) {
    return nullptr;
  }
}

std::string format_iso_date(const date::year_month_day& day) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", int(day.year()), unsigned(day.month()), unsigned(day.day()));
  return buf;
}

date::year_month_day local_date(const date::time_zone* zone, int64_t ms) {
  return date::year_month_day{date::floor<date::days>(to_local(zone, ms))};
}

// Wall-clock minutes, 0 to 1439, not time elapsed since midnight; the two differ on a day when the
// clock changes.
unsigned minute_of_day(const date::time_zone* zone, int64_t ms) {
  const auto local = to_local(zone, ms);
  const auto since_midnight = local - date::floor<date::days>(local);
  return unsigned(std::chrono::duration_cast<minutes>(since_midnight).count());
}

// The date is that of the day the window opened: at 01:00 with a time of 23:00 it is yesterday's.
// Outside the window there is none.
std::optional<std::string> daily_window_date(std::string_view time, const date::time_zone* zone, int64_t now_ms) {
  const unsigned t = parsed_minutes(time);
  const unsigned d = minute_of_day(zone, now_ms);
  const date::year_month_day today = local_date(zone, now_ms);
  if (t <= d && d <= t + kDailyWindowMinutes) return format_iso_date(today);
  if (t >= kWrapThresholdMinutes && d + kWrapThresholdMinutes <= t) return format_iso_date(shift_days(today, -1));
  return std::nullopt;
}

bool daily_due(std::string_view time, std::string_view last_date, std::string_view window_date,
               const date::time_zone* zone, int64_t now_ms) {
  if (last_date == window_date) return false;
  // Works out the open window again from now, so a date already served blocks a second start even
  // if the caller passed another window_date.
  if (!last_date.empty() && daily_window_date(time, zone, now_ms) == std::optional<std::string>(last_date))
    return false;
  return in_window(parsed_minutes(time), minute_of_day(zone, now_ms));
}

std::optional<std::string> remind_due_date(const AutoStartSettings& s, std::string_view last_remind,
                                           const date::time_zone* zone, int64_t now_ms) {
  if (!s.on || s.remind_targets.empty()) return std::nullopt;
  // Today's date only fills the argument when no window is open; daily_due then refuses, so it is
  // never returned.
  const std::string date =
      daily_window_date(s.time, zone, now_ms).value_or(format_iso_date(local_date(zone, now_ms)));
  if (!daily_due(s.time, last_remind, date, zone, now_ms)) return std::nullopt;
  return date;
}

int64_t local_time_ms(const date::time_zone* zone, const date::year_month_day& day, unsigned hour,
                      unsigned minute) {
  const date::local_time<milliseconds> wanted{date::local_days(day) + hours(hour) + minutes(minute)};
  if (!zone) return wanted.time_since_epoch().count();
  for (const auto& t : {wanted, wanted + hours(1)}) {
    const date::local_info info = zone->get_info(date::floor<std::chrono::seconds>(t));
    if (info.result == date::local_info::nonexistent) continue;
    // For a time that occurs twice, info.first is the earlier one. In Berlin, 02:30 on the autumn
    // change day uses the offset of +2 hours and gives 00:30 UTC.
    return (t.time_since_epoch() - milliseconds(info.first.offset)).count();
  }
  return kMax;
}

Anchors repeat_anchors(std::string_view time, const date::time_zone* zone, int64_t now_ms) {
  auto hm = parse_clock_time(time).value_or(std::pair<unsigned, unsigned>{7, 0});
  const date::year_month_day today = local_date(zone, now_ms);
  // If today's time is still ahead, the latest anchor is yesterday's. At 06:00 on a Tuesday with
  // 07:00 set, a is Monday, n Tuesday and p Sunday.
  const date::year_month_day day =
      local_time_ms(zone, today, hm.first, hm.second) > now_ms ? shift_days(today, -1) : today;
  return {local_time_ms(zone, day, hm.first, hm.second),
          local_time_ms(zone, shift_days(day, 1), hm.first, hm.second),
          local_time_ms(zone, shift_days(day, -1), hm.first, hm.second)};
}

// Targets that were not ready don't spoil a success, but at least one ok is needed, so an empty
// result list is a failure.
bool run_succeeded(const std::vector<TargetResult>& results) {
  bool any_ok = false;
  for (const TargetResult& r : results) {
    if (r.outcome == WakeOutcome::ok)
      any_ok = true;
    else if (r.outcome != WakeOutcome::notReady)
      return false;
  }
  return any_ok;
}

uint32_t next_attempt_count(const std::vector<TargetResult>& results, uint32_t previous) {
  bool any_failed = false, only_not_ready = true;
  for (const TargetResult& r : results) {
    if (r.outcome == WakeOutcome::ok) continue;
    any_failed = true;
    only_not_ready = only_not_ready && r.outcome == WakeOutcome::notReady;
  }
  // When nothing but unready targets failed, the count jumps to the limit and no retry follows.
  if (any_failed && only_not_ready) return kAttemptLimit;
  return previous == UINT32_MAX ? previous : previous + 1;
}

RetryLists retry_lists_after_run(const std::vector<TargetResult>& results, RetryLists previous) {
  size_t failed = 0;
  for (const TargetResult& r : results) failed += r.outcome != WakeOutcome::ok;
  // If the whole run failed, the earlier lists stay: a retry narrowed to one target that fails
  // again is still narrowed next time. Empty lists mean the full selection to retry_selection.
  if (failed == 0 || failed == results.size()) return previous;
  RetryLists out;
  // Walking kWakeTargets gives a fixed order and lists a target once, however many results name
  // it.
  for (WakeTarget t : kWakeTargets)
    for (const TargetResult& r : results)
      if (r.outcome != WakeOutcome::ok && r.outcome != WakeOutcome::notReady && !r.account && r.target == t) {
        out.targets.push_back(t);
        break;
      }
  for (const TargetResult& r : results)
    if (r.outcome != WakeOutcome::ok && r.outcome != WakeOutcome::notReady && r.account)
      out.accounts.push_back(*r.account);
  // unique removes only neighbouring duplicates, so the sort must come first.
  std::sort(out.accounts.begin(), out.accounts.end());
  out.accounts.erase(std::unique(out.accounts.begin(), out.accounts.end()), out.accounts.end());
  return out;
}

Selection retry_selection(const AutoStartSettings& s, const std::vector<WakeTarget>& retry,
                          const std::vector<std::string>& retry_accounts) {
  if (retry.empty() && retry_accounts.empty()) return everything(s);
  Selection out;
  // Filtering the current settings drops targets deselected since the failure. The result can be
  // empty, which the rules treat as nothing due.
  for (WakeTarget t : s.targets)
    if (sorted_has(retry, t)) out.targets.push_back(t);
  for (const AccountTarget& a : s.account_targets)
    if (std::find(retry_accounts.begin(), retry_accounts.end(), a.account) != retry_accounts.end())
      out.accounts.push_back(a);
  return out;
}

std::optional<DueStart> daily_rule(const AutoStartSettings& s, const AutoStartState& state,
                                   const date::time_zone* zone, int64_t now_ms) {
  if (!s.on || !any_selected(s)) return std::nullopt;
  DueStart due;
  due.daily = true;
  due.date = daily_window_date(s.time, zone, now_ms).value_or(format_iso_date(local_date(zone, now_ms)));
  if (!daily_due(s.time, state.last_run_date, due.date, zone, now_ms)) return std::nullopt;
  uint32_t attempt = 0;
  // Attempts of another date don't count, so a new window starts at 0 with everything selected.
  if (state.daily && state.daily->date == due.date) {
    if (state.daily->count >= kAttemptLimit || now_ms - state.daily->last_ms < kRetrySpacingMs) return std::nullopt;
    due.selection = retry_selection(s, state.daily->retry, state.daily->retry_accounts);
    attempt = state.daily->count;
  } else {
    due.selection = everything(s);
  }
  if (due.selection.targets.empty() && due.selection.accounts.empty()) return std::nullopt;
  // The attempt number makes the slot differ per retry: the first try ends in ":0", the next in
  // ":1".
  due.slot = "daily:" + due.date + ":" + std::to_string(attempt);
  return due;
}

std::optional<DueStart> repeat_rule(const AutoStartSettings& s, const AutoStartState& state,
                                    const date::time_zone* zone, int64_t now_ms) {
  if (!s.on || !s.repeat || !any_selected(s)) return std::nullopt;
  const int64_t interval = int64_t(interval_ms_minutes(s)) * 60000;
  const Anchors an = repeat_anchors(s.time, zone, now_ms);
  const int64_t last = state.last_start_ms;
  DueStart due;
  due.daily = false;
  // After a start since the latest anchor, the next is due one interval later: 07:05 plus 300
  // minutes gives 12:05.
  if (an.a <= last && last <= now_ms) {
    if (now_ms < saturating_add(last, interval)) return std::nullopt;
    due.base = last;
  } else {
    // Without such a start, the hold-off of 181 minutes lets the 180-minute daily window pass
    // first. Nothing repeats if the last start is older than the previous anchor.
    if (now_ms <= saturating_add(an.a, kRepeatHoldOffMs) || last < an.p) return std::nullopt;
    due.base = an.a;
  }
  // Leaves a full interval free before the next daily time: with 300 minutes and 07:00, the latest
  // repeat is at 02:00.
  if (saturating_add(now_ms, interval) > an.n) return std::nullopt;
  uint32_t attempt = 0;
  if (state.repeat && state.repeat->base == due.base) {
    if (state.repeat->count >= kAttemptLimit || now_ms - state.repeat->last_ms < kRetrySpacingMs) return std::nullopt;
    due.selection = retry_selection(s, state.repeat->retry, state.repeat->retry_accounts);
    attempt = state.repeat->count;
  } else {
    due.selection = everything(s);
  }
  if (due.selection.targets.empty() && due.selection.accounts.empty()) return std::nullopt;
  due.slot = "repeat:" + std::to_string(due.base) + ":" + std::to_string(attempt);
  return due;
}

void record_run(AutoStartState& state, const DueStart& due, const std::vector<TargetResult>& results,
                int64_t end_ms) {
  const bool success = run_succeeded(results);
  std::optional<Attempts>& slot = due.daily ? state.daily : state.repeat;
  uint32_t count = 0;
  if (success) {
    if (due.daily) state.last_run_date = due.date;
    slot.reset();
    // The end of a successful daily or repeat run becomes the base for the next repeat. A failure
    // leaves it alone, so retries keep their base.
    state.last_start_ms = end_ms;
  } else {
    const bool same = slot && (due.daily ? slot->date == due.date : slot->base == due.base);
    // Copied before slot is overwritten below. A record of another date or base is ignored, and
    // counting begins again.
    const std::optional<Attempts> prev = same ? slot : std::nullopt;
    Attempts next;
    next.date = due.daily ? due.date : std::string();
    next.base = due.daily ? 0 : due.base;
    count = next_attempt_count(results, prev ? prev->count : 0);
    next.count = count;
    next.last_ms = end_ms;
    RetryLists lists = retry_lists_after_run(
        results, prev ? RetryLists{prev->retry, prev->retry_accounts} : RetryLists{});
    next.retry = std::move(lists.targets);
    next.retry_accounts = std::move(lists.accounts);
    slot = std::move(next);
  }
  // The last value is true while a failed run has attempts left, that is at counts 1 and 2 but not
  // at 3.
  state.last = LastRun{end_ms, results, success, !success && count < kAttemptLimit};
}

}  // namespace bv
