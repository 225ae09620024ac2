// The account commands: list the extra accounts, add, sign in again, remove, and open
// Codex's own sign-in. Each runs as a task; the work is the account store's.
#pragma once
#include "app/command_table.hpp"

namespace bv {

Task<CommandAnswer> accounts_state_command(CommandCall call);
Task<CommandAnswer> account_add_command(CommandCall call);
Task<CommandAnswer> account_login_command(CommandCall call);
Task<CommandAnswer> account_remove_command(CommandCall call);
Task<CommandAnswer> codex_login_command(CommandCall call);

}  // namespace bv
