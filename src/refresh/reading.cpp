// The shared rules of the mappings: numbers, times, month keys, labels, id numbers and
// the adding of windows, detail words and renewal times.
#include "refresh/reading.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "core/text.hpp"

namespace bv {

// Reads loosely typed JSON values and texts into numbers, times, labels and window kinds, and adds
// results to a reading. An absent or unfit value comes back as null or an empty optional, not as
// an error, so a lookup can be passed straight to a conversion. Time texts go through TimeText and
// day counts to milliseconds in UTC; month_key and next_month_start_ms go from milliseconds back
// to calendar dates. The functions at the end change their target in place and silently leave out
// what does not qualify.
const Json* member(const Json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  auto it = value.find(key);
  return it == value.end() ? nullptr : &*it;
}

// Passes null on, so nested lookups can be chained with one check at the end. The result points
// into the JSON value and is good only while that value lives unchanged.
const Json* member(const Json* value, std::string_view key) {
  return value ? member(*value, key) : nullptr;
}

std::optional<double> finite_number(const Json* value) {
  if (!value || !value->is_number()) return std::nullopt;
  const double v = value->get<double>();
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

static std::optional<double> parse_float_text(std::string_view text) {
  // from_chars takes a leading '-' but no '+', so the plus is removed by hand. Without the second
  // test "+-5" would then read as -5.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  double v = 0;
  auto res = std::from_chars(text.data(), text.data() + text.size(), v);
  // The number must use up the whole text, so "12abc" is refused.
  if (res.ec != std::errc{} || res.ptr != text.data() + text.size()) return std::nullopt;
  return v;
}

std::optional<double> json_number(const Json* value) {
  if (!value) return std::nullopt;
  if (value->is_number()) return finite_number(value);
  if (!value->is_string()) return std::nullopt;
  auto v = parse_float_text(trim_view(value->get_ref<const std::string&>()));
  // from_chars also reads words such as "inf" and "nan", which are dropped here.
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return v;
}

std::uint32_t left_pct(double x) {
  // The small addition makes up for rounding in earlier arithmetic: 56.99999999999999 counts as
  // 57, while 56.9 still gives 56.
  const double v = std::floor(x + 1e-9);
  if (!(v > 0)) return 0;  // also NaN
  if (v >= 100) return 100;
  return static_cast<std::uint32_t>(v);
}

std::optional<double> sec_to_ms(const Json* value) {
  auto v = finite_number(value);
  if (!v) return std::nullopt;
  // Values above 1e12 are taken as milliseconds already: 1700000000 becomes 1700000000000, and
  // 1700000000000 stays as it is.
  return *v > 1e12 ? *v : *v * 1000;
}

// ---- Calendar ----

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  // Subtracting 399 first makes the division round down for negative years: -1 gives -400 / 400 =
  // -1, so yoe stays within 0 to 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Days since 1 March: (153 * 1 + 2) / 5 is 31 for April and (153 * 2 + 2) / 5 is 61 for May.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
  std::int64_t year;
  unsigned month;
  unsigned day;
};

// The inverse of days_from_civil; a change to the epoch shift or the March-based year in one must
// be made in the other.
Civil civil_from_days(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  // mp counts from March, so 0 to 9 are March to December, and 10 and 11 are January and February,
  // for which the year goes up by one below.
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2), m, d};
}

bool leap_year(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned days_in_month(std::int64_t y, unsigned m) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap_year(y) ? 29 : kDays[m - 1];
}

constexpr std::int64_t kMsPerDay = 86400000;

// Rounds down so that times before 1970 fall on the right day: -1 ms belongs to day -1, not day 0.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Reads fixed-width fields of a date-time text from the front.
class TimeText {
 public:
  // Keeps a view, so the text must outlive the reader.
  explicit TimeText(std::string_view text) : text_(text) {}
  bool done() const { return pos_ == text_.size(); }
  bool peek(char c) const { return pos_ < text_.size() && text_[pos_] == c; }
  // Moves on only when the character matches, so a caller can try one alternative after another.
  bool take(char c) {
    if (!peek(c)) return false;
    ++pos_;
    return true;
  }
  bool take_any(std::string_view set) {
    if (pos_ >= text_.size() || set.find(text_[pos_]) == std::string_view::npos) return false;
    ++pos_;
    return true;
  }
  std::optional<unsigned> digits(std::size_t n) {
    // pos_ never passes the end, so this subtraction cannot wrap. A failed read leaves the
    // position where it was.
    if (text_.size() - pos_ < n) return std::nullopt;
    unsigned v = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const char c = text_[pos_ + i];
      if (c < '0' || c > '9') return std::nullopt;
      v = v * 10 + static_cast<unsigned>(c - '0');
    }
    pos_ += n;
    return v;
  }
  // A '.' and at least one digit: the fraction in nanoseconds (digits past 9 ignored).
  std::optional<std::int64_t> fraction() {
    if (!take('.')) return std::nullopt;
    std::size_t n = 0;
    std::int64_t nanos = 0;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
      if (n < 9) nanos = nanos * 10 + (text_[pos_] - '0');
      ++n;
      ++pos_;
    }
    if (n == 0) return std::nullopt;
    // Scales short fractions up to nanoseconds: ".5" is read as 5 and becomes 500000000.
    for (; n < 9; ++n) nanos *= 10;
    return nanos;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

struct DateTime {
  std::int64_t seconds = 0;  // since the epoch, before any offset
  std::int64_t nanos = 0;
};

std::optional<std::int64_t> read_date(TimeText& t) {
  auto y = t.digits(4);
  if (!y || !t.take('-')) return std::nullopt;
  auto m = t.digits(2);
  if (!m || !t.take('-')) return std::nullopt;
  auto d = t.digits(2);
  // The month's range is tested before days_in_month, which uses it as an index.
  if (!d || *m < 1 || *m > 12 || *d < 1 || *d > days_in_month(*y, *m)) return std::nullopt;
  return days_from_civil(*y, *m, *d);
}

// H:M, then with `seconds` also :S and an optional fraction.
std::optional<DateTime> read_time(TimeText& t, std::int64_t days, bool seconds) {
  auto h = t.digits(2);
  if (!h || !t.take(':')) return std::nullopt;
  auto mi = t.digits(2);
  if (!mi || *h > 23 || *mi > 59) return std::nullopt;
  DateTime out{days * 86400 + *h * 3600 + *mi * 60, 0};
  if (!seconds) return out;
  if (!t.take(':')) return std::nullopt;
  auto s = t.digits(2);
  // Second 60 is refused here, whereas rfc3339_seconds of the log scan accepts it.
  if (!s || *s > 59) return std::nullopt;
  out.seconds += *s;
  if (t.peek('.')) {
    auto f = t.fraction();
    if (!f) return std::nullopt;
    out.nanos = *f;
  }
  return out;
}

double to_ms(const DateTime& dt) {
  // Digits below a millisecond are dropped, not rounded.
  return static_cast<double>(dt.seconds * 1000 + dt.nanos / 1000000);
}

std::optional<double> parse_rfc3339(std::string_view text) {
  TimeText t(text);
  auto days = read_date(t);
  if (!days || !t.take_any("Tt ")) return std::nullopt;
  auto dt = read_time(t, *days, true);
  if (!dt) return std::nullopt;
  if (t.take_any("Zz")) return t.done() ? std::optional(to_ms(*dt)) : std::nullopt;
  int sign = 0;
  if (t.take('+'))
    sign = 1;
  else if (t.take('-'))
    sign = -1;
  else
    return std::nullopt;
  auto oh = t.digits(2);
  if (!oh || !t.take(':')) return std::nullopt;
  auto om = t.digits(2);
  if (!om || *oh > 23 || *om > 59 || !t.done()) return std::nullopt;
  // A clock at +02:00 runs ahead of UTC, so its offset is taken away: 1970-01-01T02:00:00+02:00
  // gives 0.
  dt->seconds -= sign * static_cast<std::int64_t>(*oh * 3600 + *om * 60);
  return to_ms(*dt);
}

// Has no offset to apply, so the clock is taken as UTC. Only a capital 'T' may separate date and
// time here.
std::optional<double> parse_naive(std::string_view text, bool seconds) {
  TimeText t(text);
  auto days = read_date(t);
  if (!days || !t.take('T')) return std::nullopt;
  auto dt = read_time(t, *days, seconds);
  if (!dt || !t.done()) return std::nullopt;
  return to_ms(*dt);
}

std::optional<double> parse_date_only(std::string_view text) {
  TimeText t(text);
  auto days = read_date(t);
  if (!days || !t.done()) return std::nullopt;
  return static_cast<double>(*days * kMsPerDay);
}

}  // namespace

// Each parser must use up the whole text and the four forms exclude one another, so at most one of
// them can succeed.
std::optional<double> parse_time_ms(std::string_view text) {
  if (auto v = parse_rfc3339(text)) return v;
  if (auto v = parse_naive(text, true)) return v;
  if (auto v = parse_naive(text, false)) return v;
  return parse_date_only(text);
}

std::string month_key(std::int64_t ms) {
  const Civil c = civil_from_days(floor_div(ms, kMsPerDay));
  if (c.year < -262143 || c.year > 262142) return {};
  // Years outside four digits carry a sign, as in "+10000-01"; years beyond the limits above give
  // an empty key.
  if (c.year >= 0 && c.year <= 9999) return fmt::format("{:04}-{:02}", c.year, c.month);
  return fmt::format("{:+}-{:02}", c.year, c.month);
}

double next_month_start_ms(std::int64_t ms) {
  const Civil c = civil_from_days(floor_div(ms, kMsPerDay));
  // 32 days after the first of a month always falls in the next one, since no month has more than
  // 31 days and two together have at least 59. From 1 December this reaches 2 January, which also
  // moves the year on.
  const std::int64_t later = days_from_civil(c.year, c.month, 1) + 32;
  const Civil n = civil_from_days(later);
  return static_cast<double>(days_from_civil(n.year, n.month, 1)) * kMsPerDay;
}

// ---- Labels and texts ----

std::optional<std::string> clean_label(std::string_view text) {
  std::string kept;
  Utf8Decoder dec(text);
  while (auto step = dec.next()) {
    // Control characters go before the trim, so blanks that stood behind them at the ends are
    // trimmed as well.
    if (step->valid && (step->cp < 0x20 || step->cp == 0x7F)) continue;
    if (step->valid)
      kept.append(text.substr(step->offset, step->length));
    else
      append_utf8(kept, kReplacementChar);
  }
  // A view into kept, which must stay unchanged until the copy below is finished.
  const std::string_view trimmed = trim_view(kept);
  if (trimmed.empty()) return std::nullopt;
  std::string out;
  std::size_t units = 0;
  Utf8Decoder cut(trimmed);
  while (auto step = cut.next()) {
    // Counts UTF-16 units, in which characters from U+10000 up take two. One that would pass 40 is
    // left out whole.
    units += step->cp >= 0x10000 ? 2 : 1;
    if (units > 40) break;
    out.append(trimmed.substr(step->offset, step->length));
  }
  return out;
}

std::optional<std::string> clean_label(const Json* value) {
  if (!value || !value->is_string()) return std::nullopt;
  return clean_label(value->get_ref<const std::string&>());
}

std::string id_number_text(double v) {
  if (!std::isfinite(v)) return number_text(v);
  // Below 9e15 a whole double is exact and fits the integer type, so 42.0 gives "42" and negative
  // zero gives "0".
  if (std::fabs(v) < 9e15 && v == std::trunc(v)) return format_int(static_cast<std::int64_t>(v));
  char buf[400];
  // Fixed notation avoids an exponent: 1e20 is written with all its 21 digits. The largest double
  // needs 309 digits, and the buffer has room for that and for the long fractions of tiny values.
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return std::string(buf, res.ptr);
}

std::string format_int(std::int64_t n) { return fmt::format("{}", n); }

std::optional<WindowKind> kind_for_minutes(double mins) {
  // Written as a negation so that NaN is refused along with zero and negative lengths.
  if (!(mins > 0)) return std::nullopt;
  // The limits are 12 hours, 2 days and 10 days, so 300 minutes gives s, 1440 gives d, 10080 gives
  // w and 43200 gives mo.
  if (mins <= 720) return WindowKind::s;
  if (mins <= 2880) return WindowKind::d;
  if (mins <= 14400) return WindowKind::w;
  return WindowKind::mo;
}

// ---- Filling a reading ----

void window_to_gauge(std::vector<UsageWindow>& windows, UsageWindow window, std::int64_t now_ms) {
  const double now = static_cast<double>(now_ms);
  // A reset exactly at now_ms counts as ended; a window without a reset time is kept.
  if (window.resets_at && now >= *window.resets_at) return;  // its period has ended
  windows.push_back(std::move(window));
}

void set_renewal(Reading& reading, std::optional<double> at, std::int64_t now_ms) {
  // An empty or past time leaves an earlier renewal in place instead of clearing it.
  if (at && *at > static_cast<double>(now_ms)) reading.renews_at = at;
}

void add_detail(Reading& reading, std::string_view word) {
  // Repeats are skipped, so the words stay unique and in the order they were first added.
  if (std::find(reading.detail.begin(), reading.detail.end(), word) == reading.detail.end())
    reading.detail.emplace_back(word);
}

}  // namespace bv
