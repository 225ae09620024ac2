// Bodies of the key commands and the GitHub sign-in commands: each hands its arguments to
// the key store and sign-in operations of the providers and answers what they give.
#pragma once
#include "app/command_table.hpp"

namespace bv {

Task<CommandAnswer> provider_key_save_command(CommandCall call);
Task<CommandAnswer> manus_key_save_command(CommandCall call);
Task<CommandAnswer> provider_key_state_command(CommandCall call);
Task<CommandAnswer> manus_key_state_command(CommandCall call);
CommandAnswer provider_key_remove_command(CommandCall& call);
CommandAnswer manus_key_remove_command(CommandCall& call);

Task<CommandAnswer> github_device_start_command(CommandCall call);
Task<CommandAnswer> github_device_state_command(CommandCall call);
CommandAnswer github_device_cancel_command(CommandCall& call);
Task<CommandAnswer> github_sign_out_command(CommandCall call);

}  // namespace bv
