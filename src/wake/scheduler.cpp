// The state is loaded afresh before the rules, after the wake and before the reminder,
// so what start-now or another process saved meanwhile survives.
#include "wake/scheduler.hpp"

#include "core/clock.hpp"
#include "core/detect.hpp"
#include "core/error_clean.hpp"
#include "core/settings.hpp"
#include "providers/claude_usage.hpp"
#include "providers/codex.hpp"
#include "refresh/cycle.hpp"
#include "wake/autostart_files.hpp"
#include "wake/schedule.hpp"

namespace bv {
namespace {

// Performs the periodic auto-start check and connects the schedule rules to the application. A
// process-wide atomic flag, held by an object for the length of a check, turns away a check that
// overlaps another. A check asks the rules for at most one due start, claims its slot, wakes the
// targets and records the results, then considers the reminder. The outside calls go through the
// functions in SchedulerEnv, and the loop builds a new one for each round.
class CheckFlag {
 public:
  // exchange returns the old value, so only the check that turned false into true holds the flag.
  // The destructor must not clear it for a check that was turned away.
  CheckFlag() : held_(!autostart_check_running.exchange(true)) {}
  ~CheckFlag() {
    if (held_) autostart_check_running.store(false);
  }
  bool held() const { return held_; }

 private:
  bool held_;
};

// A failed save is reported but does not throw, so the log line and the event that follow still go
// out.
void save_or_report(const SchedulerEnv& env, const AutoStartState& state) {
  if (auto saved = save_autostart_state(env.data_dir, state); !saved && env.report)
    env.report("autostart-state", saved.error());
}

bool has_agy(const std::vector<WakeTarget>& targets) {
  for (WakeTarget t : targets)
    if (t == WakeTarget::antigravityGemini || t == WakeTarget::antigravityClaude) return true;
  return false;
}

// The reference parameters stay valid across the awaits because check_once owns the objects and
// waits for this task.
Task<void> run_due(const SchedulerEnv& env, const Json& settings, const AutoStartSettings& s,
                   const DueStart& due) {
  // The claim comes before any tool lookup or wake, so a slot that can't be claimed costs nothing
  // more.
  if (!claim_autostart_slot(env.data_dir, due.slot, now_millis())) co_return;
  const CliSigninState flags = env.signin ? env.signin(settings) : CliSigninState{};
  WakeTools tools;
  // A tool is looked up only when its sign-in flag allows it; otherwise its path stays unset.
  if (flags.claude_ready && env.claude) tools.claude = env.claude();
  if (flags.codex_five_hour && env.codex) tools.codex = env.codex();
  if (flags.antigravity_installed && has_agy(s.targets) && env.agy) tools.agy = env.agy();
  std::vector<std::string> ids;
  for (const AccountTarget& a : s.account_targets) ids.push_back(a.account);
  std::vector<AccountRunTarget> envs = env.account_envs ? env.account_envs(settings, ids) : std::vector<AccountRunTarget>{};

  std::vector<TargetResult> results;
  // due is const and record_run needs it later, so the call gets copies it can take over.
  std::vector<WakeTarget> targets = due.selection.targets;
  std::vector<AccountTarget> accounts = due.selection.accounts;
  if (env.wake)
    results = co_await env.wake(std::move(targets), std::move(accounts), std::move(envs), tools, env.io);
  else
    results = co_await wake_targets(std::move(targets), std::move(accounts), std::move(envs), tools, env.io);

  AutoStartState state = load_autostart_state(env.data_dir);
  record_run(state, due, results, now_millis());
  save_or_report(env, state);
  env.io.write_log("autostart slot=" + due.slot + " results=" + target_results_json(results));
  // Sent after the save, so a page that reads the state on this event can find the new run.
  if (env.emit) env.emit("autostart", nullptr);
  if (env.refresh) env.refresh();
}

void remind(const SchedulerEnv& env, const AutoStartSettings& s, const date::time_zone* zone) {
  const AutoStartState state = load_autostart_state(env.data_dir);
  const auto date = remind_due_date(s, state.last_remind_date, zone, now_millis());
  if (!date) return;
  // Tested before the claim, so a missing Antigravity doesn't use up the day's slot and a later
  // check in the window can still remind.
  if (env.antigravity_installed && !env.antigravity_installed()) return;
  if (!claim_autostart_slot(env.data_dir, "remind:" + *date, now_millis())) return;
  // Only last_remind_date changes on this fresh copy; writing back the earlier one could undo a
  // save made in between.
  AutoStartState fresh = load_autostart_state(env.data_dir);
  fresh.last_remind_date = *date;
  save_or_report(env, fresh);
  env.io.write_log("autostart remind antigravity");
  if (env.emit) env.emit("autostart-remind", Json{{"time", s.time}});
}

}  // namespace

Task<void> check_once(SchedulerEnv env) {
  if (env.demo && env.demo()) co_return;
  CheckFlag flag;
  if (!flag.held()) co_return;
  const date::time_zone* zone = env.zone ? env.zone : local_now().zone;
  const Json settings = load_settings_json(env.data_dir);
  const AutoStartSettings s = read_autostart_settings(settings);
  const AutoStartState state = load_autostart_state(env.data_dir);
  // Read once, so both rules judge the same instant. remind reads the clock again, since a wake
  // may have taken a while.
  const int64_t now = now_millis();

  std::optional<DueStart> due = daily_rule(s, state, zone, now);
  // The repeat rule is asked only when no daily start is due, so one check never runs both.
  if (!due) due = repeat_rule(s, state, zone, now);
  if (due) co_await run_due(env, settings, s, *due);
  remind(env, s, zone);
}

// The lambdas copy the handle and so don't depend on the argument's lifetime. zone and wake stay
// unset, which selects the local zone and wake_targets.
SchedulerEnv scheduler_env(const AppHandle& app) {
  SchedulerEnv env;
  env.demo = [] { return demo_mode(); };
  env.data_dir = app.paths().app_data_dir();
  env.signin = [app](const Json& settings) { return cli_signin_state(SigninInputs::current(app, settings)); };
  env.claude = [] { return claude_cli_path(); };
  // The return type is spelled out because the two returns have different types.
  env.codex = []() -> std::optional<std::filesystem::path> {
    if (auto found = find_codex_binary()) return *found;
    return std::nullopt;
  };
  env.agy = [] { return find_agy_cli(); };
  env.account_envs = [app](const Json& settings, const std::vector<std::string>& ids) {
    return cli_env_for_account(SigninInputs::current(app, settings), ids);
  };
  env.antigravity_installed = [] { return bv::antigravity_installed(); };
  env.emit = [app](std::string_view event, const Json& payload) { app.emit(event, payload); };
  env.refresh = [app] { request_refresh(app); };
  env.report = [](std::string_view label, std::string_view text) { record_source_error(label, text, ""); };
  return env;
}

Task<void> autostart_loop_with(std::function<SchedulerEnv()> make_env, std::chrono::milliseconds period) {
  for (;;) {
    // Sleeping first puts the first check one period after the start. The check is awaited, so the
    // period runs from the end of one to the start of the next.
    co_await sleep_for(period);
    try {
      // Inside the try, so a failure to build the environment is also reported and doesn't end the
      // loop.
      SchedulerEnv env = make_env();
      co_await check_once(std::move(env));
    } catch (...) {
      report_exception(std::current_exception());
    }
  }
}

Task<void> autostart_loop(AppHandle app, std::chrono::milliseconds period) {
  std::function<SchedulerEnv()> make_env = [app] { return scheduler_env(app); };
  co_await autostart_loop_with(std::move(make_env), period);
}

}  // namespace bv
