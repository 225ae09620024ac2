// The start-now commands: wake one target or one extra account at once, with refusals
// as single words and a busy guard per target and per account; and the state that tells
// the page beforehand which wakes would be accepted.
#pragma once
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/async.hpp"
#include "core/json.hpp"
#include "providers/claude_signin.hpp"
#include "shell/app.hpp"
#include "wake/wake.hpp"

namespace bv {

// Everything start-now reads and calls; start_now_env gives the application's.
struct StartNowEnv {
  bool demo = false;
  std::filesystem::path data_dir;
  Json settings;
  std::function<SigninSummary()> readiness;
  std::function<std::vector<AccountSigninState>()> offers;
  std::function<std::vector<AccountRunTarget>(const std::vector<std::string>& ids)> account_envs;
  // The one tool of a plain target; the others left absent.
  std::function<WakeTools(WakeTarget)> tool_for;
  std::function<void(std::string_view label, std::string_view text)> report;
  std::function<void()> refresh;
  std::function<void(const std::string& account_id)> mark_account;
  std::function<void()> mark_claude_reread;
  // Runs the wake; wake_targets unless a test replaces it.
  std::function<Task<std::vector<TargetResult>>(std::vector<WakeTarget>, std::vector<AccountTarget>,
                                                std::vector<AccountRunTarget>, WakeTools, WakeIo)>
      wake;
  WakeIo io;
};

StartNowEnv start_now_env(const AppHandle& app);

inline std::atomic<std::uint8_t> start_now_busy_targets{0};

// True when the settings hold the JSON value true at /autoStart/agyConsent.
bool agy_consent(const Json& settings);

// {"outcome": word} or {"outcome","code","reason","model"} of the first result.
Task<OrderedJson> run_start_now(std::string target, StartNowEnv env);

Json start_now_state_json(bool demo, const Json& settings, const SigninSummary& summary,
                          const std::vector<AccountSigninState>& accounts);
Json start_now_state_json(const AppHandle& app);

}  // namespace bv
