// The extra accounts of the command-line tools: the list in accounts.json, the id
// rule, each account's own configuration folder, and the update of an account's
// e-mail and plan. The list is read from disk on every call; writers hold accounts_lock.
#pragma once
#include <cstdint>
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bv {

enum class CliTool { claude, codex };

// "claude" or "codex".
std::string_view cli_tool_word(CliTool tool);
// Exactly "claude" or "codex" (case-sensitive); anything else gives none.
std::optional<CliTool> parse_cli_tool(std::string_view word);
// The variable that points the tool at a folder: CLAUDE_CONFIG_DIR or CODEX_HOME.
std::string_view account_env_name(CliTool tool);

struct Account {
  std::string id;
  CliTool tool = CliTool::claude;
  int64_t added = 0;  // ms since the epoch
  std::optional<std::string> email;
  std::optional<std::string> plan;
  bool operator==(const Account&) const = default;
};

// At most three extra accounts per tool, numbered 2 to 4.
inline constexpr int kMaxAccountsPerTool = 3;

// claude-2..4 and codex-2..4, nothing else.
bool is_valid_account_id(std::string_view id);

// <data folder>/accounts/<id>; only builds the path.
std::filesystem::path account_dir(const std::filesystem::path& data_folder, std::string_view id);
// <data folder>/accounts.json
std::filesystem::path accounts_file(const std::filesystem::path& data_folder);

// The accounts of accounts.json in file order. A missing or bad file reads as an
// empty list; entries with a bad, mismatched or repeated id are dropped. Never fails.
std::vector<Account> load_accounts(const std::filesystem::path& data_folder);
// The parse of a whole file's text, with the same rules.
std::vector<Account> parse_accounts(std::string_view text);
// The compact text of the file: {"list":[{"id","tool","added"[,"email"][,"plan"]}...]}.
std::string accounts_json(const std::vector<Account>& list);
// Writes the whole list (the folder is made when missing); the system's error text.
std::expected<void, std::string> save_accounts(const std::filesystem::path& data_folder,
                                               const std::vector<Account>& list);

// Held by every read-modify-write of accounts.json, from its load to the end of its save.
std::mutex& accounts_lock();

// Stores a sign-in's e-mail and plan in the account's record; an absent value keeps
// the stored one, and an unchanged record is not written. A failed save is ignored.
void update_account_profile(const std::filesystem::path& data_folder, std::string_view id,
                            const std::optional<std::string>& email,
                            const std::optional<std::string>& plan);

}  // namespace bv
