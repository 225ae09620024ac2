// Bodies of the parrot scene's commands: adapters from the command table to src/scene.
#pragma once
#include "app/command_table.hpp"

namespace bv {

CommandAnswer cats_native_start_body(CommandCall& call);
CommandAnswer cats_native_stop_body(CommandCall& call);
CommandAnswer cats_native_state_body(CommandCall& call);
CommandAnswer cats_stage_body(CommandCall& call);
CommandAnswer cats_intent_body(CommandCall& call);
CommandAnswer cats_visible_body(CommandCall& call);
CommandAnswer cats_perches_body(CommandCall& call);

}  // namespace bv
