// The OpenAI and Anthropic organization cost reports: the query for this month's daily
// buckets, the answer readers that total the month per currency, and the conversion of a
// stored total into spend entries.
#pragma once
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "refresh/reading.hpp"

namespace bv {

std::string openai_costs_query(std::int64_t now_ms);
std::string anthropic_costs_query(std::int64_t now_ms);

std::expected<Json, std::string> read_openai_costs(const Json& answer, long status,
                                                   std::string_view label);
std::expected<Json, std::string> read_anthropic_costs(const Json& answer, long status,
                                                      std::string_view label);

// Totals per currency in the order the currencies first appeared.
using CostTotals = std::vector<std::pair<std::string, double>>;
void add_cost(CostTotals& totals, const std::string& currency, double amount);
// {"costs": [{"amount", "currency"}...], "month"}; amounts rounded to 4 decimals.
Json cost_reading(const std::string& month, const CostTotals& totals);

// Spend entries "<id>:month" (the first cost) and "<id>:month:<currency>"; nothing once the
// reading's month is not the current UTC month.
Reading costs_to_spend(std::string_view id, const Json& reading, std::int64_t now_ms);

}  // namespace bv
