// The hand-over itself (slot, in-flight claim, follow-up refresh) belongs to the refresh
// cycle's background task; these are only the reads it runs.
#include "providers/background.hpp"

#include <algorithm>
#include <utility>

#include "core/clock.hpp"
#include "core/providers.hpp"
#include "providers/account_reads.hpp"
#include "providers/accounts.hpp"
#include "providers/antigravity.hpp"
#include "providers/read_state.hpp"
#include "refresh/dispatch.hpp"

namespace bv {
namespace fs = std::filesystem;

bool codex_account_query_due(const fs::path& data_folder) {
  if (!accounts_switch.load()) return false;
  const auto accounts = load_accounts(data_folder);
  if (std::none_of(accounts.begin(), accounts.end(),
                   [](const Account& a) { return a.tool == CliTool::codex; }))
    return false;
  const auto cell = default_profiles().codex;
  if (!cell) return true;
  const auto age = mono_now() - cell->at;
  return age > (cell->email ? kCodexProfileFresh : kCodexProfileRetry);
}

Task<std::expected<Json, std::string>> read_codex_background(fs::path data_folder,
                                                             CodexBackgroundConfig config) {
  const bool query = codex_account_query_due(data_folder);
  auto codex = config.find_tool ? config.find_tool() : find_codex_binary();
  if (!codex) co_return std::unexpected(codex.error());
  Task<std::expected<CodexRead, std::string>> reading =
      read_codex_app_server_with(*codex, std::nullopt, query, config.times);
  auto read = co_await std::move(reading);
  if (!read) co_return std::unexpected(read.error());
  if (query && (read->email || read->plan))
    set_default_profile(CliTool::codex, DefaultProfile{read->email, read->plan, mono_now()});
  co_return std::move(read->rate_limits);
}

void install_background_readers() {
  register_background_reader(kAntigravity, [](AppHandle, fs::path) -> Task<ReadOutcome> {
    Task<std::expected<Json, std::string>> read = read_antigravity();
    co_return co_await std::move(read);
  });
  register_background_reader(kCodex, [](AppHandle, fs::path data_folder) -> Task<ReadOutcome> {
    Task<std::expected<Json, std::string>> read = read_codex_background(std::move(data_folder));
    co_return co_await std::move(read);
  });
}

}  // namespace bv
