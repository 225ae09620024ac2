// Whether Claude Code is signed in: its "auth status" answer read into a state with the
// account's e-mail and plan, the signed-out test of error texts, and the data of a
// cache file the sign-in summaries look at.
#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/async.hpp"
#include "core/json.hpp"
#include "providers/env_pair.hpp"

namespace bv {

enum class ClaudeAuthState { claude_ai, other_method, signed_out };

struct ClaudeAuthStatus {
  ClaudeAuthState state = ClaudeAuthState::signed_out;
  std::optional<std::string> email;
  std::optional<std::string> plan;
  bool operator==(const ClaudeAuthStatus&) const = default;
};

// The sign-in method word of a subscription account unless the settings name another
// ("claudeAuthMethod", a non-empty string).
inline constexpr std::string_view kClaudeSubscriptionMethod = "claude.ai";
std::string claude_subscription_method(const Json& settings);

// One status read. The defaults are the application's.
struct ClaudeAuthRun {
  std::optional<std::filesystem::path> tool;  // none: not installed
  std::optional<EnvPair> env;
  std::filesystem::path work_dir;             // empty: the user's temporary folder
  std::chrono::milliseconds timeout{3000};
  std::string method{kClaudeSubscriptionMethod};
};

// The status, or none when the tool is missing, cannot start, runs past the time-out or
// answers something unreadable: none means unknown, never signed out.
Task<std::optional<ClaudeAuthStatus>> read_claude_auth_status(ClaudeAuthRun run);
// The reading of the tool's stdout alone.
std::optional<ClaudeAuthStatus> claude_auth_from_answer(std::string_view stdout_text,
                                                        std::string_view method);

// True when the text says the tool is signed out, in any letter case.
bool signed_out_text(std::string_view text);
// The exact error the Claude readers give for a signed-out tool.
inline constexpr std::string_view kNotSignedIn = "not signed in";

// The "data" of <data folder>/<file name> (JSON null included); none for a missing,
// unreadable or non-JSON file or one without "data".
std::optional<Json> read_cached_data(const std::filesystem::path& data_folder,
                                     std::string_view file_name);

}  // namespace bv
