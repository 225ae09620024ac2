// The Grok billing answer turned into the Grok reading: the period, the share used, the
// tier and the on-demand and prepaid figures, each null when the answer lacks it.
#pragma once
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "core/json.hpp"

namespace bv {

// From the billing reply's "result" (null when it had none): onDemandCap, onDemandUsed,
// period, periodEnd, periodStart, prepaidBalance, tier, unified, usedPercent; or
// "grok: format changed, fields " and billing_fields_text of the input.
std::expected<Json, std::string> parse_billing_period(const Json& result);

// Unix seconds of an RFC 3339 string, or of a number (or numeric string), read as ms
// above 1e12; none for anything else.
std::optional<std::int64_t> billing_period_value(const Json* value);
// A number, a numeric string, or either inside {"val": ...}; none otherwise.
std::optional<double> billing_value(const Json* value);
// The member names (first 40, in name order) joined by ",", "none" for a non-object,
// then " / config: " and config's names when it is an object.
std::string billing_fields_text(const Json& result);

}  // namespace bv
