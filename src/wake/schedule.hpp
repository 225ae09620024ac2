// The auto-start's pure rules in local time: the daily window and its date, the
// repeat anchors, which start is due with its slot text and selection, and how a run is
// recorded. Each takes the settings, the state, now (ms) and the zone.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <date/tz.h>

#include "wake/autostart_files.hpp"
#include "wake/autostart_settings.hpp"

namespace bv {

inline constexpr int64_t kDailyWindowMinutes = 180;
inline constexpr int64_t kWrapThresholdMinutes = 1260;
inline constexpr int64_t kRepeatHoldOffMs = 10860000;
inline constexpr int64_t kRetrySpacingMs = 1800000;
inline constexpr uint32_t kAttemptLimit = 3;

// The zone of a name ("Europe/Berlin"); none when unknown.
const date::time_zone* zone_named(std::string_view name);

std::string format_iso_date(const date::year_month_day& day);
date::year_month_day local_date(const date::time_zone* zone, int64_t ms);
unsigned minute_of_day(const date::time_zone* zone, int64_t ms);

std::optional<std::string> daily_window_date(std::string_view time, const date::time_zone* zone, int64_t now_ms);
bool daily_due(std::string_view time, std::string_view last_date, std::string_view window_date,
               const date::time_zone* zone, int64_t now_ms);
std::optional<std::string> remind_due_date(const AutoStartSettings& s, std::string_view last_remind,
                                           const date::time_zone* zone, int64_t now_ms);

// The instant of hh:mm on a local date; a missing time is taken an hour later, and when
// that is missing too the result is INT64_MAX.
int64_t local_time_ms(const date::time_zone* zone, const date::year_month_day& day, unsigned hour,
                      unsigned minute);

struct Anchors {
  int64_t a = 0, n = 0, p = 0;  // latest daily time at or before now, the next, the one before
};
Anchors repeat_anchors(std::string_view time, const date::time_zone* zone, int64_t now_ms);

bool run_succeeded(const std::vector<TargetResult>& results);
uint32_t next_attempt_count(const std::vector<TargetResult>& results, uint32_t previous);
struct RetryLists {
  std::vector<WakeTarget> targets;
  std::vector<std::string> accounts;
};
RetryLists retry_lists_after_run(const std::vector<TargetResult>& results, RetryLists previous);
struct Selection {
  std::vector<WakeTarget> targets;
  std::vector<AccountTarget> accounts;
};
Selection retry_selection(const AutoStartSettings& s, const std::vector<WakeTarget>& retry,
                          const std::vector<std::string>& retry_accounts);

struct DueStart {
  bool daily = true;
  std::string date;  // daily: the window date
  int64_t base = 0;  // repeat: the step's base
  std::string slot;
  Selection selection;
};
std::optional<DueStart> daily_rule(const AutoStartSettings& s, const AutoStartState& state,
                                   const date::time_zone* zone, int64_t now_ms);
std::optional<DueStart> repeat_rule(const AutoStartSettings& s, const AutoStartState& state,
                                    const date::time_zone* zone, int64_t now_ms);

// Applies a finished run to a freshly loaded state.
void record_run(AutoStartState& state, const DueStart& due, const std::vector<TargetResult>& results,
                int64_t end_ms);

// a + b without passing INT64_MAX or INT64_MIN.
int64_t saturating_add(int64_t a, int64_t b);

}  // namespace bv
