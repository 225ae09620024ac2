// Each run goes through run_wake_cli, so every started process is cleaned up and every
// failed run leaves its own poll-log line.
#include "wake/wake.hpp"

#include <algorithm>

#include "wake/judge.hpp"
#include "wake/models.hpp"

namespace bv {
namespace {

namespace fs = std::filesystem;

// The variable is copied, so codex_wake can pass the same one to each of its runs.
WakeRun make_run(const fs::path& tool, std::vector<std::string> args,
                 const std::optional<WakeVar>& var, std::chrono::nanoseconds limit) {
  WakeRun run{tool, std::move(args), {}, std::nullopt, limit};
  if (var) {
    run.var_name = var->name;
    run.var_value = var->value;
  }
  return run;
}

// Tests for presence only, so a target listed twice is still woken once.
bool wanted(const std::vector<WakeTarget>& targets, WakeTarget t) {
  return std::find(targets.begin(), targets.end(), t) != targets.end();
}

// An unrequested target gives no result at all, whereas a requested one without a tool gives
// notReady. This lets wake_targets start all four jobs unconditionally and drop the empty answers.
// The args are unused for codex, because codex_wake builds its own.
Task<std::optional<TargetResult>> wake_one_target(WakeTarget target, bool requested,
                                                  std::optional<fs::path> tool,
                                                  std::vector<std::string> args, WakeIo io) {
  if (!requested) co_return std::nullopt;
  if (!tool) co_return TargetResult{target, WakeOutcome::notReady};
  if (target == WakeTarget::codex) {
    fs::path codex = *tool;
    co_return co_await codex_wake(std::move(codex), std::nullopt, io);
  }
  WakeRun one = make_run(*tool, std::move(args), std::nullopt, kWakeRunLimit);
  const WakeRunOutcome run = co_await run_wake_cli(std::move(one), io);
  co_return wake_result_from_run(target, run);
}

}  // namespace

// Makes up to three runs: the wake, a model listing, and a second wake with another model. The
// later two happen only if the first finished with a failure that is classified as
// modelUnsupported. The same variable goes to each run, so the listing and the retry use the same
// account as the first try.
Task<TargetResult> codex_wake(fs::path tool, std::optional<WakeVar> var, WakeIo io) {
  WakeRun first_run = make_run(tool, codex_wake_args(), var, kWakeRunLimit);
  const WakeRunOutcome first = co_await run_wake_cli(std::move(first_run), io);
  // A timeout or a failed start is not retried. A finished run without a code, ended by a signal,
  // goes on to have its message classified.
  if (first.kind != WakeRunOutcome::Kind::finished || first.code == 0)
    co_return wake_result_from_run(WakeTarget::codex, first);
  const std::string message = wake_message_text(first);
  if (classify_wake_output(message) != WakeReason::modelUnsupported)
    co_return wake_result_from_run(WakeTarget::codex, first);
  const std::optional<std::string> rejected = rejected_model_name(message);

  WakeRun list_run = make_run(tool, codex_list_args(), var, kWakeListLimit);
  const WakeRunOutcome listing = co_await run_wake_cli(std::move(list_run), io);
  std::vector<std::string> models;
  // A failed listing leaves the list empty and does not end the attempt; pick_codex_fallback_model
  // still decides with what it has.
  if (listing.kind == WakeRunOutcome::Kind::finished && listing.code == 0)
    models = read_codex_models(listing.stdout);

  const std::optional<std::string> model = pick_codex_fallback_model(models, rejected);
  // With nothing to fall back on, the first failure is the answer and no model is set, so it does
  // not count as retried.
  if (!model) co_return wake_result_from_run(WakeTarget::codex, first);

  WakeRun second_run = make_run(tool, codex_wake_args(*model), var, kWakeRunLimit);
  const WakeRunOutcome second = co_await run_wake_cli(std::move(second_run), io);
  TargetResult result = wake_result_from_run(WakeTarget::codex, second);
  result.model = *model;
  // A retry that succeeds still carries modelUnsupported, which tells why the other model was
  // used. A failed retry keeps its own reason, such as limit, and gets modelUnsupported only when
  // it has none.
  if (result.outcome == WakeOutcome::ok || !result.reason) result.reason = WakeReason::modelUnsupported;
  co_return result;
}

// Plain targets run side by side, then the accounts one after another. Results keep a fixed order:
// claudeCode, codex, antigravityGemini, antigravityClaude, then the accounts as given. Requests
// that match nothing in the lists give an empty vector.
Task<std::vector<TargetResult>> wake_targets(std::vector<WakeTarget> targets,
                                             std::vector<AccountTarget> accounts,
                                             std::vector<AccountRunTarget> envs, WakeTools tools,
                                             WakeIo io) {
  const bool gemini = wanted(targets, WakeTarget::antigravityGemini);
  const bool agy_claude = wanted(targets, WakeTarget::antigravityClaude);
  std::vector<std::string> agy_models;
  // One listing serves both antigravity targets and has to finish first, because their arguments
  // are built from it. If it fails, the model is picked from an empty list and the wakes still
  // run.
  if ((gemini || agy_claude) && tools.agy) {
    WakeRun list_run = make_run(*tools.agy, std::vector<std::string>(1, "models"), std::nullopt, kWakeListLimit);
    const WakeRunOutcome listing = co_await run_wake_cli(std::move(list_run), io);
    if (listing.kind == WakeRunOutcome::Kind::finished && listing.code == 0)
      agy_models = parse_agy_models(listing.stdout);
  }

  std::vector<TargetResult> results;
  {
    using namespace asio::experimental::awaitable_operators;
    auto claude_job = wake_one_target(WakeTarget::claudeCode, wanted(targets, WakeTarget::claudeCode),
                                      tools.claude, claude_wake_args(), io);
    auto codex_job = wake_one_target(WakeTarget::codex, wanted(targets, WakeTarget::codex), tools.codex,
                                     std::vector<std::string>(), io);
    auto gemini_job = wake_one_target(
        WakeTarget::antigravityGemini, gemini, tools.agy,
        agy_wake_args(pick_antigravity_model(WakeTarget::antigravityGemini, agy_models)), io);
    auto agy_claude_job = wake_one_target(
        WakeTarget::antigravityClaude, agy_claude, tools.agy,
        agy_wake_args(pick_antigravity_model(WakeTarget::antigravityClaude, agy_models)), io);
    // The tuple follows the order of the operands and not the order in which the jobs finish, so
    // the results come out in the same order each time.
    auto [a, b, c, d] = co_await (std::move(claude_job) && std::move(codex_job) && std::move(gemini_job) &&
                                  std::move(agy_claude_job));
    for (auto* r : {&a, &b, &c, &d})
      if (*r) results.push_back(**r);
  }

  for (const AccountTarget& account : accounts) {
    auto env = std::find_if(envs.begin(), envs.end(),
                            [&](const AccountRunTarget& e) { return e.account_id == account.account; });
    // Stays notReady when no environment was supplied for this account, and then no tool is
    // started.
    TargetResult result{account.target, WakeOutcome::notReady};
    if (env != envs.end()) {
      std::optional<WakeVar> var = WakeVar{env->env_name, env->env_value.string()};
      // Any target other than codex takes the Claude path; parse_account_target produces only
      // these two.
      if (account.target == WakeTarget::codex) {
        fs::path tool = env->executable;
        result = co_await codex_wake(std::move(tool), std::move(var), io);
      } else {
        WakeRun run = make_run(env->executable, claude_wake_args(), var, kWakeRunLimit);
        const WakeRunOutcome out = co_await run_wake_cli(std::move(run), io);
        result = wake_result_from_run(WakeTarget::claudeCode, out);
      }
    }
    // Set for each account result, also for notReady, so that it can be told apart from the plain
    // target of the same name.
    result.account = account.account;
    results.push_back(std::move(result));
  }
  co_return results;
}

}  // namespace bv
