// Bodies of the phone link, ntfy and update commands: thin adapters that hand the data
// folder, the addresses and the page events to src/link.
#pragma once
#include "app/command_table.hpp"

namespace bv {

CommandAnswer phone_state_body(CommandCall& call);
CommandAnswer phone_pair_start_body(CommandCall& call);
CommandAnswer phone_pair_cancel_body(CommandCall& call);
CommandAnswer phone_pair_confirm_body(CommandCall& call);
CommandAnswer phone_notice_seen_body(CommandCall& call);
Task<CommandAnswer> phone_unpair_body(CommandCall call);

Task<CommandAnswer> ntfy_send_body(CommandCall call);

Task<CommandAnswer> check_update_body(CommandCall call);
Task<CommandAnswer> install_update_body(CommandCall call);

}  // namespace bv
