// A guard holds a target's bit or an account's entry for the length of its wake and
// lets go also when the wake fails, so a failed start never leaves a button "busy".
#include "wake/start_now.hpp"

#include <algorithm>
#include <mutex>

#include "core/detect.hpp"
#include "core/error_clean.hpp"
#include "core/settings.hpp"
#include "providers/codex.hpp"
#include "providers/read_state.hpp"
#include "refresh/cycle.hpp"

namespace bv {
namespace {

// Held only while an entry is looked up, added or removed, not during the wake, so two different
// accounts can be woken at the same time.
std::mutex busy_accounts_mu;
std::vector<std::string> busy_accounts;

class TargetBusy {
 public:
  // The enum value picks the bit: codex is 1, so its bit is 2, and antigravityClaude is 3, so its
  // bit is 8. The mask has room for eight targets in all.
  explicit TargetBusy(WakeTarget t) : bit_(std::uint8_t(1u << unsigned(t))) {
    // Test and set have to be one atomic step. With 1 already stored, a codex request gets back 1,
    // and 1 & 2 is 0, so it holds the bit; a second codex request gets back 3, and 3 & 2 is not 0,
    // so it is refused.
    held_ = (start_now_busy_targets.fetch_or(bit_) & bit_) == 0;
  }
  ~TargetBusy() {
    // Without this test, a refused request would clear the bit of the wake that is still running.
    if (held_) start_now_busy_targets.fetch_and(std::uint8_t(~bit_));
  }
  bool held() const { return held_; }

 private:
  std::uint8_t bit_;
  bool held_ = false;
};

class AccountBusy {
 public:
  explicit AccountBusy(std::string id) : id_(std::move(id)) {
    std::lock_guard lock(busy_accounts_mu);
    // The search and the push share one lock, so two requests for the same id cannot both find it
    // absent. Returning here leaves held_ false, and the destructor then leaves the other wake's
    // entry in place.
    if (std::find(busy_accounts.begin(), busy_accounts.end(), id_) != busy_accounts.end()) return;
    busy_accounts.push_back(id_);
    held_ = true;
  }
  ~AccountBusy() {
    if (!held_) return;
    std::lock_guard lock(busy_accounts_mu);
    std::erase(busy_accounts, id_);
  }
  bool held() const { return held_; }

 private:
  std::string id_;
  bool held_ = false;
};

OrderedJson word(std::string_view w) {
  OrderedJson o = OrderedJson::object();
  o["outcome"] = w;
  return o;
}

// Takes the first result only, which is enough because both callers wake a single target or
// account. Unlike target_result_json, it writes absent values as null, so a reply built from a
// result has all four keys.
OrderedJson answer(const std::vector<TargetResult>& results) {
  if (results.empty()) return word("notReady");
  const TargetResult& r = results.front();
  OrderedJson o = OrderedJson::object();
  o["outcome"] = wake_outcome_name(r.outcome);
  o["code"] = r.code ? OrderedJson(*r.code) : OrderedJson(nullptr);
  o["reason"] = r.reason ? OrderedJson(wake_reason_name(*r.reason)) : OrderedJson(nullptr);
  o["model"] = r.model ? OrderedJson(*r.model) : OrderedJson(nullptr);
  return o;
}

void report_failures(const StartNowEnv& env, const std::vector<TargetResult>& results,
                     const std::string& prefix) {
  for (const TargetResult& r : results) {
    const bool failed = r.outcome == WakeOutcome::exit || r.outcome == WakeOutcome::timeout ||
                        r.outcome == WakeOutcome::noStart;
    // A failure with a known cause such as signedOut, limit or network is not reported. What
    // passes is a failure without a reason or with modelUnsupported, for example "codex exit
    // code=1 reason=- retried=false".
    if (!failed || (r.reason && *r.reason != WakeReason::modelUnsupported)) continue;
    std::string text = prefix + std::string(wake_outcome_name(r.outcome)) + " code=";
    text += r.code ? std::to_string(*r.code) : "-";
    text += " reason=";
    text += r.reason ? std::string(wake_reason_name(*r.reason)) : "-";
    // codex_wake sets the model only when it ran a second time with a fallback model, so its
    // presence stands for the retry.
    text += r.model ? " retried=true" : " retried=false";
    if (env.report) env.report("start-now", text);
  }
}

Task<std::vector<TargetResult>> run_wake(const StartNowEnv& env, std::vector<WakeTarget> targets,
                                         std::vector<AccountTarget> accounts,
                                         std::vector<AccountRunTarget> envs, WakeTools tools) {
  if (env.wake) co_return co_await env.wake(std::move(targets), std::move(accounts), std::move(envs), tools, env.io);
  co_return co_await wake_targets(std::move(targets), std::move(accounts), std::move(envs), tools, env.io);
}

// Holds references across its suspensions, so the caller must keep both arguments alive until it
// finishes; run_start_now does so by awaiting it directly. The sign-in state is checked before the
// busy guard is taken.
Task<OrderedJson> start_account(const AccountTarget& account, const StartNowEnv& env) {
  const std::string text = account_target_text(account);
  const std::vector<AccountSigninState> offers = env.offers ? env.offers() : std::vector<AccountSigninState>{};
  auto offer = std::find_if(offers.begin(), offers.end(),
                            [&](const AccountSigninState& s) { return s.account_id == account.account; });
  if (offer == offers.end()) co_return word("notReady");
  if (!offer->ready) co_return word(offer->signed_out ? "signedOut" : "notReady");
  std::vector<TargetResult> results;
  {
    // The inner block ends the guard as soon as the wake returns, so the account is free again
    // before the log, the marks and the refresh. The environment is looked up under the guard, and
    // a refused request skips that work.
    AccountBusy busy(account.account);
    if (!busy.held()) co_return word("busy");
    std::vector<AccountRunTarget> envs;
    if (env.account_envs) envs = env.account_envs({account.account});
    std::vector<AccountTarget> accounts(1, account);
    std::vector<WakeTarget> none;
    WakeTools no_tools;
    results = co_await run_wake(env, std::move(none), std::move(accounts), std::move(envs), no_tools);
  }
  env.io.write_log("start-now " + text + " results=" + target_results_json(results));
  report_failures(env, results, std::string(wake_target_name(account.target)) + "-account ");
  // Runs whatever the outcome was, so a failed wake also marks the account. The mark is set before
  // the refresh is requested, so that it is already in place when the refresh starts.
  if (env.mark_account) env.mark_account(account.account);
  if (env.refresh) env.refresh();
  co_return answer(results);
}

}  // namespace

// Walks one key at a time and gives false at the first missing key or non-object.
// {"autoStart":{"agyConsent":true}} gives true, while the string "true" or the number 1 in that
// place gives false.
bool agy_consent(const Json& settings) {
  const Json* v = &settings;
  for (const char* key : {"autoStart", "agyConsent"}) {
    if (!v->is_object()) return false;
    auto it = v->find(key);
    if (it == v->end()) return false;
    v = &*it;
  }
  return v->is_boolean() && v->get<bool>();
}

// Checks run from cheap to costly: demo mode, the form of the text, readiness, then the busy
// guard. Early exits answer with a single word; only a wake that ran gives the longer answer. The
// environment is taken by value so that it lives in the coroutine for the whole run.
Task<OrderedJson> run_start_now(std::string target_text, StartNowEnv env) {
  if (env.demo) co_return word("notReady");
  // Account targets come first because they contain '@', which no plain target name does. Text
  // that looks like an account but fails to parse therefore ends as notReady below.
  if (auto account = parse_account_target(target_text)) co_return co_await start_account(*account, env);
  const std::optional<WakeTarget> target = wake_target_from_name(target_text);
  if (!target) co_return word("notReady");

  const SigninSummary ready = env.readiness ? env.readiness() : SigninSummary{};
  std::optional<std::string_view> refusal;
  switch (*target) {
    case WakeTarget::claudeCode:
      if (!ready.claude_ready) refusal = ready.claude_signed_out ? "signedOut" : "notReady";
      break;
    case WakeTarget::codex:
      // Codex is judged by codex_five_hour, and codex_signed_out only chooses the word of the
      // refusal.
      if (!ready.codex_five_hour) refusal = ready.codex_signed_out ? "signedOut" : "notReady";
      break;
    case WakeTarget::antigravityGemini:
    case WakeTarget::antigravityClaude:
      // The order decides the word: a missing installation is reported as notReady even when
      // consent is missing too.
      if (!ready.antigravity_installed)
        refusal = "notReady";
      else if (!agy_consent(env.settings))
        refusal = "needsConsent";
      break;
  }
  if (refusal) {
    env.io.write_log("start-now " + target_text + " refused=" + std::string(*refusal));
    co_return word(*refusal);
  }

  std::vector<TargetResult> results;
  {
    TargetBusy busy(*target);
    if (!busy.held()) co_return word("busy");
    // The tool is looked up only once the target is held. Without a tool_for callback no tool is
    // set, and wake_targets then answers notReady.
    const WakeTools tools = env.tool_for ? env.tool_for(*target) : WakeTools{};
    std::vector<WakeTarget> wanted(1, *target);
    std::vector<AccountTarget> no_accounts;
    std::vector<AccountRunTarget> no_envs;
    results = co_await run_wake(env, std::move(wanted), std::move(no_accounts), std::move(no_envs), tools);
  }
  env.io.write_log("start-now " + target_text + " results=" + target_results_json(results));
  report_failures(env, results, target_text + " ");
  if (*target == WakeTarget::claudeCode && env.mark_claude_reread) env.mark_claude_reread();
  if (env.refresh) env.refresh();
  co_return answer(results);
}

StartNowEnv start_now_env(const AppHandle& app) {
  StartNowEnv env;
  env.demo = demo_mode();
  if (env.demo) return env;  // answered at once; nothing is looked up
  env.data_dir = app.paths().app_data_dir();
  env.settings = load_settings_json(env.data_dir);
  // One snapshot of the sign-in inputs is shared by the three callbacks below, so readiness,
  // offers and account environments of a request rest on the same inputs. The shared pointer keeps
  // it alive as long as a callback does.
  auto inputs = std::make_shared<SigninInputs>(SigninInputs::current(app, env.settings));
  env.readiness = [inputs] { return signin_summary(*inputs); };
  env.offers = [inputs] { return account_signin_states(*inputs); };
  env.account_envs = [inputs](const std::vector<std::string>& ids) { return cli_env_for_account(*inputs, ids); };
  // Searches for the wanted target's tool alone; both antigravity targets use the same one.
  env.tool_for = [](WakeTarget t) {
    WakeTools tools;
    if (t == WakeTarget::claudeCode) tools.claude = claude_cli_path();
    if (t == WakeTarget::codex)
      if (auto codex = find_codex_binary()) tools.codex = *codex;
    if (t == WakeTarget::antigravityGemini || t == WakeTarget::antigravityClaude) tools.agy = find_agy_cli();
    return tools;
  };
  env.report = [](std::string_view label, std::string_view text) { record_source_error(label, text, ""); };
  env.refresh = [app] { request_refresh(app); };
  env.mark_account = [](const std::string& id) {
    AccountReadStates states;
    // An account without a stored read state is left alone, because entry is called only after
    // find has succeeded.
    if (states.find(id)) states.entry(id).read_soon = true;
  };
  env.mark_claude_reread = [] { mark_claude_read_now(); };
  return env;
}

// Readiness wins over signed_out: a ready account gives "ready" even if signed_out is set. In demo
// mode the summary is a default one and the account list stays an empty object, but agyConsent
// still comes from the settings.
Json start_now_state_json(bool demo, const Json& settings, const SigninSummary& s,
                          const std::vector<AccountSigninState>& accounts) {
  auto state = [](bool ready, bool signed_out) {
    return ready ? "ready" : signed_out ? "signedOut" : "no";
  };
  const SigninSummary none{};
  const SigninSummary& f = demo ? none : s;
  Json out = Json::object();
  out["claudeCode"] = state(f.claude_ready, f.claude_signed_out);
  out["codex"] = state(f.codex_five_hour, f.codex_signed_out);
  out["antigravity"] = f.antigravity_installed ? "ready" : "no";
  out["agyConsent"] = agy_consent(settings);
  Json list = Json::object();
  if (!demo)
    for (const AccountSigninState& a : accounts) list[a.account_id] = state(a.ready, a.signed_out);
  out["accounts"] = std::move(list);
  return out;
}

Json start_now_state_json(const AppHandle& app) {
  const std::filesystem::path data = app.paths().app_data_dir();
  const Json settings = load_settings_json(data);
  // Returns before the sign-in inputs are gathered, so demo mode needs the settings alone.
  if (demo_mode()) return start_now_state_json(true, settings, {}, {});
  const SigninInputs inputs = SigninInputs::current(app, settings);
  return start_now_state_json(false, settings, signin_summary(inputs), account_signin_states(inputs));
}

}  // namespace bv
