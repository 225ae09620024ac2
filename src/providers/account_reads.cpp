// One extra account's read and the default sign-ins' cells. A read's outcome lands in
// the account's read state under the table lock, held only for that store.
#include "providers/account_reads.hpp"

#include <mutex>
#include <set>

#include "core/error_clean.hpp"
#include "core/files.hpp"
#include "core/settings.hpp"
#include "core/poll_log.hpp"
#include "providers/claude_usage.hpp"
#include "providers/read_state.hpp"
#include "refresh/cache_files.hpp"
#include "refresh/dispatch.hpp"
#include "refresh/due.hpp"

namespace bv {
namespace fs = std::filesystem;

namespace {

// Keeps the usage readings of extra accounts current without making a refresh pass wait for them.
// A pass prunes and primes the shared read-state table, marks what is due, builds its view from
// what is already known and then starts the reads as tasks; each task stores its outcome for a
// later pass to show. The flags in an entry stop a second read or sign-in check from starting
// while one runs. The default sign-ins' details and the hooks have mutexes of their own, held just
// long enough to copy or replace them.
std::mutex g_defaults_mu;
DefaultProfiles g_defaults;

std::mutex g_hooks_mu;
AccountSigninHooks g_hooks;

// Returns a copy, so that a hook runs without the mutex held and may take its time or set hooks
// itself.
AccountSigninHooks signin_hooks() {
  std::lock_guard lock(g_hooks_mu);
  return g_hooks;
}

// A Claude account whose error says signed out, or that has a reading but no e-mail and
// is not known signed in, gets its sign-in checked.
bool wants_signin_check(const Account& account, const AccountReadState& entry) {
  // An account being read is left alone: the read may change the very error or reading that this
  // decision rests on.
  if (account.tool != CliTool::claude || entry.reading_now || entry.signin_check_running)
    return false;
  if (entry.error == "not signed in") return true;
  return !account.email && entry.reading && entry.signin != kSignedIn;
}

bool cell_stale(const std::optional<DefaultProfile>& cell) {
  // A missing cell is stale too, which is what starts the first lookup.
  return !cell || mono_now() - cell->at > kDefaultDetailsFresh;
}

// Accounts whose entry was filled from its cache file once; used only under the
// read-state table's lock, and dropped with the entry.
std::set<std::string, std::less<>>& primed_accounts() {
  static std::set<std::string, std::less<>> primed;
  return primed;
}

// The cache file's reading when it is an object with an integer "at" and a "data".
void prime_entry(AccountReadState& entry, const fs::path& file) {
  const auto text = read_file(file);
  const auto value = text ? parse_json(*text) : std::nullopt;
  if (!value || !value->is_object()) return;
  const auto at = value->find("at");
  const auto data = value->find("data");
  if (at == value->end() || data == value->end() || !at->is_number_integer()) return;
  // An unsigned value above INT64_MAX would turn negative as int64_t, so such a file is ignored
  // like any other malformed one.
  if (at->is_number_unsigned() && at->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) return;
  entry.read_at = at->get<int64_t>();
  entry.reading = *data;
}

std::optional<int64_t> age_seconds(const AccountReadState& entry, int64_t now) {
  if (!entry.reading) return std::nullopt;
  // Milliseconds to whole seconds: now 5000 and read_at 2500 give 2. A read_at in the future,
  // after the clock was set back, gives 0 instead of a negative age.
  return std::max<int64_t>((now - entry.read_at) / 1000, 0);
}

// An explicit read_soon wins over age and failures; otherwise source_due decides from the age, the
// time since the last failure, the failure count and a limit derived from what is left in the last
// reading.
bool claude_account_due(const AccountReadState& entry, int64_t now) {
  if (entry.read_soon) return true;
  std::optional<std::chrono::nanoseconds> since;
  if (entry.last_failure_at) since = mono_now() - *entry.last_failure_at;
  // Without a reading the age is counted from 0, the epoch, so it comes out larger than that of a
  // real reading.
  const int64_t age = now - (entry.reading ? entry.read_at : 0);
  const auto left = entry.reading ? claude_min_left(*entry.reading) : std::nullopt;
  return source_due(age, since, entry.failures, claude_stale_after_ms(left));
}

AccountEntry view_of(const Account& account, const AccountReadState& entry, int64_t now) {
  AccountEntry view;
  view.id = account.id;
  view.tool = std::string(cli_tool_word(account.tool));
  view.email = account.email;
  view.plan = account.plan;
  view.error = entry.error;
  view.age_s = age_seconds(entry, now);
  view.data = entry.reading;
  // Changes the view's copy, not the stored reading. age_s is set exactly when there is a reading,
  // so it can be dereferenced here.
  if (account.tool == CliTool::claude && view.data && view.data->is_object())
    (*view.data)["ageSeconds"] = *view.age_s;
  return view;
}

// Only a codex read fills email and plan; a claude read leaves them empty, and then the stored
// profile is not touched.
struct Outcome {
  std::expected<Json, std::string> reading;
  std::optional<std::string> email, plan;
};

// The references have to outlive the suspensions. They do because read_account awaits the call
// directly: its own frame holds the account and tools, and the temporary folder lives until that
// await is done.
Task<Outcome> run_tool(const fs::path& folder, const Account& account, const AccountTools& tools) {
  EnvPair pair{std::string(account_env_name(account.tool)), folder.string()};
  if (account.tool == CliTool::codex) {
    auto codex = tools.codex();
    if (!codex) co_return Outcome{std::unexpected(codex.error()), {}, {}};
    auto read = co_await read_codex_app_server_with(*codex, std::move(pair), true, tools.codex_times);
    if (!read) co_return Outcome{std::unexpected(read.error()), {}, {}};
    co_return Outcome{std::move(read->rate_limits), read->email, read->plan};
  }
  ClaudeUsageRun run;
  run.tool = tools.claude();
  run.env = std::move(pair);
  run.timeout = tools.claude_timeout;
  // Held as a local until the coroutine ends, so the permit covers the whole claude run. The codex
  // path returns earlier and takes none here.
  auto permit = co_await cli_permit().acquire();
  auto read = co_await read_claude_cli_usage(std::move(run), local_now());
  co_return Outcome{std::move(read), {}, {}};
}

}  // namespace

DefaultProfiles default_profiles() {
  std::lock_guard lock(g_defaults_mu);
  return g_defaults;
}

void set_default_profile(CliTool tool, DefaultProfile profile) {
  std::lock_guard lock(g_defaults_mu);
  (tool == CliTool::claude ? g_defaults.claude : g_defaults.codex) = std::move(profile);
}

// No cell gives null, while a cell that learnt nothing gives an object with two nulls, so the two
// cases can be told apart.
Json account_details_json(const std::optional<DefaultProfile>& cell) {
  if (!cell) return nullptr;
  return {{"email", cell->email ? Json(*cell->email) : Json(nullptr)},
          {"plan", cell->plan ? Json(*cell->plan) : Json(nullptr)}};
}

void set_account_signin_hooks(AccountSigninHooks hooks) {
  std::lock_guard lock(g_hooks_mu);
  g_hooks = std::move(hooks);
}

Task<void> refresh_default_account(AppHandle app, AccountTools tools) {
  std::optional<DefaultProfile> profile;
  if (auto read = signin_hooks().default_claude) profile = co_await read();
  const bool learnt = profile.has_value();
  // A cell is stored even when nothing was learnt. Its fresh timestamp keeps the following passes
  // from repeating the lookup until kDefaultDetailsFresh has gone by.
  DefaultProfile cell = profile.value_or(DefaultProfile{});
  cell.at = mono_now();
  set_default_profile(CliTool::claude, std::move(cell));
  if (learnt) tools.refresh(app);
  // Cleared last, after the cell is stored; until then account_pass starts no second lookup.
  default_details_refreshing = false;
}

// The parameters are taken by value because the task is spawned and can run on after the pass that
// started it has returned.
Task<void> read_account(AppHandle app, fs::path data_folder, Account account, AccountTools tools) {
  Outcome outcome = co_await run_tool(account_dir(data_folder, account.id), account, tools);
  bool refresh = false;
  {
    auto states = account_read_states();
    // The account was removed while it was read: its outcome has nowhere to go, and a
    // cache file written now would prime a later account of the same id.
    AccountReadState* entry = states.find(account.id);
    if (entry == nullptr) co_return;
    if (!outcome.reading) {
      const std::string& error = outcome.reading.error();
      // Logged before the counter is raised, hence the + 1: the first failure shows as fails=1.
      append_poll_log("account " + account.id + "=err fails=" + std::to_string(entry->failures + 1) +
                      " " + clean_error_text(error));
      record_source_error(std::string(cli_tool_word(account.tool)) + "-account-read", error, "");
      // The last good reading and its time stay, so the view shows the old data, with its growing
      // age, beside the error.
      entry->error = error;
      entry->last_failure_at = mono_now();
      entry->failures += 1;
    } else {
      const int64_t now = now_millis();
      (void)write_source_cache(data_folder / source_cache_name(account.id), *outcome.reading, now);
      // Worked out before the fields below are overwritten. A codex read refreshes only for a
      // first reading or after an error; a claude read always does.
      refresh = !entry->reading || entry->error || account.tool == CliTool::claude;
      entry->read_at = now;
      // Moves the reading out, so the cache file has to be written before this.
      entry->reading = std::move(*outcome.reading);
      entry->error.reset();
      entry->failures = 0;
      // An earlier sign-in result no longer counts after a new reading, so an account without an
      // e-mail can be checked again.
      entry->signin = kSigninUnknown;
    }
    // Reached after success and failure alike; left set, it would keep the account from ever being
    // read again.
    entry->reading_now = false;
  }
  // Runs after the table lock is released, as does the refresh below.
  if (outcome.email || outcome.plan)
    update_account_profile(data_folder, account.id, outcome.email, outcome.plan);
  if (refresh) tools.refresh(app);
}

AccountPassOutcome account_pass(const AppHandle& app, int64_t now, const Json& settings,
                                const fs::path& data_folder, const AccountTools& tools) {
  const auto list = load_accounts(data_folder);
  if (list.empty()) return {};
  AccountPassOutcome out;
  // Copied before the table is locked, so the two locks are not nested.
  const AccountSigninHooks hooks = signin_hooks();
  // Filled under the table lock but started after it is released, since read_account takes that
  // same lock to store its outcome.
  std::vector<Account> reads, checks;
  bool claude_view = false, codex_view = false;
  {
    auto states = account_read_states();
    // Ids are collected first because erasing from the table while walking it could invalidate the
    // walk.
    std::vector<std::string> gone;
    for (const auto& [id, entry] : states.all()) {
      bool listed = false;
      for (const Account& a : list) listed = listed || a.id == id;
      if (!listed) gone.push_back(id);
    }
    for (const std::string& id : gone) {
      states.erase(id);
      // Dropped together with the entry, so an account that comes back under this id is primed
      // from its cache file again.
      primed_accounts().erase(id);
    }
    for (const Account& account : list) {
      // A hidden account is neither read nor shown, but the entry it already has stays, because
      // pruning goes by the account list alone.
      if (provider_enabled(settings, cli_tool_word(account.tool)) == VisibilityMode::hide) continue;
      AccountReadState& entry = states.entry(account.id);
      // insert reports true only the first time, so the cache file is read once per entry and
      // cannot replace a newer reading later.
      if (primed_accounts().insert(account.id).second)
        prime_entry(entry, data_folder / source_cache_name(account.id));
      // Codex accounts are due on every pass, and only a read still running holds them back.
      // Priming comes first so that a claude account's cached age counts.
      const bool due = account.tool == CliTool::codex || claude_account_due(entry, now);
      if (due && !entry.reading_now) {
        entry.reading_now = true;
        // Used up only when a read really starts; if one is running, the request stays for a later
        // pass.
        entry.read_soon = false;
        reads.push_back(account);
      }
      // Tested after the read was queued, so an account about to be read gets no sign-in check in
      // the same pass.
      if (hooks.check_account && wants_signin_check(account, entry)) {
        entry.signin_check_running = true;
        checks.push_back(account);
      }
      (account.tool == CliTool::claude ? claude_view : codex_view) = true;
      out.accounts.push_back(view_of(account, entry, now));
    }
  }
  for (const Account& account : reads)
    spawn("account-read " + account.id, read_account(app, data_folder, account, tools));
  for (const Account& account : checks)
    spawn("account-signin " + account.id, hooks.check_account(app, data_folder, account));
  if (!claude_view && !codex_view) return out;

  const DefaultProfiles cells = default_profiles();
  // The exchange stands last in the chain, so the flag is set only when the lookup is really
  // started; set earlier, a failing condition after it would leave it on for good.
  if (claude_view && hooks.default_claude && cell_stale(cells.claude) && tools.claude() &&
      !default_details_refreshing.exchange(true))
    spawn("default-account", refresh_default_account(app, tools));
  out.account_default = Json{{"claude", claude_view ? account_details_json(cells.claude) : Json(nullptr)},
                             {"codex", codex_view ? account_details_json(cells.codex) : Json(nullptr)}};
  return out;
}

// Both erasures happen under the lock that states holds, and an id without an entry does no harm.
void forget_account_reads(std::string_view id) {
  auto states = account_read_states();
  states.erase(id);
  if (auto it = primed_accounts().find(id); it != primed_accounts().end()) primed_accounts().erase(it);
}

void install_account_readers() {
  set_account_pass([](AppHandle app, int64_t now, const Json& settings, const fs::path& data) {
    return account_pass(app, now, settings, data);
  });
}

void reset_account_reads_for_tests() {
  set_account_signin_hooks({});
  {
    std::lock_guard lock(g_defaults_mu);
    g_defaults = {};
  }
  default_details_refreshing = false;
  // Taken for its lock, which guards the primed set cleared next.
  auto states = account_read_states();
  primed_accounts().clear();
}

}  // namespace bv
