// Bodies of the start-now and auto-start commands: thin adapters over src/wake.
#pragma once
#include "app/command_table.hpp"

namespace bv {

Task<CommandAnswer> start_now_body(CommandCall call);
CommandAnswer start_now_state_body(CommandCall& call);
CommandAnswer autostart_state_body(CommandCall& call);

}  // namespace bv
