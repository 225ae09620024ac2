// The auto-start scheduler: every period one check reads the settings and the state,
// runs the due daily or repeat start through the wake entry point, records it, tells
// the pages, and reminds about Antigravity targets that are not woken automatically.
#pragma once
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include <date/tz.h>

#include "core/async.hpp"
#include "core/json.hpp"
#include "providers/claude_signin.hpp"
#include "shell/app.hpp"
#include "wake/wake.hpp"

namespace bv {

inline constexpr std::chrono::milliseconds kAutostartPeriod{20000};

inline std::atomic<bool> autostart_check_running{false};

// What one check reads and calls; scheduler_env gives the application's.
struct SchedulerEnv {
  std::function<bool()> demo;
  std::filesystem::path data_dir;
  const date::time_zone* zone = nullptr;  // none: the zone TZ or /etc/localtime names
  std::function<CliSigninState(const Json& settings)> signin;
  std::function<std::optional<std::filesystem::path>()> claude, codex, agy;
  std::function<std::vector<AccountRunTarget>(const Json& settings, const std::vector<std::string>& ids)>
      account_envs;
  std::function<Task<std::vector<TargetResult>>(std::vector<WakeTarget>, std::vector<AccountTarget>,
                                                std::vector<AccountRunTarget>, WakeTools, WakeIo)>
      wake;  // wake_targets unless a test replaces it
  std::function<bool()> antigravity_installed;
  std::function<void(std::string_view event, const Json& payload)> emit;
  std::function<void()> refresh;
  std::function<void(std::string_view label, std::string_view text)> report;
  WakeIo io;
};

SchedulerEnv scheduler_env(const AppHandle& app);

// One check; the clock is now_millis(), so a ClockOverride moves it.
Task<void> check_once(SchedulerEnv env);

// Checks every `period` for the life of the process; a failing check is reported and
// the next one still comes. Each check gets a fresh environment from `make_env`.
Task<void> autostart_loop_with(std::function<SchedulerEnv()> make_env, std::chrono::milliseconds period);
Task<void> autostart_loop(AppHandle app, std::chrono::milliseconds period = kAutostartPeriod);

}  // namespace bv
