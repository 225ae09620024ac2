// DeepSeek's balances, one per currency, and whether the account may still be used.
#pragma once
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "refresh/reading.hpp"

namespace bv {

// {"balances": [{"currency", "granted", "topped_up", "total"}...], "is_available"}.
std::expected<Json, std::string> read_deepseek_balance(const Json& answer, long status,
                                                       std::string_view label);
// One element of balance_infos; none without a currency code and a total.
std::optional<Json> deepseek_balance_info(const Json& element);
Reading deepseek_balances(const Json& reading, std::int64_t now_ms);

}  // namespace bv
