// Values in the billing answer come as numbers, numeric strings, {"val": x} wrappers,
// RFC 3339 texts or milliseconds; every reader here takes any of them or gives none.
#include "providers/grok_billing.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "core/text.hpp"
#include "providers/grok_rpc.hpp"
#include "refresh/log_scan_time.hpp"
#include "refresh/reading.hpp"

namespace bv {
namespace {

// The whole text as a decimal float ("+" allowed in front); "inf" and "nan" included.
std::optional<double> decimal(std::string_view text) {
  // std::from_chars refuses a leading "+", so it is removed here. The second sign check keeps
  // "+-5" from being read as -5.
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.starts_with('+') || text.starts_with('-')) return std::nullopt;
  }
  double v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The number must fill the whole text: "12%" stops at the percent sign and gives none. Empty
  // text and values out of double's range fail through the error code.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

// Converting a double outside the integer's range is undefined in C++, so the ends are handled
// first. The upper literal rounds to 2^63, one more than the largest value, which is why the test
// is >= and not >. Fractions are cut toward zero.
std::int64_t saturating_int(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (v <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(v);
}

std::string names(const Json& object) {
  std::string out;
  size_t n = 0;
  // The cap of 40 names bounds the length of the error text however many members the answer has.
  for (auto it = object.begin(); it != object.end() && n < 40; ++it, ++n) {
    if (n) out += ',';
    out += it.key();
  }
  return out;
}

// A usable type word wins over the length of the period. "USAGE_PERIOD_TYPE_WEEKLY" loses its
// 18-character prefix and becomes "weekly"; an empty or "unspecified" word falls through to the
// length.
std::string period_kind(const Json* current, std::optional<std::int64_t> start,
                        std::optional<std::int64_t> end) {
  if (const Json* type = member(current, "type"); type && type->is_string()) {
    std::string_view word = type->get_ref<const std::string&>();
    if (word.starts_with("USAGE_PERIOD_TYPE_")) word.remove_prefix(18);
    const std::string lower = ascii_lowercase(word);
    if (!lower.empty() && lower != "unspecified") return lower;
  }
  if (!start || !end) return "unknown";
  // Subtracting as doubles avoids integer overflow when the times are at the ends of their range.
  const double d = static_cast<double>(*end) - static_cast<double>(*start);
  // Lengths are in seconds, with an hour's play either way for weeks and days. A month is anything
  // from 28 to 31 days, so 2592000 (30 days) is "monthly".
  if (std::abs(d - 604800) <= 3600) return "weekly";
  if (std::abs(d - 86400) <= 3600) return "daily";
  if (d >= 2419200 && d <= 2419200 + 259200) return "monthly";
  return "unknown";
}

// A missing figure becomes JSON null, so the reading keeps the same members whatever the answer
// lacked.
Json or_null(std::optional<double> v) { return v ? Json(*v) : Json(nullptr); }
Json or_null(std::optional<std::int64_t> v) { return v ? Json(*v) : Json(nullptr); }

// The time inside currentPeriod is preferred; the outer member is also used when the inner one is
// there but unreadable.
std::optional<std::int64_t> period_time(const Json& config, const char* inner, const char* outer) {
  if (const Json* current = member(config, "currentPeriod"); current && current->is_object())
    if (auto v = billing_period_value(member(current, inner))) return v;
  return billing_period_value(member(config, outer));
}

}  // namespace

std::optional<std::int64_t> billing_period_value(const Json* value) {
  if (value == nullptr) return std::nullopt;
  std::optional<double> number;
  if (value->is_string()) {
    const std::string& text = value->get_ref<const std::string&>();
    // Date texts are tried first; a string that is no date may still be a number in quotes.
    if (auto secs = log_scan::rfc3339_seconds(text)) return secs;
    number = decimal(text);
  } else if (value->is_number()) {
    number = value->get<double>();
  }
  if (!number) return std::nullopt;
  double v = *number;
  // Larger values are taken as milliseconds: 1700000000000 becomes 1700000000, while exactly 1e12
  // is still read as seconds.
  if (v > 1e12) v /= 1000;
  return saturating_int(v);
}

std::optional<double> billing_value(const Json* value) {
  if (value == nullptr) return std::nullopt;
  // One wrapper is opened, not several: an object inside "val" is neither number nor string and
  // ends as none.
  if (value->is_object()) {
    const Json* inner = member(*value, "val");
    if (inner == nullptr) return std::nullopt;
    value = inner;
  }
  std::optional<double> v;
  if (value->is_number()) v = value->get<double>();
  else if (value->is_string()) v = decimal(trim_view(value->get_ref<const std::string&>()));
  // The reading holds finite numbers only.
  if (v && !std::isfinite(*v)) return std::nullopt;
  return v;
}

std::string billing_fields_text(const Json& result) {
  if (!result.is_object()) return "none";
  std::string out = names(result);
  if (const Json* config = member(result, "config"); config && config->is_object())
    out += " / config: " + names(*config);
  return out;
}

std::expected<Json, std::string> parse_billing_period(const Json& result) {
  // Both refusals below share this wording, which lists the field names that did arrive but none
  // of their values.
  auto format_changed = [&result] {
    return std::unexpected("grok: format changed, fields " + billing_fields_text(result));
  };
  const Json* config = member(result, "config");
  if (config == nullptr || !config->is_object()) return format_changed();

  const auto start = period_time(*config, "start", "billingPeriodStart");
  const auto end = period_time(*config, "end", "billingPeriodEnd");

  std::optional<double> pct = billing_value(member(*config, "creditUsagePercent"));
  // The share is worked out only when the answer does not state it: used 30 of a limit of 120
  // gives 25. The limit must be above zero because it is the divisor.
  if (!pct) {
    const auto limit = billing_value(member(*config, "monthlyLimit"));
    const auto used = billing_value(member(*config, "used"));
    if (limit && used && *limit > 0) pct = *used / *limit * 100;
  }
  // Either a share or an end time is enough for a reading; with only the end time, usedPercent
  // stays null.
  if (!pct && !end) return format_changed();
  Json used_percent = nullptr;
  // Use beyond the limit is shown as full, so 130 becomes 100. NaN is kept out first because
  // std::clamp would let it through.
  if (pct && !std::isnan(*pct)) used_percent = std::clamp(*pct, 0.0, 100.0);

  const Json* current = member(*config, "currentPeriod");
  // A currentPeriod that is no object is treated as absent, and the kind then rests on the
  // period's length.
  if (current && !current->is_object()) current = nullptr;

  Json tier = nullptr;
  const Json* tier_value = member(result, "subscription_tier");
  // The second spelling is tried only when the first is absent; a first one that is not a string
  // leaves the tier null.
  if (tier_value == nullptr) tier_value = member(result, "subscriptionTier");
  if (tier_value && tier_value->is_string()) tier = without_controls(tier_value->get_ref<const std::string&>(), 40);

  const Json* unified = member(*config, "isUnifiedBillingUser");
  return Json{{"onDemandCap", or_null(billing_value(member(*config, "onDemandCap")))},
              {"onDemandUsed", or_null(billing_value(member(*config, "onDemandUsed")))},
              {"period", period_kind(current, start, end)},
              {"periodEnd", or_null(end)},
              {"periodStart", or_null(start)},
              {"prepaidBalance", or_null(billing_value(member(*config, "prepaidBalance")))},
              {"tier", tier},
              {"unified", unified && unified->is_boolean() ? *unified : Json(nullptr)},
              {"usedPercent", used_percent}};
}

}  // namespace bv
