// ready, refresh and demo_set wait for a refresh cycle; set_dock gives the windows
// task-bar entries or takes them away.
#include "app/commands/shell_more.hpp"
#include "providers/read_state.hpp"
#include "refresh/cycle.hpp"
#include "refresh/result_table.hpp"

namespace bv {
namespace {

// Read on the next run whatever their age: the sources a user's "refresh" is about.
constexpr std::size_t kMarkedOnRefresh[] = {kGrok, kCopilot, kJetbrains};

Task<CommandAnswer> cycle_then_null(AppHandle app) {
  co_await run_refresh_cycle(std::move(app));
  co_return CommandReply();
}

}  // namespace

Task<CommandAnswer> ready_command(CommandCall call) { return cycle_then_null(call.app); }

Task<CommandAnswer> refresh_command(CommandCall call) {
  // One lock at a time, each released before the next.
  mark_claude_read_now();
  mark_accounts_read_soon();
  for (std::size_t index : kMarkedOnRefresh) lock_source_slot(index)->read_now = true;
  {
    SlotLock kiro = lock_source_slot(kKiro);
    if (kiro->reading) kiro->read_now = true;
  }
  return cycle_then_null(call.app);
}

Task<CommandAnswer> demo_set_command(CommandCall call) {
  set_demo_mode(call.args.boolean("on"));
  return cycle_then_null(call.app);
}

Task<CommandAnswer> set_dock_command(CommandCall call) {
  auto set = call.app.windows().set_taskbar_entries(call.args.boolean("on"));
  if (!set) co_return std::unexpected(set.error());
  co_return CommandReply();
}

}  // namespace bv
