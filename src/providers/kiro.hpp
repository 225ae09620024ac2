// The Kiro quota: one non-interactive "/usage" run of kiro-cli (a second without
// "--v2" when the tool does not know that flag) and the parse of the text it prints.
#pragma once
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/async.hpp"
#include "core/json.hpp"

namespace bv {

inline constexpr std::string_view kKiroNotInstalled = "Kiro CLI is not installed";

struct KiroConfig {
  std::function<std::optional<std::filesystem::path>()> find_tool;  // kiro_cli_path when empty
  std::chrono::nanoseconds timeout = std::chrono::seconds(30);       // per run
};

// The reading of one run's combined output (stdout, a line feed, stderr) at `now_ms`:
// plan, used, limit, gauge_pct, resets_at, bonus_used, bonus_limit, bonus_days and
// overage_used, each null when the text does not give it; or a "kiro: ..." error.
std::expected<Json, std::string> parse_kiro_usage(std::string_view combined, int64_t now_ms);

// Runs the tool and parses its answer; the runner's errors come back unchanged.
Task<std::expected<Json, std::string>> read_kiro(KiroConfig config = {});

void install_kiro_reader();

}  // namespace bv
