// The Claude Code usage reader: one niced "/usage" run, the JSON envelope, the limit
// lines and their reset moments read in the local zone handed in.
#include "providers/claude_usage.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "core/clock.hpp"
#include "core/process.hpp"
#include "core/regex.hpp"
#include "core/text.hpp"
#include "providers/claude_run.hpp"

namespace bv {
namespace {

using std::chrono::hours;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using std::chrono::system_clock;

// Groups: 1 the window, 2 the text in brackets, 3 the percentage, 4 the reset text up to a bracket
// or the line's end. "Current week (all models): 40% used · resets Oct 9, 7pm (UTC)" gives "week",
// "all models", "40" and "Oct 9, 7pm " with a trailing blank. The bytes C2 B7 are the middle dot
// in UTF-8.
constexpr std::string_view kLinePattern =
    "(?m)^\\s*Current (session|5-hour|week)(?: \\(([^)]*)\\))?: (\\d+)% used"
    "(?: \xC2\xB7 resets ([^(\\n]+))?";
// Groups: 1 month, 2 day, 3 year, 4 hour, 5 minutes, 6 am or pm. The date part is optional as a
// whole, so "7pm", "Oct 9 at 7:30pm" and "Oct 9, 2030, 7pm" all match. There is no end anchor, so
// text after am or pm is ignored.
constexpr std::string_view kResetPattern =
    "^(?:([A-Z][a-z]{2}) (\\d{1,2})(?:, (\\d{4}))?(?: at|,) )?(\\d{1,2})(?::(\\d{2}))?\\s*(am|pm)";
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The pattern is compiled once, at the first use.
const Regex& line_regex() {
  static const Regex regex(kLinePattern);
  return regex;
}
const Regex& reset_regex() {
  static const Regex regex(kResetPattern);
  return regex;
}

// ASCII digits only: \d also matches other scripts' digits, which do not count.
std::optional<unsigned> whole_number(std::string_view text) {
  unsigned value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The printed percentage; one too long for a double reads as not finite.
std::optional<double> percentage(std::string_view text) {
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Too many digits still count as a printed percentage: the line is kept, and window() writes the
  // value as null.
  if (ec == std::errc::result_out_of_range) return HUGE_VAL;
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

date::local_time<nanoseconds> to_local(const LocalNow& local) {
  const date::sys_time<nanoseconds> now = std::chrono::time_point_cast<nanoseconds>(local.now);
  // Without a zone, local time is taken to be UTC, as to_instant does on the way back.
  if (!local.zone) return date::local_time<nanoseconds>(now.time_since_epoch());
  return local.zone->to_local(now);
}

// The earlier instant of an ambiguous local time; none inside a gap.
std::optional<date::sys_seconds> to_instant(date::local_seconds t, const date::time_zone* zone) {
  if (!zone) return date::sys_seconds(t.time_since_epoch());
  const date::local_info info = zone->get_info(t);
  if (info.result == date::local_info::nonexistent) return std::nullopt;
  // For an ambiguous time `first` is the offset in force before the change. When clocks go back
  // from UTC+2 to UTC+1, 02:30 becomes 00:30 UTC and not 01:30.
  return date::sys_seconds(t.time_since_epoch()) - info.first.offset;
}

// Both keys are always present, with null for an unknown value, so a window keeps one shape.
Json window(std::optional<double> used, std::optional<int64_t> resets_at) {
  Json w = Json::object();
  w["used_percentage"] = used && std::isfinite(*used) ? Json(*used) : Json(nullptr);
  w["resets_at"] = resets_at ? Json(*resets_at) : Json(nullptr);
  return w;
}

bool only_blanks(std::string_view text) {
  return text.find_first_not_of(" \t\n\r") == std::string_view::npos;
}

// Judges text in which no limit line was found: a cost summary, a hint at /login or a mention of
// an API key in any letter case counts as signed out.
bool says_signed_out(std::string_view text) {
  if (text.find("Total cost:") != std::string_view::npos ||
      text.find("Estimated cost:") != std::string_view::npos ||
      text.find("/login") != std::string_view::npos)
    return true;
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return lower.find("api key") != std::string::npos;
}

}  // namespace

// Tries the given name, then the system's zone, then UTC, and returns null only when all three
// fail. The zone lookups throw on failure, so each has its own try block and a failure leads to
// the next.
const date::time_zone* local_zone(std::optional<std::string_view> tz_value) {
  if (tz_value) {
    std::string_view name = *tz_value;
    if (!name.empty() && name.front() == ':') name.remove_prefix(1);
    // A zoneinfo file path names the zone after its "zoneinfo/" part.
    if (const size_t at = name.rfind("zoneinfo/"); name.starts_with('/') && at != std::string_view::npos)
      name.remove_prefix(at + 9);
    if (!name.empty()) {
      try {
        return date::locate_zone(name);
      } catch (const std::exception&) {
      }
    }
  }
  try {
    return date::current_zone();
  } catch (const std::exception&) {
  }
  try {
    return date::locate_zone("UTC");
  } catch (const std::exception&) {
    return nullptr;
  }
}

LocalNow local_now() {
  const char* tz = std::getenv("TZ");
  return LocalNow{local_zone(tz ? std::optional<std::string_view>(tz) : std::nullopt),
                  system_clock::time_point(milliseconds(now_millis()))};
}

// Returns the reset as Unix seconds. The text is read as wall-clock time in the local zone and
// turned into an instant last, after the day has been settled.
std::optional<int64_t> claude_reset_moment(std::string_view text, const LocalNow& local) {
  const auto m = reset_regex().find(text);
  if (!m) return std::nullopt;
  const auto hour = whole_number((*m)[4]);
  const auto minutes = m->matched(5) ? whole_number((*m)[5]) : std::optional<unsigned>(0);
  if (!hour || !minutes || *minutes >= 60) return std::nullopt;
  // The remainder handles twelve o'clock: 12am gives 0, 12pm gives 12 and 7pm gives 19.
  const unsigned hour_of_day = *hour % 12 + ((*m)[6] == "pm" ? 12 : 0);

  const date::local_time<nanoseconds> now = to_local(local);
  const date::year_month_day today{date::floor<date::days>(now)};
  date::year_month_day day = today;
  const bool dated = m->matched(1);
  if (dated) {
    const auto month = std::find(kMonths.begin(), kMonths.end(), (*m)[1]);
    if (month == kMonths.end()) return std::nullopt;
    const auto day_number = whole_number((*m)[2]);
    if (!day_number) return std::nullopt;
    date::year year = today.year();
    if (m->matched(3))
      if (auto y = whole_number((*m)[3])) year = date::year(static_cast<int>(*y));
    day = date::year_month_day(year, date::month(static_cast<unsigned>(month - kMonths.begin()) + 1),
                               date::day(*day_number));
    // Rejects days the month does not have, such as Feb 30.
    if (!day.ok()) return std::nullopt;
  }
  date::local_seconds at = date::local_days(day) + hours(hour_of_day) + std::chrono::minutes(*minutes);
  // A reset printed without a year, or without any date, may lie past the turn of the year or of
  // the day. At 22:00, "1am" is first placed at 01:00 today, which has passed, so it moves to
  // tomorrow.
  if (at < now) {
    if (dated) {
      const date::year_month_day next = day + date::years(1);
      // Feb 29 has no counterpart in the year after, so no moment is given.
      if (!next.ok()) return std::nullopt;
      at = date::local_days(next) + hours(hour_of_day) + std::chrono::minutes(*minutes);
    } else {
      // Added to local time, before the conversion, so the clock time stays the same even if the
      // zone's offset changes overnight.
      at += hours(24);
    }
  }
  const auto instant = to_instant(at, local.zone);
  if (!instant) return std::nullopt;
  return instant->time_since_epoch().count();
}

// One readable limit line is enough for a reading. Only a text without one is an error, and only
// then is it searched for signs of a missing sign-in.
std::expected<Json, std::string> claude_usage_from_text(std::string_view text,
                                                        const LocalNow& local) {
  Json reading = Json::object();
  for (const Match& m : line_regex().find_all(text)) {
    const auto used = percentage(m[3]);
    if (!used) continue;
    std::optional<int64_t> resets_at;
    // A reset time that cannot be read leaves resets_at null but keeps the percentage.
    if (m.matched(4)) resets_at = claude_reset_moment(trim(m[4]), local);
    if (m[1] == "week") {
      // A week line with a name other than "all models" is one model's limit and is added to the
      // list; the others set the overall seven-day window.
      if (m.matched(2) && m[2] != "all models") {
        if (!reading.contains("models") || !reading["models"].is_array())
          reading["models"] = Json::array();
        Json model = window(used, resets_at);
        model["name"] = std::string(m[2]);
        reading["models"].push_back(std::move(model));
      } else {
        reading["sevenDay"] = window(used, resets_at);
      }
    } else {
      // "session" and "5-hour" lines share this key, so if both appear the later one stays.
      reading["fiveHour"] = window(used, resets_at);
    }
  }
  if (!reading.empty()) return reading;
  if (says_signed_out(text)) return std::unexpected(std::string("not signed in"));
  return std::unexpected(std::string("no limits"));
}

std::expected<Json, std::string> claude_usage_from_answer(std::string_view stdout_text,
                                                          std::optional<int> code,
                                                          const LocalNow& local) {
  const auto answer = parse_json(stdout_text);
  // The exit code only goes into this message. An answer that parses as JSON is read whatever the
  // code was.
  if (!answer) {
    return std::unexpected("unreadable answer (" +
                           std::string(only_blanks(stdout_text) ? "empty" : "not JSON") +
                           ", exit " + (code ? std::to_string(*code) : std::string("none")) +
                           ", " + std::to_string(stdout_text.size()) + " bytes)");
  }
  // JSON without a text "result" leaves this empty, which ends as "no limits" below.
  std::string text;
  if (answer->is_object())
    if (auto it = answer->find("result"); it != answer->end() && it->is_string())
      text = it->get<std::string>();
  return claude_usage_from_text(text, local);
}

Task<std::expected<Json, std::string>> read_claude_cli_usage(ClaudeUsageRun run, LocalNow local) {
  if (!run.tool) co_return std::unexpected(std::string("Claude Code is not installed"));
  Command command = claude_child_command(
      *run.tool, {"-p", "/usage", "--output-format", "json", "--no-session-persistence"},
      run.env, run.work_dir);
  ClaudeChildMark mark;  // outlives the child: cleared only after the reap
  // The deadline is fixed once, here, so the output and the exit share one time allowance.
  auto ran = co_await run_claude_child(std::move(command),
                                       SteadyTime::clock::now() + run.timeout, &mark);
  if (!ran) {
    if (ran.error().timed_out) co_return std::unexpected(std::string("Claude Code timed out"));
    co_return std::unexpected(ran.error().error);
  }
  co_return claude_usage_from_answer(ran->out, ran->code, local);
}

// The smallest share left over the five-hour, seven-day and model windows: 30 and 85 percent used
// leave 70 and 15, so 15 is returned. Windows with a null percentage are skipped, and there is no
// value when none has a number.
std::optional<double> claude_min_left(const Json& reading) {
  if (!reading.is_object()) return std::nullopt;
  std::optional<double> lowest;
  auto consider = [&lowest](const Json& w) {
    if (!w.is_object()) return;
    auto it = w.find("used_percentage");
    if (it == w.end() || !it->is_number()) return;
    // Can be negative, when more than 100 percent is reported as used.
    const double left = 100.0 - it->get<double>();
    if (std::isnan(left)) return;
    if (!lowest || left < *lowest) lowest = left;
  };
  for (const char* key : {"fiveHour", "sevenDay"})
    if (auto it = reading.find(key); it != reading.end()) consider(*it);
  if (auto it = reading.find("models"); it != reading.end() && it->is_array())
    for (const Json& m : *it) consider(m);
  return lowest;
}

}  // namespace bv
