// ack and quit.
#include "app/shell_commands.hpp"

#include "refresh/cycle.hpp"

namespace bv {

// Hands the call's `at` argument to note_page_ack; the default-built CommandReply is the null
// answer.
CommandAnswer ack_command(CommandCall& call) {
  note_page_ack(call.args.whole("at"));
  return CommandReply();
}

CommandAnswer quit_command(CommandCall& call) {
  call.app.exit(0);
  return CommandReply();
}

}  // namespace bv
