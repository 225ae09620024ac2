// The uniform reading that every source's raw figures are mapped to, the provider card a
// run builds per source, and the small rules every mapping shares to fill a reading:
// numbers, times, labels and the adding of a window.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "core/providers.hpp"
#include "core/settings.hpp"

namespace bv {

// The byte values are what the pages' words are looked up by.
enum class WindowKind : std::uint8_t { s = 0, d = 1, w = 2, mo = 3 };

enum class CardState : std::uint8_t {
  not_detected = 0,
  detected_not_configured = 1,
  ok = 2,
  auth_needed = 3,
  format_changed = 4,
  managed_by_org = 5,
  error = 6,
  not_running = 7,
};

// Times are ms since the epoch as floats; a window's resets_at is set only when it lies
// after the run's now.
struct UsageWindow {
  std::string id;  // stable between readings: the pages key history and alerts on it
  WindowKind kind = WindowKind::s;
  std::uint32_t left_pct = 0;  // 0 to 100
  std::optional<double> resets_at;
  std::optional<std::string> group;  // none for a source's main limit
  std::optional<double> mins;
  std::string group_id;  // shared by the windows of one limit
};

struct Balance {
  std::string id;
  double amount = 0;
  std::string unit;
  std::optional<std::string> currency;
};

struct SpendEntry {
  std::string id;
  double amount = 0;
  std::string currency;
  std::optional<WindowKind> period;
};

struct UsedAmount {
  std::string id;
  double amount = 0;
  std::string unit;
  std::optional<WindowKind> period;
};

struct Reading {
  std::optional<std::string> plan;
  std::vector<UsageWindow> windows;
  std::vector<Balance> balances;
  std::vector<SpendEntry> spend;
  std::vector<UsedAmount> used;
  std::optional<double> renews_at;  // set only when it lies after now
  std::vector<std::string> detail;  // each word at most once
};

struct ProviderCard {
  std::optional<std::int64_t> age_s;
  std::optional<Reading> reading;
  std::optional<std::string> error;
  std::string id;    // the provider's alias
  std::string name;  // the provider id
  bool detected = false;
  VisibilityMode visibility = VisibilityMode::automatic;
  ProviderKind kind = ProviderKind::local_cli;
  CardState state = CardState::not_detected;
};

// ---- Building blocks of the mappings ----

// The member of an object, or nullptr when `value` is no object or lacks it.
const Json* member(const Json& value, std::string_view key);
const Json* member(const Json* value, std::string_view key);

// A JSON number of any representation as a float, when finite; else none.
std::optional<double> finite_number(const Json* value);
// Like finite_number, and also a string that reads as a finite number once trimmed.
std::optional<double> json_number(const Json* value);

// floor(x + 1e-9) held to 0..100; the 1e-9 keeps 0.29 * 100 from falling to 28.
std::uint32_t left_pct(double x);

// A finite number above 1e12 is ms, any other finite number seconds; else none.
std::optional<double> sec_to_ms(const Json* value);

// RFC 3339 (separator T, t or space), then "Y-m-dTH:M:S[.f]" and "Y-m-dTH:M" as UTC,
// then "Y-m-d" as midnight UTC; none when no form reads the whole text.
std::optional<double> parse_time_ms(std::string_view text);

// The UTC month "YYYY-MM" holding the time; empty outside the calendar's range.
std::string month_key(std::int64_t ms);
// 00:00 UTC of the first day of the month after the one holding the time, in ms.
double next_month_start_ms(std::int64_t ms);

// A label: control characters U+0000..U+001F and U+007F dropped, white space trimmed,
// cut to 40 UTF-16 units at a character boundary; none when nothing is left.
std::optional<std::string> clean_label(std::string_view text);
// The same for a JSON value: only a string gives a label.
std::optional<std::string> clean_label(const Json* value);

// A number as it appears inside ids: integer digits when whole and below 9e15, else the
// shortest round-trip digits without exponent and without a trailing ".0".
std::string id_number_text(double v);
std::string format_int(std::int64_t n);

// The kind of a window of this many minutes; none when not positive.
std::optional<WindowKind> kind_for_minutes(double mins);

// Appends the window unless its reset time has come (now >= resets_at); a kept window
// keeps resets_at only when it lies after now.
void window_to_gauge(std::vector<UsageWindow>& windows, UsageWindow window, std::int64_t now_ms);
// Sets renews_at when the time lies after now.
void set_renewal(Reading& reading, std::optional<double> at, std::int64_t now_ms);
// Adds a detail word unless it is already there.
void add_detail(Reading& reading, std::string_view word);

}  // namespace bv
