// start_now runs as a task; the two state commands read files and start no process, so
// they answer on the main thread.
#include "app/commands/wake_commands.hpp"

#include "wake/autostart_state.hpp"
#include "wake/start_now.hpp"

namespace bv {

Task<CommandAnswer> start_now_body(CommandCall call) {
  std::string target = call.args.text("target");
  StartNowEnv env = start_now_env(call.app);
  const OrderedJson answer = co_await run_start_now(std::move(target), std::move(env));
  co_return CommandReply::raw_json(json_compact(answer));
}

CommandAnswer start_now_state_body(CommandCall& call) { return CommandReply(start_now_state_json(call.app)); }

CommandAnswer autostart_state_body(CommandCall& call) { return CommandReply(autostart_state_json(call.app)); }

}  // namespace bv
