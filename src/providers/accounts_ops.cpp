// The account commands' work. accounts_lock is held from the second load of a change to
// its save; the read-state lock is taken only after it is released, never with it.
#include "providers/accounts_ops.hpp"

#include "core/clock.hpp"
#include "core/files.hpp"
#include "core/poll_log.hpp"
#include "core/process.hpp"
#include "core/regex.hpp"
#include "providers/account_reads.hpp"
#include "providers/read_state.hpp"
#include "providers/terminal.hpp"
#include "refresh/cache_files.hpp"

namespace bv {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kClaudeNotInstalled = "Claude Code is not installed";
constexpr std::string_view kNoSuchAccount = "no such account";
// remove_account compares an error with this text to tell a refused folder from a system error, so
// own_account_folder must keep returning exactly it.
constexpr std::string_view kNotOurs = "account folder is not Brimvane's";

// Sign-in and sign-out of each tool, by CliTool.
struct ToolRow {
  std::vector<std::string> login;
  std::vector<std::string> logout;
};
// The rows stand in the order of the CliTool enumerators, because the enum value is the index. A
// new tool needs its row at the matching place, or the index picks the wrong row or runs past the
// end.
const ToolRow& row_of(CliTool tool) {
  static const ToolRow rows[] = {
      {{"auth", "login", "--claudeai"}, {"auth", "logout"}},
      {{"login"}, {"logout"}},
  };
  return rows[static_cast<int>(tool)];
}

// A reason for Codex being unavailable is reduced to none here. Callers that need a text take it
// from missing_text.
std::optional<fs::path> executable(CliTool tool, const AccountTools& tools) {
  if (tool == CliTool::claude) return tools.claude();
  auto codex = tools.codex();
  if (!codex) return std::nullopt;
  return *codex;
}

std::string_view missing_text(CliTool tool) {
  return tool == CliTool::claude ? kClaudeNotInstalled : kCodexNotInstalled;
}

// Returns a copy, so the result stays valid when the list was a temporary, as in login_account and
// remove_account.
std::optional<Account> find_account(const std::vector<Account>& list, std::string_view id) {
  for (const Account& a : list)
    if (a.id == id) return a;
  return std::nullopt;
}

std::unexpected<std::string> fail(std::string_view text) { return std::unexpected(std::string(text)); }
std::unexpected<std::string> fail(const std::error_code& ec) {
  return std::unexpected(system_error_text(ec.value()));
}

std::expected<void, std::string> login_in_terminal(const fs::path& data_folder, const Account& a,
                                                   const AccountTools& tools) {
  auto command = login_command(a.tool, tools);
  if (!command) return std::unexpected(command.error());
  return tools.open_terminal(command->program, command->args,
                            EnvPair{std::string(account_env_name(a.tool)),
                                    account_dir(data_folder, a.id).string()});
}

// Best effort: the removal goes on whatever the tool does.
Task<void> sign_out(const fs::path& data_folder, const Account& a, const AccountTools& tools) {
  const auto program = executable(a.tool, tools);
  if (!program) co_return;
  const auto& args = row_of(a.tool).logout;
  // Claude's arguments go in through claude_niced_command, while Codex's are added just below.
  // Adding them for both would pass Claude's twice.
  Command command = a.tool == CliTool::claude ? claude_niced_command(*program, args)
                                              : Command(program->string());
  if (a.tool == CliTool::codex) command.args(args);
  cli_child_env(command);
  // Points the tool at this account's folder. Without it the sign-out would act on the tool's
  // default folder, which is the user's own sign-in.
  command.env(std::string(account_env_name(a.tool)), account_dir(data_folder, a.id).string());
  command.current_dir(user_temp_dir())
      .stdin_mode(Stdio::null)
      .stdout_mode(Stdio::null)
      .stderr_mode(Stdio::null);
  // Stays false when the tool could not be started or outlived sign_out_limit. The exit code is
  // not looked at, so a tool that exits with a failure still counts as finished.
  bool finished = false;
  if (auto child = command.spawn()) {
    auto waited = co_await child->wait(std::chrono::steady_clock::now() + tools.sign_out_limit);
    finished = waited.status == Child::WaitStatus::exited;
  }  // a child still running is killed here
  if (!finished) append_poll_log("account " + a.id + ": sign-out did not finish");
}

// The account's folder resolved, when it is plainly ours: a real folder directly inside
// "accounts" under its own name. None when there is no folder.
std::expected<std::optional<fs::path>, std::string> own_account_folder(const fs::path& data_folder,
                                                                       const std::string& id) {
  const fs::path folder = account_dir(data_folder, id);
  std::error_code ec;
  if (fs::status(folder, ec).type() == fs::file_type::not_found) return std::nullopt;
  // Both paths are resolved, so a data folder that is itself reached through a link still compares
  // equal.
  const fs::path accounts = fs::canonical(data_folder / "accounts", ec);
  if (ec) return fail(ec);
  const fs::path resolved = fs::canonical(folder, ec);
  if (ec) return fail(ec);
  // If accounts/codex-2 links to a folder elsewhere, the parent differs. If it links to
  // accounts/codex-3, the parent matches but the name does not. Both are refused.
  if (resolved.parent_path() != accounts || resolved.filename().string() != id) return fail(kNotOurs);
  return resolved;
}

// remove_all takes links inside the folder away without following them.
std::expected<void, std::string> delete_account_folder(const fs::path& data_folder,
                                                       const std::string& id) {
  // Checked again although remove_account has already looked, because the sign-out ran in between
  // and the folder may have changed.
  auto folder = own_account_folder(data_folder, id);
  if (!folder) return std::unexpected(folder.error());
  // The outer result says whether the check worked, the inner one whether there is a folder. No
  // folder counts as success, so an account whose folder is already gone can still be taken off
  // the list.
  if (!*folder) return {};
  std::error_code ec;
  fs::remove_all(**folder, ec);
  if (ec) return fail(ec);
  return {};
}

}  // namespace

// Claude Code's text must match exactly, including case. For Codex the pattern may match anywhere
// in the error and ignores case, so "Login required" and "log in required" both count.
bool account_error_signed_out(CliTool tool, std::string_view error) {
  if (tool == CliTool::claude) return error == "not signed in";
  static const Regex pattern("(?i)authentication required|not logged in|log ?in required|not signed in");
  return pattern.search(error);
}

std::expected<ToolCommand, std::string> login_command(CliTool tool, const AccountTools& tools) {
  auto program = executable(tool, tools);
  if (!program) return fail(missing_text(tool));
  return ToolCommand{*program, row_of(tool).login};
}

Json accounts_state(const fs::path& data_folder, const AccountTools& tools) {
  const auto list = load_accounts(data_folder);
  Json entries = Json::array();
  {
    // Holds the read-state lock until the end of this block, because the pointers from find refer
    // to shared state. The list is loaded before it and the tools are looked up after it.
    auto states = account_read_states();
    for (const Account& a : list) {
      // Has three values: false after a signed-out error, true with a reading and no error, and
      // null when neither is known. Some other error gives null even if a reading is still stored.
      Json signed_in = nullptr;
      if (const AccountReadState* s = states.find(a.id)) {
        if (s->error && account_error_signed_out(a.tool, *s->error)) signed_in = false;
        else if (!s->error && s->reading) signed_in = true;
      }
      entries.push_back({{"id", a.id},
                         {"tool", cli_tool_word(a.tool)},
                         {"email", a.email ? Json(*a.email) : Json(nullptr)},
                         {"plan", a.plan ? Json(*a.plan) : Json(nullptr)},
                         {"signedIn", signed_in}});
    }
  }
  const DefaultProfiles defaults = default_profiles();
  auto email_of = [](const std::optional<DefaultProfile>& cell) {
    return cell && cell->email ? Json(*cell->email) : Json(nullptr);
  };
  return {{"list", std::move(entries)},
          {"defaults", {{"claude", email_of(defaults.claude)}, {"codex", email_of(defaults.codex)}}},
          {"installed", {{"claude", tools.claude().has_value()}, {"codex", tools.codex_installed()}}},
          {"max", kMaxAccountsPerTool}};
}

std::expected<std::string, std::string> add_account(const fs::path& data_folder,
                                                    std::string_view tool_word,
                                                    const AccountTools& tools) {
  const auto tool = parse_cli_tool(tool_word);
  if (!tool) return fail("unknown tool");
  // Checked before anything is written, so a tool that is not installed leaves neither a folder
  // nor a list entry behind.
  if (auto command = login_command(*tool, tools); !command) return std::unexpected(command.error());

  Account account;
  {
    // Held from the load to the save, so that two adds at once cannot pick the same number.
    std::lock_guard hold(accounts_lock());
    auto list = load_accounts(data_folder);
    std::optional<std::string> id;
    // Takes the lowest free number from 2 to 4. With claude-2 and claude-4 listed the new account
    // is claude-3; with all three taken, id stays empty and the add is refused.
    for (int n = 2; n < 2 + kMaxAccountsPerTool && !id; ++n) {
      std::string candidate = std::string(cli_tool_word(*tool)) + "-" + std::to_string(n);
      if (!find_account(list, candidate)) id = std::move(candidate);
    }
    if (!id) return fail("too many accounts");
    if (auto made = ensure_dir(account_dir(data_folder, *id)); !made)
      return std::unexpected(made.error());
    account = Account{*id, *tool, now_millis(), std::nullopt, std::nullopt};
    list.push_back(account);
    if (auto saved = save_accounts(data_folder, list); !saved) return std::unexpected(saved.error());
  }
  append_poll_log("account added " + account.id);
  // Runs after the lock is released and the account is saved. If the terminal does not open, the
  // account stays listed and login_account can try again.
  if (auto opened = login_in_terminal(data_folder, account, tools); !opened)
    return std::unexpected(opened.error());
  return account.id;
}

std::expected<void, std::string> login_account(const fs::path& data_folder, std::string_view id,
                                               const AccountTools& tools) {
  const auto account = find_account(load_accounts(data_folder), id);
  if (!account) return fail(kNoSuchAccount);
  {
    auto states = account_read_states();
    // Only an existing read state is changed; an account without one is left as it is. The block
    // ends the read-state lock before the terminal is opened.
    if (AccountReadState* s = states.find(id)) s->signin = kSignedOut;
  }
  return login_in_terminal(data_folder, *account, tools);
}

// The parameters are taken by value because the coroutine uses them after its suspension, when
// references to the caller's objects might no longer hold.
Task<std::expected<void, std::string>> remove_account(fs::path data_folder, std::string id,
                                                      AccountTools tools) {
  const auto account = find_account(load_accounts(data_folder), id);
  if (!account) co_return fail(kNoSuchAccount);
  // The sign-out works in the folder: one that is not ours is refused before the tool
  // can touch what it points at.
  if (auto folder = own_account_folder(data_folder, id); !folder && folder.error() == kNotOurs)
    co_return fail(kNotOurs);
  // No lock is held here. The wait can last up to sign_out_limit, and a mutex kept across the
  // suspension would block other changes and might be released on a different thread.
  co_await sign_out(data_folder, *account, tools);
  // The id names the folder deleted below, so its form is checked once more right before that.
  if (!is_valid_account_id(id)) co_return fail(kNoSuchAccount);
  {
    std::lock_guard hold(accounts_lock());
    // The list may have changed during the sign-out, so the copy loaded at the start is not
    // reused. If another removal got there first, this one ends with "no such account".
    auto list = load_accounts(data_folder);
    if (!find_account(list, id)) co_return fail(kNoSuchAccount);
    std::erase_if(list, [&](const Account& a) { return a.id == id; });
    // The folder goes before the entry. If deleting fails, the account is still listed and the
    // removal can be repeated. In the other order a leftover folder would have no entry, and the
    // next add could reuse its number along with the old files.
    if (auto deleted = delete_account_folder(data_folder, id); !deleted) co_return deleted;
    if (auto saved = save_accounts(data_folder, list); !saved) co_return saved;
  }
  std::error_code ignored;
  // A cache file that is missing or cannot be deleted does not fail the removal, since the account
  // is already off the list.
  fs::remove(data_folder / source_cache_name(id), ignored);
  forget_account_reads(id);
  append_poll_log("account removed " + id);
  co_return std::expected<void, std::string>{};
}

std::expected<void, std::string> codex_login(const AccountTools& tools) {
  auto codex = tools.codex();
  if (!codex) return fail(kCodexNotInstalled);
  // No folder variable is passed, so Codex signs in to its default folder and not to an extra
  // account's.
  return tools.open_terminal(*codex, row_of(CliTool::codex).login, std::nullopt);
}

}  // namespace bv
