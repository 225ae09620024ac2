// The Kiro usage text is read with fixed patterns on the text with its escape
// sequences and carriage returns removed; the sign-in checks look at it lower-cased.
#include "providers/kiro.hpp"

#include <charconv>
#include <cmath>
#include <utility>
#include <vector>

#include <date/date.h>

#include "core/clock.hpp"
#include "core/detect.hpp"
#include "core/process.hpp"
#include "core/text.hpp"
#include "core/providers.hpp"
#include "refresh/dispatch.hpp"
#include "refresh/reading.hpp"

namespace bv {
namespace {

// Runs the Kiro command-line tool and turns its printed text into one JSON reading. read_kiro
// finds the tool, runs it, and runs it once more without --v2 if that argument is unknown to it.
// parse_kiro_usage then strips the terminal escapes, sorts out the known failure phrases and picks
// each value with its own pattern, leaving null where none is found. The enumerators are indexes
// into kKiroPatterns, so both must keep the same order.
enum KiroPattern { kEscapes, kSignedOut, kCovered, kBar, kEstimatedPlan, kPlanLine, kTablePlan,
                   kResets, kBonus, kExpiry };

// The capture takes whole or decimal amounts, such as 12 or 12.5. The pattern ignores case itself
// because it is run on the text that was not lower-cased.
constexpr std::string_view kOverage = R"((?i)Credits used:\s*(\d+(?:\.\d+)?))";

const Regex& pattern(KiroPattern which) {
  // The slots last across calls, one for each pattern, and slot and pattern are picked by the same
  // index.
  static PatternSlot slots[std::size(kKiroPatterns)];
  return kiro_pattern(slots[which], kKiroPatterns[which]);
}
const Regex& overage_pattern() {
  static PatternSlot slot;
  return kiro_pattern(slot, kOverage);
}

// A whole capture as a finite number; a digit outside ASCII reads as none.
std::optional<double> number(std::string_view text) {
  double v = 0;
  // from_chars ignores the locale, so the decimal separator is a dot on every system. The end test
  // refuses a number with anything after it, such as "1.5x".
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v))
    return std::nullopt;
  return v;
}

std::optional<unsigned> small_unsigned(std::string_view text) {
  unsigned v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // "07" gives 7, while "7/", an empty text and a value too large for unsigned give none.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

Json or_null(std::optional<double> v) { return v ? Json(*v) : Json(nullptr); }

std::optional<double> resets_at(std::string_view capture, int64_t now_ms) {
  // A hyphen marks a date that parse_time_ms can take whole. Otherwise the text is cut by
  // position: "02/01" gives month 2 and day 1. The capture must then have at least three
  // characters, or the second substr throws.
  if (capture.find('-') != std::string_view::npos) return parse_time_ms(capture);
  const auto month = small_unsigned(capture.substr(0, 2));
  const auto day = small_unsigned(capture.substr(3, 2));
  if (!month || !day) return std::nullopt;
  const auto today = date::year_month_day(
      date::floor<date::days>(std::chrono::sys_time<std::chrono::milliseconds>(
          std::chrono::milliseconds(now_ms))));
  const int year = static_cast<int>(today.year());
  // The short form has no year, so this year and the next are both offered. For "01/01" read in
  // December, this year's date is already past and next year's is the one ahead. The current year
  // is taken in UTC.
  const int years[] = {year, year + 1};
  const auto ms = next_day_after(*month, *day, years, now_ms);
  if (!ms) return std::nullopt;
  return static_cast<double>(*ms);
}

bool mentions_unknown_v2(const CliOutput& out) {
  auto names_it = [](const std::string& text) {
    return text.find("unexpected argument") != std::string::npos &&
           text.find("--v2") != std::string::npos;
  };
  // stdout is looked at only when stderr is empty, and both phrases must be in the same stream.
  return !out.stderr.empty() ? names_it(out.stderr) : names_it(out.stdout);
}

}  // namespace

std::expected<Json, std::string> parse_kiro_usage(std::string_view combined, int64_t now_ms) {
  // Escapes go first, since a colour code in the middle of a phrase would keep the patterns and
  // searches below from matching.
  std::string text = pattern(kEscapes).replace_all(combined, "");
  std::erase(text, '\r');
  const std::string lower = ascii_lowercase(text);

  // These phrases are tested before any value is read, so each gives its own error instead of
  // ending as an unexpected answer.
  if (pattern(kSignedOut).search(lower)) return std::unexpected(std::string("kiro: not logged in"));
  if (lower.find("managed by admin") != std::string::npos ||
      lower.find("managed by your admin") != std::string::npos)
    return std::unexpected(std::string("kiro: plan managed by admin"));
  if (lower.find("could not retrieve usage information") != std::string::npos)
    return std::unexpected(std::string("kiro: usage not available"));

  std::optional<double> used, limit, gauge;
  if (auto m = pattern(kCovered).find(text)) {
    auto a = number((*m)[1]), b = number((*m)[2]);
    // The pair is taken whole or not at all, so used is never set without limit.
    if (a && b) used = a, limit = b;
  }
  if (auto m = pattern(kBar).find(text)) gauge = number((*m)[1]);

  Json plan = nullptr;
  // The order is a ranking: the first pattern that matches names the plan, and the later ones are
  // not tried.
  for (KiroPattern p : {kEstimatedPlan, kPlanLine, kTablePlan})
    if (auto m = pattern(p).find(text)) {
      plan = trim((*m)[1]);
      break;
    }

  // Either the credit pair or the bar's percentage is enough for a reading; a plan name alone is
  // not.
  if (!used && !gauge) return std::unexpected(std::string("kiro: unexpected answer, fields none"));

  std::optional<double> resets;
  if (auto m = pattern(kResets).find(text)) resets = resets_at((*m)[1], now_ms);

  std::optional<double> bonus_used, bonus_limit, bonus_days;
  if (auto m = pattern(kBonus).find(text)) {
    auto a = number((*m)[1]), b = number((*m)[2]);
    if (a && b) bonus_used = a, bonus_limit = b;
  }
  // The days are read apart from the bonus amounts, so one can be present without the other.
  if (auto m = pattern(kExpiry).find(text)) bonus_days = number((*m)[1]);

  std::optional<double> overage;
  // The amount is read only if the text says overages are enabled; otherwise it stays null even
  // when a "Credits used:" line is there.
  if (lower.find("overages: enabled") != std::string::npos)
    if (auto m = overage_pattern().find(text)) overage = number((*m)[1]);

  return Json{{"plan", plan},
              {"used", or_null(used)},
              {"limit", or_null(limit)},
              {"gauge_pct", or_null(gauge)},
              {"resets_at", or_null(resets)},
              {"bonus_used", or_null(bonus_used)},
              {"bonus_limit", or_null(bonus_limit)},
              {"bonus_days", or_null(bonus_days)},
              {"overage_used", or_null(overage)}};
}

Task<std::expected<Json, std::string>> read_kiro(KiroConfig config) {
  // A finder in the config takes the place of the usual path lookup.
  const auto tool = config.find_tool ? config.find_tool() : kiro_cli_path();
  if (!tool) co_return std::unexpected(std::string(kKiroNotInstalled));
  const EnvPairs env = {{"NO_COLOR", "1"}, {"TERM", "xterm-256color"}};
  std::vector<std::string> args = {"chat", "--no-interactive", "/usage", "--v2"};

  // Tasks are made before they are awaited: g++ 12 mishandles temporaries that own
  // memory inside a co_await expression.
  Task<std::expected<CliOutput, std::string>> first =
      run_cli(tool->string(), args, env, config.timeout, "kiro");
  auto run = co_await std::move(first);
  if (!run) co_return std::unexpected(run.error());
  if (mentions_unknown_v2(*run)) {
    // This removes --v2, which must therefore stay the last argument in the list.
    args.pop_back();
    Task<std::expected<CliOutput, std::string>> second =
        run_cli(tool->string(), args, env, config.timeout, "kiro");
    run = co_await std::move(second);
    if (!run) co_return std::unexpected(run.error());
  }
  // The line break keeps the last line of stdout from running into the first line of stderr.
  const std::string combined = run->stdout + "\n" + run->stderr;
  co_return parse_kiro_usage(combined, now_millis());
}

void install_kiro_reader() {
  register_source_reader(kKiro, [](ReadRequest) -> Task<ReadOutcome> {
    // The request is ignored: this read uses the default config and takes no key from it.
    Task<std::expected<Json, std::string>> read = read_kiro();
    co_return co_await std::move(read);
  });
}

}  // namespace bv
