// MiniMax's token plan: the share left per model family in the current five-hour interval
// and week, read from the plan's remains answer and turned into usage windows.
#pragma once
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "refresh/reading.hpp"

namespace bv {

// {"buckets": [{"five", "five_end", "five_start", "name", "week", "week_end"}...], "plan"}.
std::expected<Json, std::string> read_minimax_remains(const Json& answer, long status,
                                                      std::string_view label);
Reading minimax_windows(const Json& reading, std::int64_t now_ms);

}  // namespace bv
