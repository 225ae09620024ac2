// The main Claude source in a refresh run: the quick sign-in check at start and after a
// pause, the cached reading, the read decision, the read task and the sign-in watcher.
// Plugged into the cycle through set_claude_steps.
#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/async.hpp"
#include "core/json.hpp"
#include "providers/claude_usage.hpp"
#include "providers/read_state.hpp"
#include "refresh/cycle.hpp"
#include "shell/app.hpp"

namespace bv {

// What the Claude tasks reach outside; the defaults are the application's.
struct ClaudeSourceConfig {
  std::function<std::optional<std::filesystem::path>()> find_tool;  // empty: claude_cli_path
  std::function<void(std::string_view)> log;                         // empty: append_poll_log
  std::function<void(AppHandle)> refresh;                            // empty: request_refresh
  std::function<LocalNow()> local;                                   // empty: local_now
  std::filesystem::path work_dir;                                    // empty: temporary folder
  std::chrono::milliseconds read_timeout{180000};
  std::chrono::milliseconds check_timeout{3000};
  std::chrono::milliseconds watcher_timeout{20000};
};

// The config's seams, each falling back to the application's own.
std::optional<std::filesystem::path> claude_tool(const ClaudeSourceConfig& config);
void claude_log(const ClaudeSourceConfig& config, std::string_view line);
void claude_ask_refresh(const ClaudeSourceConfig& config, const AppHandle& app);

// A run waits at most this long between checks of the sign-in status.
inline constexpr int64_t kClaudeCheckGapMs = 300000;

// The sign-in status as one byte: signed in with a subscription, another way, signed
// out, no answer.
inline constexpr std::uint8_t kAuthClaudeAi = 0, kAuthOtherMethod = 1, kAuthSignedOut = 2,
                              kAuthNoAnswer = 255;
Task<std::uint8_t> claude_auth_status_task(std::shared_ptr<const ClaudeSourceConfig> config,
                                           std::chrono::milliseconds timeout, std::string method);

// The read task; the caller has claimed claude_read_in_flight, which it always clears.
Task<void> run_claude_read(AppHandle app, std::filesystem::path data_folder,
                           std::shared_ptr<const ClaudeSourceConfig> config);
// Asks the status once; the caller has claimed claude_watcher_started, which it clears.
Task<void> watch_claude_signin(AppHandle app, std::shared_ptr<const ClaudeSourceConfig> config,
                               std::string method);

// The run's Claude steps over `config`.
ClaudeSteps claude_steps(ClaudeSourceConfig config = {});

// {"at","data"} of last-claude.json when `at` is an integer that fits 64 bits.
std::optional<ClaudeReading> read_claude_cache(const std::filesystem::path& data_folder);

// Plugs the default steps into the cycle.
void install_claude_source();

}  // namespace bv
