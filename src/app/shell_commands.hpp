// Bodies of the two commands that belong to the command table itself.
#pragma once
#include "app/command_table.hpp"

namespace bv {

// Stores `at` in last_ack_at; answers null.
CommandAnswer ack_command(CommandCall& call);
// Asks the shell to end the event loop with status 0; answers null.
CommandAnswer quit_command(CommandCall& call);

}  // namespace bv
