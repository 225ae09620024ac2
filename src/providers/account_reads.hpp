// The extra accounts in the refresh run: one account's read task, the pass of each run
// that primes, schedules and shows the accounts, and the default sign-ins' details
// (e-mail and plan of each tool's own sign-in) that the pass and the account list show.
#pragma once
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/async.hpp"
#include "core/clock.hpp"
#include "core/json.hpp"
#include "providers/accounts.hpp"
#include "providers/accounts_tools.hpp"
#include "refresh/cycle.hpp"
#include "shell/app.hpp"

namespace bv {

// ---- the default sign-ins ----

struct DefaultProfile {
  std::optional<std::string> email;
  std::optional<std::string> plan;
  MonoTime at{};  // when it was filled
};
// One cell per tool; none until first filled.
struct DefaultProfiles {
  std::optional<DefaultProfile> claude;
  std::optional<DefaultProfile> codex;
};
DefaultProfiles default_profiles();
void set_default_profile(CliTool tool, DefaultProfile profile);
// null for a cell never filled, else {"email": text or null, "plan": text or null}.
Json account_details_json(const std::optional<DefaultProfile>& cell);
// True while the Claude cell is being renewed.
inline std::atomic<bool> default_details_refreshing{false};
// How long a filled Claude cell counts as fresh.
inline constexpr std::chrono::seconds kDefaultDetailsFresh{1800};

// ---- the sign-in checks the pass starts ----

// Plugged in by the Claude sign-in side; a missing one is not started. A hook is copied
// and dropped while its task runs, so the task must not refer to the hook's captures.
struct AccountSigninHooks {
  // One Claude account's sign-in check; clears the entry's signin_check_running at its end.
  std::function<Task<void>(AppHandle, std::filesystem::path, Account)> check_account;
  // The default Claude sign-in's e-mail and plan when it is signed in with a Claude
  // account; none when it is not or gave no answer.
  std::function<Task<std::optional<DefaultProfile>>()> default_claude;
};
void set_account_signin_hooks(AccountSigninHooks hooks);

// Renews the Claude cell of the default sign-ins and clears default_details_refreshing;
// a refresh is requested when it learnt a signed-in profile.
Task<void> refresh_default_account(AppHandle app, AccountTools tools = {});

// ---- the account reads ----

// One account's read: its tool pointed at the account's folder, the outcome stored in
// its read state (and cache file), a refresh requested when the pages have news. Claude
// accounts wait for the command-line permit; Codex accounts do not.
Task<void> read_account(AppHandle app, std::filesystem::path data_folder, Account account,
                        AccountTools tools = {});

// Step 18 of a run: the account views in file order and the default sign-ins' details.
// Starts the due reads and sign-in checks and does not wait for them.
AccountPassOutcome account_pass(const AppHandle& app, int64_t now, const Json& settings,
                                const std::filesystem::path& data_folder,
                                const AccountTools& tools = {});

// Plugs the account pass into the refresh run.
void install_account_readers();

// Drops what the reads keep of a removed account (its read state, its primed mark).
void forget_account_reads(std::string_view id);

// The default cells and the primed marks back to the start; only tests need it.
void reset_account_reads_for_tests();

}  // namespace bv
