// Kimi's prepaid balance: the balance answer of either region read into a reading whose
// currency follows the region, and the balance gauge made from it.
#pragma once
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "refresh/reading.hpp"

namespace bv {

// {"available", "cash", "currency" ("CNY" for the "cn" target, else "USD"), "voucher"}.
std::expected<Json, std::string> read_kimi_balance(const Json& answer, long status,
                                                   std::string_view label);
Reading kimi_balances(const Json& reading, std::int64_t now_ms);

}  // namespace bv
