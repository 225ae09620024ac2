// Manus credits: the usage endpoint asked with the user's Manus key, its credit figures
// renamed to snake case and kept as the reading.
#pragma once
#include <chrono>
#include <expected>
#include <filesystem>
#include <string>

#include "core/async.hpp"
#include "core/json.hpp"

namespace bv {

inline constexpr std::string_view kManusEndpoint = "manus";
inline constexpr std::string_view kManusPublicBase = "https://api.manus.ai";

// The reading of one usage answer (null when the body was not JSON), or its error text.
std::expected<Json, std::string> read_manus_answer(const Json& answer, long status);

// GET <endpoints.manus>/v2/usage.availableCredits with the key in "x-manus-api-key".
Task<std::expected<Json, std::string>> read_manus_usage(
    std::string key, std::filesystem::path data_folder,
    std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));

}  // namespace bv
