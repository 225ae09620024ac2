// Sign-in summaries of the command-line tools for the wake and its payloads: which tools
// and extra accounts are ready to start, which are signed out, what to run for an
// account; and the sign-in check of one extra account.
#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/async.hpp"
#include "core/json.hpp"
#include "providers/accounts.hpp"
#include "providers/claude_auth.hpp"
#include "providers/claude_source.hpp"
#include "shell/app.hpp"

namespace bv {

// The installed tools the summaries look at; find() asks the system.
struct SigninTools {
  std::optional<std::filesystem::path> claude;  // claude_cli_path
  std::optional<std::filesystem::path> codex;   // find_codex_binary
  bool codex_installed = false;                 // codex_installed
  bool antigravity = false;                     // find_agy_cli found it
  static SigninTools find();
};

// What the summaries read of the sources' last outcomes; current() takes the Claude cell
// and the codex card of the latest run.
struct SigninInputs {
  Json settings = Json::object();
  std::filesystem::path data_folder;
  SigninTools tools;
  std::optional<std::string> claude_error;
  std::optional<std::string> codex_error;
  static SigninInputs current(const AppHandle& app, const Json& settings);
};

struct CliSigninState {
  bool claude_ready = false;
  bool codex_five_hour = false;
  bool antigravity_installed = false;
  bool operator==(const CliSigninState&) const = default;
};

struct SigninSummary : CliSigninState {
  bool claude_signed_out = false;
  bool codex_signed_out = false;
  bool operator==(const SigninSummary&) const = default;
};

struct AccountSigninState {
  std::string account_id;
  bool ready = false;
  bool signed_out = false;
  bool operator==(const AccountSigninState&) const = default;
};

struct AccountRunTarget {
  std::string account_id;
  std::filesystem::path executable;
  std::string env_name;
  std::filesystem::path env_value;
  bool operator==(const AccountRunTarget&) const = default;
};

// True when a Codex reading shows a five-hour window (integer 300 minutes, primary or
// secondary).
bool codex_five_hour_window(const Json& reading);

CliSigninState cli_signin_state(const SigninInputs& in);
SigninSummary signin_summary(const SigninInputs& in);
// In account list order; empty while the accounts switch is off.
std::vector<AccountSigninState> account_signin_states(const SigninInputs& in);
// In the order of `ids`; accounts unknown, not ready or without their tool are left out.
std::vector<AccountRunTarget> cli_env_for_account(const SigninInputs& in,
                                                  const std::vector<std::string>& ids);

// Asks the account's sign-in status and updates its entry; the caller has set the
// entry's signin_check_running, which this clears.
Task<void> check_account_signin(AppHandle app, std::filesystem::path data_folder, Account account,
                                std::shared_ptr<const ClaudeSourceConfig> config,
                                std::string method = std::string(kClaudeSubscriptionMethod));

}  // namespace bv
