// The readers of the two slow local sources that the refresh cycle runs in the
// background: Antigravity through its language server, Codex through its app server
// (with the default sign-in's account query when the extra Codex accounts need it).
#pragma once
#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>

#include "core/async.hpp"
#include "core/json.hpp"
#include "providers/codex.hpp"

namespace bv {

// A Codex cell without an e-mail is asked again after this, any other after the next.
inline constexpr std::chrono::seconds kCodexProfileRetry{300};
inline constexpr std::chrono::seconds kCodexProfileFresh{1800};

// Whether the Codex read also asks for the default sign-in's e-mail and plan: the
// accounts switch is on, accounts.json lists a Codex account, and the Codex cell of the
// default sign-ins is missing or older than its age (monotonic clock).
bool codex_account_query_due(const std::filesystem::path& data_folder);

struct CodexBackgroundConfig {
  std::function<std::expected<std::filesystem::path, std::string>()> find_tool;  // find_codex_binary
  CodexTimes times;
};

// The Codex reading (the rate limits); the account details a query returns go to the
// Codex cell of the default sign-ins.
Task<std::expected<Json, std::string>> read_codex_background(std::filesystem::path data_folder,
                                                             CodexBackgroundConfig config = {});

// Installs both as the background readers of their rows.
void install_background_readers();

}  // namespace bv
