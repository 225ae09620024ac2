// The Codex app-server reader: one JSON-lines conversation with "codex app-server" over
// the child's stdio gives the account's rate limits and, when asked, its e-mail and
// plan. Also the finder of the codex executable that every Codex caller shares.
#pragma once
#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/async.hpp"
#include "core/json.hpp"

namespace bv {

inline constexpr std::string_view kCodexNotInstalled = "Codex is not installed";

// The codex path kept from the last lookup while it is still a regular file; else the
// first of `places` that exists (kept for next time); else "Codex is not installed".
std::expected<std::filesystem::path, std::string> find_codex_binary_in(
    std::span<const std::string> places);
// The same over the known install places (no PATH search).
std::expected<std::filesystem::path, std::string> find_codex_binary();

struct CodexRead {
  Json rate_limits;  // the rate-limit reply's `result`, null when it has none
  std::optional<std::string> email;
  std::optional<std::string> plan;
};

struct CodexTimes {
  std::chrono::milliseconds conversation{15000};  // from the first request on
  std::chrono::milliseconds account{3000};        // for the account reply
};

// One conversation with `codex`, its environment the application's own plus `env`.
// Errors: "codex: <system text>" (start), "no stdin", "no stdout", a write's system
// text, "codex closed", "codex timed out", "codex: <message>" or "codex: error".
Task<std::expected<CodexRead, std::string>> read_codex_app_server_with(
    std::filesystem::path codex, std::optional<std::pair<std::string, std::string>> env,
    bool read_account, CodexTimes times = {});
// The same with the codex found by find_codex_binary (its error given as it is).
Task<std::expected<CodexRead, std::string>> read_codex_app_server(
    std::optional<std::pair<std::string, std::string>> env, bool read_account);

// The exact request lines, each with its line feed.
inline constexpr std::string_view kCodexInitializeLine =
    "{\"id\":0,\"method\":\"initialize\",\"params\":{\"clientInfo\":{\"name\":\"korvelline\","
    "\"title\":\"Korvelline\",\"version\":\"0.1.0\"}}}\n";
inline constexpr std::string_view kCodexRateLimitsLines =
    "{\"method\":\"initialized\",\"params\":{}}\n{\"id\":1,\"method\":\"account/rateLimits/read\"}\n";
inline constexpr std::string_view kCodexAccountLine =
    "{\"id\":2,\"method\":\"account/read\",\"params\":{}}\n";

}  // namespace bv
