// OpenRouter's key: its spending limit with the reset period, what is left of it, and what
// the key has used; turned into a window (a limit that resets) or a balance.
#pragma once
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "refresh/reading.hpp"

namespace bv {

// {"limit", "limit_remaining", "limit_reset", "resets_at", "usage", "usage_monthly"}.
std::expected<Json, std::string> read_openrouter_key(const Json& answer, long status,
                                                     std::string_view label);
Reading openrouter_gauges(const Json& reading, std::int64_t now_ms);

}  // namespace bv
