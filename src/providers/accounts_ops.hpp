// What the account commands do: list the extra accounts with their sign-in state, add
// one and open its sign-in, open a sign-in again, sign one out and delete it, and open
// Codex's own sign-in. Each answers the page's value or a short error text.
#pragma once
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/async.hpp"
#include "core/json.hpp"
#include "providers/accounts.hpp"
#include "providers/accounts_tools.hpp"

namespace bv {

// The tool's executable and its sign-in arguments, or its missing-executable text.
struct ToolCommand {
  std::filesystem::path program;
  std::vector<std::string> args;
};
std::expected<ToolCommand, std::string> login_command(CliTool tool, const AccountTools& tools);

// {"list":[{id,tool,email,plan,signedIn}...],"defaults":{claude,codex},"installed":{...},"max":3}
Json accounts_state(const std::filesystem::path& data_folder, const AccountTools& tools);

// The new account's id; the account stays listed when only its sign-in failed to open.
// "unknown tool", the missing-executable texts, "too many accounts", a system error, or
// the terminal's error.
std::expected<std::string, std::string> add_account(const std::filesystem::path& data_folder,
                                                    std::string_view tool_word,
                                                    const AccountTools& tools);
// "no such account", the missing-executable texts, or the terminal's error.
std::expected<void, std::string> login_account(const std::filesystem::path& data_folder,
                                               std::string_view id, const AccountTools& tools);
// Signs the account out (best effort), then deletes its folder, its cache file and its
// read state. A folder that is not plainly the account's own is refused before the
// sign-out. "no such account", "account folder is not Brimvane's", or a system error.
Task<std::expected<void, std::string>> remove_account(std::filesystem::path data_folder,
                                                      std::string id, AccountTools tools);
// Codex's default sign-in in a terminal: "Codex is not installed" or the terminal's error.
std::expected<void, std::string> codex_login(const AccountTools& tools);

// The account's tool reports it signed out: exactly "not signed in" for Claude Code, the
// signed-out pattern for Codex.
bool account_error_signed_out(CliTool tool, std::string_view error);

}  // namespace bv
