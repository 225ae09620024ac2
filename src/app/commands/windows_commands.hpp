// Bodies of the panel, strip and status-item commands: each reads its arguments and
// hands them to the windows' operations; window errors are absorbed there.
#pragma once
#include "app/command_table.hpp"

namespace bv {

CommandAnswer close_panel_command(CommandCall& call);
CommandAnswer is_pinned_command(CommandCall& call);
CommandAnswer set_pinned_command(CommandCall& call);
CommandAnswer set_on_top_command(CommandCall& call);
CommandAnswer tray_visible_command(CommandCall& call);
CommandAnswer panel_width_set_command(CommandCall& call);
CommandAnswer resize_popover_command(CommandCall& call);
CommandAnswer panel_world_hit_command(CommandCall& call);
CommandAnswer set_tray_items_command(CommandCall& call);
CommandAnswer set_strip_items_command(CommandCall& call);

CommandAnswer strip_items_command(CommandCall& call);
Task<CommandAnswer> strip_set_command(CommandCall call);
CommandAnswer strip_layout_command(CommandCall& call);
CommandAnswer strip_layout_get_command(CommandCall& call);
CommandAnswer strip_resize_command(CommandCall& call);
CommandAnswer strip_world_command(CommandCall& call);
CommandAnswer strip_world_hit_command(CommandCall& call);
CommandAnswer strip_reorder_command(CommandCall& call);
CommandAnswer strip_open_panel_command(CommandCall& call);
CommandAnswer strip_show_panel_command(CommandCall& call);
CommandAnswer strip_panel_shown_command(CommandCall& call);

}  // namespace bv
