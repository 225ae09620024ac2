// JetBrains AI Assistant's quota, read from the options file the IDEs keep: the used,
// left and top-up amounts, the next refill and its period. No network.
#pragma once
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"

namespace bv {

// The decoded value of the named option of the quota component, or none.
std::optional<std::string> jetbrains_option(std::string_view text, std::string_view name);

// The reading of the quota file (none: "JetBrains AI is not installed"). Blocking.
std::expected<Json, std::string> read_jetbrains_quota(const std::optional<std::filesystem::path>& file);

}  // namespace bv
