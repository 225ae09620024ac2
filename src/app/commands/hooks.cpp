// The automation hooks of scripted checks: the dispatcher has already checked their
// arguments; they touch nothing.
#include "app/commands/shell_more.hpp"

namespace bv {

CommandAnswer inert_hook_command(CommandCall&) { return CommandReply(); }

}  // namespace bv
