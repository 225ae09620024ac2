// Day keys of log lines: RFC 3339 time stamps read exactly and placed on the local
// calendar of the process's time zone.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace bv::log_scan {

// Seconds since the epoch of "YYYY-MM-DDTHH:MM:SS[.frac](Z|+HH:MM|-HH:MM)" (T and Z in
// either case, or a space for T), the fraction dropped; none for any other text or a
// date or time that does not exist. A leap second (:60) counts as :59.
std::optional<int64_t> rfc3339_seconds(std::string_view text);

// Local calendar day (days since 1970-01-01) of instants, in the zone the C library
// uses (TZ, else /etc/localtime), read when the object is made.
class LocalDays {
 public:
  LocalDays();
  std::optional<int64_t> day_of(int64_t unix_seconds);

 private:
  std::optional<int64_t> shift_of(int64_t t);  // local clock seconds minus t

  // Results per quarter hour: the zone's shift when it is the same at both ends of the
  // quarter (no zone changes twice within 15 minutes), else kMixed.
  std::unordered_map<int64_t, int64_t> quarters_;
  int64_t last_quarter_ = INT64_MIN;
  int64_t last_shift_ = 0;
};

// The day written "%Y-%m-%d".
std::string day_key(int64_t day);

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t days_from_civil(int64_t y, unsigned m, unsigned d);

}  // namespace bv::log_scan
