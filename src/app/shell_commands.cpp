// ack and quit.
#include "app/shell_commands.hpp"

#include "app/app_flags.hpp"

namespace bv {

CommandAnswer ack_command(CommandCall& call) {
  last_ack_at.store(call.args.whole("at"), std::memory_order_relaxed);
  return CommandReply();
}

CommandAnswer quit_command(CommandCall& call) {
  call.app.exit(0);
  return CommandReply();
}

}  // namespace bv
