// The two cost-report readers and their spend conversion.
#include "providers/costs.hpp"

#include <chrono>
#include <cmath>
#include <limits>
#include <optional>

#include <fmt/format.h>

#include "providers/keyed.hpp"

namespace bv {
namespace {

// Builds the queries for two organization cost reports, reads their answers into one total per
// currency for a month, and turns such a stored reading into spend entries. Each public reader
// passes a CostReport, holding its texts and two parsing functions, to read_costs, which walks
// buckets and result lines, sums them through add_cost and shapes the outcome with cost_reading.
// The month in a reading comes from the report's earliest bucket, and costs_to_spend later
// compares it with the current month. Nothing here keeps state between calls.
struct MonthStart {
  std::int64_t seconds = 0;
  int year = 0;
  unsigned month = 1;
};

MonthStart month_start(std::int64_t now_ms) {
  using namespace std::chrono;
  // floor rounds towards the past, so times before the epoch also land on the right day; a plain
  // duration_cast would round them towards zero.
  const sys_days day = floor<days>(sys_time<milliseconds>(milliseconds(now_ms)));
  const year_month_day ymd(day);
  const sys_days first = ymd.year() / ymd.month() / 1;
  // Gives midnight UTC on the first of the month, in seconds: 1,700,000,000,000 ms falls on the
  // 14th and yields 1,698,796,800.
  return {duration_cast<seconds>(first.time_since_epoch()).count(), static_cast<int>(ymd.year()),
          static_cast<unsigned>(ymd.month())};
}

// What differs between the two reports.
struct CostReport {
  std::string_view name;
  std::string_view more_pages;  // the text for an answer that has another page
  // Must answer in milliseconds whatever unit the report uses, since read_costs compares the
  // starts and builds the month key from them. None makes read_costs skip the whole bucket.
  std::optional<double> (*bucket_start_ms)(const Json& bucket);
  // (currency, amount in whole units) of one result line, when both are usable.
  std::optional<std::pair<std::string, double>> (*line)(const Json& result);
};

std::optional<double> anthropic_start(const Json& bucket) {
  const Json* start = member(bucket, "starting_at");
  if (start == nullptr || !start->is_string()) return std::nullopt;
  return parse_time_ms(start->get_ref<const std::string&>());
}

// This report gives its start as a number of seconds, so it is scaled to the milliseconds that
// bucket_start_ms promises: 1,698,796,800 becomes 1,698,796,800,000.
std::optional<double> openai_start(const Json& bucket) {
  const Json* start = member(bucket, "start_time");
  if (start == nullptr || !start->is_number()) return std::nullopt;
  auto seconds = finite_number(start);
  if (!seconds) return std::nullopt;
  return *seconds * 1000.0;
}

// Anthropic's amounts are in hundredths of the unit, as numbers or numeric strings.
std::optional<std::pair<std::string, double>> anthropic_line(const Json& result) {
  auto amount = json_number(member(result, "amount"));
  auto currency = currency_code(member(result, "currency"));
  if (!amount || !currency) return std::nullopt;
  // An amount of 1234.5 hundredths becomes 12.345 whole units; rounding waits until cost_reading.
  return std::pair{*currency, *amount / 100.0};
}

// Here value and currency sit together inside an amount object, and the value is already in whole
// units, so nothing is divided.
std::optional<std::pair<std::string, double>> openai_line(const Json& result) {
  const Json* amount_obj = member(result, "amount");
  if (amount_obj == nullptr || !amount_obj->is_object()) return std::nullopt;
  auto amount = json_number(member(amount_obj, "value"));
  auto currency = currency_code(member(amount_obj, "currency"));
  if (!amount || !currency) return std::nullopt;
  return std::pair{*currency, *amount};
}

constexpr CostReport kAnthropicReport{"Anthropic", "anthropic: unexpected answer, more than one page",
                                anthropic_start, anthropic_line};
constexpr CostReport kOpenaiReport{"OpenAI", "openai: unexpected answer, more than one page",
                             openai_start, openai_line};

// Casting a double outside the int64 range, or NaN, is undefined behaviour, so those cases are
// settled before the cast.
std::int64_t to_ms_int(double v) {
  if (std::isnan(v)) return 0;
  // The nearest double to the largest int64 is 2^63, one above it, so the comparison has to
  // include equality.
  if (v >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (v <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(v);
}

std::expected<Json, std::string> read_costs(const CostReport& report, const Json& answer,
                                            long status) {
  // The status is judged before the shape, so a refused request reports its own error and not an
  // unexpected answer.
  if (auto error = status_error(report.name, status, answer)) return std::unexpected(*error);
  const auto unexpected = [&] { return std::unexpected(unexpected_answer_text(report.name, answer)); };
  if (!answer.is_object()) return unexpected();
  // A further page would make the totals too low, so the answer is refused instead of being summed
  // in part. Only a boolean true counts; a missing has_more passes.
  if (const Json* more = member(answer, "has_more"); more && more->is_boolean() && more->get<bool>())
    return std::unexpected(std::string(report.more_pages));
  const Json* data = member(answer, "data");
  if (data == nullptr || !data->is_array() || data->empty()) return unexpected();

  std::optional<double> earliest;
  CostTotals totals;
  for (const Json& bucket : *data) {
    if (!bucket.is_object()) continue;
    auto start = report.bucket_start_ms(bucket);
    if (!start) continue;
    // Taken before the results are looked at, so a bucket with no usable results still helps fix
    // the month. Buckets may come in any order.
    if (!earliest || *start < *earliest) earliest = start;
    const Json* results = member(bucket, "results");
    if (results == nullptr || !results->is_array()) continue;
    for (const Json& result : *results) {
      if (!result.is_object()) continue;
      if (auto line = report.line(result)) add_cost(totals, line->first, line->second);
    }
  }
  // Without one readable start there is no month to file the totals under, even if the buckets
  // held amounts.
  if (!earliest) return unexpected();
  // A month with readable buckets but no usable cost line is reported as zero USD, so the reading
  // still has an entry.
  if (totals.empty()) totals.emplace_back("USD", 0.0);
  return cost_reading(month_key(to_ms_int(*earliest)), totals);
}

}  // namespace

std::string openai_costs_query(std::int64_t now_ms) {
  // Daily buckets from the first of the month number at most 31 up to its end, so the limit lets a
  // whole month fit on one page, which read_costs insists on.
  return "?start_time=" + std::to_string(month_start(now_ms).seconds) +
         "&bucket_width=1d&limit=31";
}

std::string anthropic_costs_query(std::int64_t now_ms) {
  const MonthStart start = month_start(now_ms);
  std::string when;
  if (start.year >= 0 && start.year <= 9999)
    when = fmt::format("{:04}-{:02}-01T00:00:00Z", start.year, start.month);
  return "?starting_at=" + when + "&bucket_width=1d&limit=31";
}

std::expected<Json, std::string> read_openai_costs(const Json& answer, long status,
                                                   std::string_view) {
  return read_costs(kOpenaiReport, answer, status);
}

std::expected<Json, std::string> read_anthropic_costs(const Json& answer, long status,
                                                      std::string_view) {
  return read_costs(kAnthropicReport, answer, status);
}

// Adding USD 1, EUR 2 and USD 3 leaves USD 4, EUR 2. The order matters later, because
// costs_to_spend names entries by position.
void add_cost(CostTotals& totals, const std::string& currency, double amount) {
  for (auto& [code, total] : totals) {
    if (code != currency) continue;
    total += amount;
    return;
  }
  totals.emplace_back(currency, amount);
}

Json cost_reading(const std::string& month, const CostTotals& totals) {
  Json costs = Json::array();
  for (const auto& [currency, total] : totals) {
    // Rounding happens once, on the sum: two costs of 0.00004 give 0.0001, where rounding each
    // first would give 0.
    const double rounded = round_decimals(total, 4);
    // JSON has no form for infinity or NaN, so such a total is stored as null.
    costs.push_back({{"currency", currency},
                     {"amount", std::isfinite(rounded) ? Json(rounded) : Json(nullptr)}});
  }
  return Json{{"month", month}, {"costs", std::move(costs)}};
}

Reading costs_to_spend(std::string_view id, const Json& reading, std::int64_t now_ms) {
  Reading out;
  const Json* month = member(reading, "month");
  if (month == nullptr || !month->is_string() ||
      month->get_ref<const std::string&>() != month_key(now_ms))
    return out;
  const Json* costs = member(reading, "costs");
  if (costs == nullptr || !costs->is_array()) return out;
  std::size_t i = 0;
  for (const Json& cost : *costs) {
    // The index advances before unusable costs are skipped, so an id depends on the stored
    // position. With USD then EUR under id "x" the ids are "x:month" and "x:month:EUR"; if the
    // first is unusable, the second keeps its suffix.
    const std::size_t index = i++;
    auto amount = json_number(member(cost, "amount"));
    auto currency = currency_code(member(cost, "currency"));
    if (!amount || !currency) continue;
    std::string entry_id = std::string(id) + ":month";
    if (index != 0) entry_id += ":" + *currency;
    out.spend.push_back({std::move(entry_id), *amount, *currency, WindowKind::mo});
  }
  return out;
}

}  // namespace bv
