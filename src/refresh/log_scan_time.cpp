// RFC 3339 time stamps and local calendar days for the conversation-log scan.
#include "refresh/log_scan_time.hpp"

#include <ctime>
#include <utility>

#include <fmt/format.h>

namespace bv::log_scan {
namespace {

// Turns RFC 3339 text into epoch seconds, and epoch seconds into a local calendar day that prints
// as a date. Dates and instants meet in day counts since 1970-01-01, which days_from_civil makes
// and day_key turns back. LocalDays works out the zone's shift once per quarter hour and reuses
// it, so nearby instants cost little more than a division. That cache changes on lookups without a
// lock, so threads must not share one object unguarded.
constexpr int64_t kQuarter = 900;
// No real shift has this value, so it can stand beside the shifts in the same map.
constexpr int64_t kMixed = INT64_MIN;

// Rounds down where C++ division truncates: -1 / 86400 is 0, but the second before the epoch
// belongs to day -1.
int64_t floor_div(int64_t a, int64_t b) {
  int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Digits at s[at..at+n) as a number, or -1.
int digits(std::string_view s, size_t at, size_t n) {
  int v = 0;
  for (size_t i = at; i < at + n; ++i) {
    char c = s[i];
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return v;
}

bool leap_year(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned month_days(int64_t y, unsigned m) {
  static constexpr unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap_year(y) ? 29 : kDays[m - 1];
}

}  // namespace

int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
  // Years run from March, so a leap day comes last; January and February count to the year before.
  y -= m <= 2;
  const int64_t era = floor_div(y, 400);
  const int64_t yoe = y - era * 400;
  // 1970-01-01 becomes year 1969: era 4, yoe 369, doy 306, doe 135080. 4 * 146097 + 135080 is
  // 719468, so the result is 0.
  const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

std::string day_key(int64_t day) {
  const int64_t z = day + 719468;
  const int64_t era = floor_div(z, 146097);
  const int64_t doe = z - era * 146097;
  // Takes the leap days out before dividing by 365. The last term keeps day 146096, the end of an
  // era, in year 399 instead of 400.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  const int64_t y = yoe + era * 400 + (m <= 2);
  return fmt::format("{:04}-{:02}-{:02}", y, m, d);
}

std::optional<int64_t> rfc3339_seconds(std::string_view s) {
  // 2025-01-31T23:30:00 is 19 bytes; then an optional fraction and the offset.
  if (s.size() < 20 || s[4] != '-' || s[7] != '-' || s[13] != ':' || s[16] != ':')
    return std::nullopt;
  if (s[10] != 'T' && s[10] != 't' && s[10] != ' ') return std::nullopt;
  const int year = digits(s, 0, 4), month = digits(s, 5, 2), day = digits(s, 8, 2);
  const int hour = digits(s, 11, 2), minute = digits(s, 14, 2), second = digits(s, 17, 2);
  // The -1 of digits fails here too, and the month is checked before month_days uses it as an
  // index.
  if (year < 0 || month < 1 || month > 12 || day < 1 ||
      static_cast<unsigned>(day) > month_days(year, static_cast<unsigned>(month)))
    return std::nullopt;
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 60)
    return std::nullopt;
  size_t i = 19;
  if (s[i] == '.') {
    size_t start = ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    if (i == start) return std::nullopt;
  }
  if (i >= s.size()) return std::nullopt;
  int64_t offset = 0;
  if (s[i] == 'Z' || s[i] == 'z') {
    if (i + 1 != s.size()) return std::nullopt;
  } else if (s[i] == '+' || s[i] == '-') {
    // Exactly six characters must be left, which also keeps the reads up to s[i + 5] inside the
    // text.
    if (s.size() - i != 6 || s[i + 3] != ':') return std::nullopt;
    const int oh = digits(s, i + 1, 2), om = digits(s, i + 4, 2);
    if (oh < 0 || oh > 23 || om < 0 || om > 59) return std::nullopt;
    offset = (oh * 3600 + om * 60) * (s[i] == '-' ? -1 : 1);
  } else {
    return std::nullopt;
  }
  const int64_t days = days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  const int64_t clock = hour * 3600 + minute * 60 + (second == 60 ? 59 : second);
  // 23:30 at -05:00 has offset -18000, so subtracting it gives 04:30 UTC on the next day.
  return days * 86400 + clock - offset;
}

// localtime_r need not read the zone settings itself, so they are loaded here.
LocalDays::LocalDays() { tzset(); }

namespace {

// The local date and clock of t as (day, seconds into the day).
std::optional<std::pair<int64_t, int64_t>> local_clock(int64_t t) {
  const time_t tt = static_cast<time_t>(t);
  std::tm tm{};
  if (!localtime_r(&tt, &tm)) return std::nullopt;
  const int64_t day = days_from_civil(int64_t{tm.tm_year} + 1900, static_cast<unsigned>(tm.tm_mon + 1),
                                      static_cast<unsigned>(tm.tm_mday));
  return std::pair{day, int64_t{tm.tm_hour} * 3600 + tm.tm_min * 60 + tm.tm_sec};
}

}  // namespace

std::optional<int64_t> LocalDays::shift_of(int64_t t) {
  auto local = local_clock(t);
  if (!local) return std::nullopt;
  return local->first * 86400 + local->second - t;
}

std::optional<int64_t> LocalDays::day_of(int64_t t) {
  const int64_t quarter = floor_div(t, kQuarter);
  if (quarter != last_quarter_) {
    auto it = quarters_.find(quarter);
    if (it == quarters_.end()) {
      auto a = shift_of(quarter * kQuarter);
      auto b = shift_of(quarter * kQuarter + kQuarter - 1);
      // A failed conversion is also stored as kMixed, so each instant in that quarter is then
      // converted by itself.
      it = quarters_.emplace(quarter, a && b && *a == *b ? *a : kMixed).first;
    }
    if (it->second == kMixed) {
      auto local = local_clock(t);
      if (!local) return std::nullopt;
      return local->first;
    }
    last_quarter_ = quarter;
    last_shift_ = it->second;
  }
  // With a shift of 3600, t = 84600 (23:30 UTC on day 0) becomes 88200, which is day 1.
  return floor_div(t + last_shift_, 86400);
}

}  // namespace bv::log_scan
