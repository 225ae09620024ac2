// The sign-in summaries read the last outcomes only (no tool is run), and the account
// check stores its e-mail and plan before it takes the read-state lock, so that lock and
// the accounts file's lock are never held together.
#include "providers/claude_signin.hpp"

#include <algorithm>

#include "core/detect.hpp"
#include "core/settings.hpp"
#include "providers/claude_auth.hpp"
#include "providers/codex.hpp"
#include "providers/read_state.hpp"
#include "refresh/cycle.hpp"

namespace bv {
namespace {

// Only an explicit hide takes a provider out of the summaries; a provider in another visibility
// mode is still reported.
bool hidden(const Json& settings, std::string_view id) {
  return provider_enabled(settings, id) == VisibilityMode::hide;
}

// No error at all reads as not signed out. Codex errors are judged by their wording through
// signed_out_text, while Claude errors are compared with kNotSignedIn as a whole.
bool says_signed_out(const std::optional<std::string>& error) {
  return error && signed_out_text(*error);
}

// Gives nothing for an account whose tool is hidden, which drops it from the list, but an entry
// with both flags false when the tool is missing. `entry` may be null for an account without a
// read state; it then counts as neither ready nor signed out. Being signed out rules out being
// ready, so the two flags are not set together.
std::optional<AccountSigninState> account_state(const SigninInputs& in, const Account& account,
                                                const AccountReadState* entry) {
  AccountSigninState out{account.id, false, false};
  const std::optional<std::string> error = entry ? entry->error : std::nullopt;
  if (account.tool == CliTool::codex) {
    if (hidden(in.settings, "codex")) return std::nullopt;
    // The installed flag decides here, not the path in tools.codex, so an account can be ready
    // while that path is empty; cli_env_for_account tests the path for itself.
    if (!in.tools.codex_installed) return out;
    out.signed_out = says_signed_out(error);
    // A Codex reading alone is not enough: it must also show a five-hour window. A Claude account
    // below needs no more than a reading.
    out.ready = !out.signed_out && entry && entry->reading && codex_five_hour_window(*entry->reading);
    return out;
  }
  if (hidden(in.settings, "claude")) return std::nullopt;
  if (!in.tools.claude) return out;
  out.signed_out = error == kNotSignedIn;
  out.ready = !out.signed_out && entry && entry->reading.has_value();
  return out;
}

}  // namespace

SigninTools SigninTools::find() {
  SigninTools tools;
  tools.claude = claude_cli_path();
  if (auto codex = find_codex_binary()) tools.codex = *codex;
  tools.codex_installed = bv::codex_installed();
  tools.antigravity = find_agy_cli().has_value();
  return tools;
}

SigninInputs SigninInputs::current(const AppHandle& app, const Json& settings) {
  SigninInputs in;
  // Settings that are not an object are replaced by an empty one, so the later lookups always work
  // on an object.
  in.settings = settings.is_object() ? settings : Json::object();
  in.data_folder = app.paths().app_data_dir();
  in.tools = SigninTools::find();
  in.claude_error = bv::claude_error();
  // Without a codex card the error stays empty, which the summaries take as not signed out.
  for (const ProviderCard& card : latest_provider_cards())
    if (card.name == "codex") in.codex_error = card.error;
  return in;
}

// Each level is checked for presence and type before it is used, so a reading of another shape
// gives false instead of throwing.
bool codex_five_hour_window(const Json& reading) {
  if (!reading.is_object()) return false;
  const auto limits = reading.find("rateLimits");
  if (limits == reading.end() || !limits->is_object()) return false;
  for (const char* name : {"primary", "secondary"}) {
    const auto window = limits->find(name);
    if (window == limits->end() || !window->is_object()) continue;
    const auto minutes = window->find("windowDurationMins");
    // The number must be stored as an integer: 300 matches, 300.0 does not.
    if (minutes != window->end() && minutes->is_number_integer() && *minutes == 300) return true;
  }
  return false;
}

CliSigninState cli_signin_state(const SigninInputs& in) {
  CliSigninState state;
  // An empty error differs from kNotSignedIn and passes, and so does a failure of another kind,
  // such as a time-out. An older reading therefore still makes Claude ready after a failed read.
  if (!hidden(in.settings, "claude") && in.tools.claude && in.claude_error != kNotSignedIn) {
    // The cache file is only opened when no reading is held in memory.
    state.claude_ready = claude_reading().has_value() ||
                         read_cached_data(in.data_folder, "last-claude.json").has_value();
  }
  if (!hidden(in.settings, "codex") && in.tools.codex_installed && !says_signed_out(in.codex_error)) {
    const auto data = read_cached_data(in.data_folder, "last-codex.json");
    state.codex_five_hour = data && codex_five_hour_window(*data);
  }
  state.antigravity_installed = !hidden(in.settings, "antigravity") && in.tools.antigravity;
  return state;
}

SigninSummary signin_summary(const SigninInputs& in) {
  SigninSummary summary;
  // Assigning through the base reference fills the three inherited fields and leaves the
  // signed-out flags to the lines below. Those test the same error the opposite way, so ready and
  // signed out exclude each other for each tool.
  static_cast<CliSigninState&>(summary) = cli_signin_state(in);
  summary.claude_signed_out =
      !hidden(in.settings, "claude") && in.claude_error == kNotSignedIn && in.tools.claude;
  summary.codex_signed_out =
      !hidden(in.settings, "codex") && says_signed_out(in.codex_error) && in.tools.codex_installed;
  return summary;
}

std::vector<AccountSigninState> account_signin_states(const SigninInputs& in) {
  std::vector<AccountSigninState> out;
  if (!accounts_switch.load()) return out;
  // Loaded before the read-state table is opened, so the file work stays outside that lock.
  const std::vector<Account> accounts = load_accounts(in.data_folder);
  AccountReadStates states;  // one consistent table for the whole walk
  for (const Account& account : accounts)
    if (auto state = account_state(in, account, states.find(account.id))) out.push_back(*state);
  return out;
}

std::vector<AccountRunTarget> cli_env_for_account(const SigninInputs& in,
                                                  const std::vector<std::string>& ids) {
  // The states are finished values by now, so no read-state lock is held while the accounts are
  // loaded again below.
  const std::vector<AccountSigninState> states = account_signin_states(in);
  std::vector<AccountRunTarget> out;
  if (states.empty()) return out;
  const std::vector<Account> accounts = load_accounts(in.data_folder);
  for (const std::string& id : ids) {
    auto account = std::find_if(accounts.begin(), accounts.end(),
                                [&](const Account& a) { return a.id == id; });
    // The account list is loaded separately from the states and may have changed in between, so an
    // id has to be found in both. An id given twice yields two targets.
    if (account == accounts.end()) continue;
    auto state = std::find_if(states.begin(), states.end(),
                              [&](const AccountSigninState& s) { return s.account_id == id; });
    if (state == states.end() || !state->ready) continue;
    const auto& executable = account->tool == CliTool::codex ? in.tools.codex : in.tools.claude;
    if (!executable) continue;
    out.push_back({id, *executable, std::string(account_env_name(account->tool)),
                   account_dir(in.data_folder, id)});
  }
  return out;
}

Task<void> check_account_signin(AppHandle app, std::filesystem::path data_folder, Account account,
                                std::shared_ptr<const ClaudeSourceConfig> config,
                                std::string method) {
  const std::filesystem::path folder = account_dir(data_folder, account.id);
  ClaudeAuthRun run{claude_tool(*config),
                    EnvPair{std::string(account_env_name(account.tool)), folder.string()},
                    config->work_dir, config->watcher_timeout, std::move(method)};
  // Awaited before the read-state table is touched, so a slow tool does not hold up its other
  // users.
  const auto status = co_await read_claude_auth_status(std::move(run));
  // No answer proves nothing about the sign-in: the stored state and error stay, and only the
  // running flag is cleared so that a later check can start.
  if (!status) {
    account_read_states().entry(account.id).signin_check_running = false;
    co_return;
  }
  // Any state but signed out counts here, including another sign-in method; watch_claude_signin is
  // stricter and accepts only claude_ai.
  const bool signed_in = status->state != ClaudeAuthState::signed_out;
  if (signed_in) update_account_profile(data_folder, account.id, status->email, status->plan);
  bool wake = false;
  {
    AccountReadStates states;
    AccountReadState& entry = states.entry(account.id);
    const std::uint8_t before = entry.signin;
    entry.signin = signed_in ? kSignedIn : kSignedOut;
    // A read is asked for only on the change to signed in, and only when the last error was the
    // missing sign-in. A second signed-in answer in a row finds `before` already at kSignedIn and
    // wakes nothing.
    if (signed_in && before != kSignedIn && entry.error == kNotSignedIn) {
      entry.failures = 0;
      entry.read_soon = true;
      wake = true;
    }
    entry.signin_check_running = false;
  }
  // The log line and the refresh come after the block above has closed the table, so neither runs
  // under its lock.
  if (!wake) co_return;
  claude_log(*config, "account " + account.id + ": signed in, reading now");
  claude_ask_refresh(*config, app);
}

}  // namespace bv
