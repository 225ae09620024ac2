// The single handler the shell calls for every page command: picks the command by its
// exact name and runs it on the main thread or as a task, as its table entry says.
#pragma once
#include "shell/command.hpp"

namespace bv {

// Main thread. False for a name not in the command table (the request is left
// unanswered for the shell's not-found text); true when the command took the request.
bool dispatch_command(CommandRequest& request);

}  // namespace bv
