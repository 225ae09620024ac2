// Bodies of the panel and status-item commands.
#include "app/commands/windows_commands.hpp"
#include "windows/item_lists.hpp"
#include "windows/panel_window.hpp"
#include "windows/status_place.hpp"
#include "windows/watchers.hpp"
#include "windows/window_values.hpp"

namespace bv {
namespace {

// Items are read from the message as the page sent it, so that a repeated key is
// refused; a call without one (made in-process) has only the parsed arguments.
std::expected<std::vector<TrayItem>, std::string> items_of(const CommandCall& call, std::string_view command) {
  auto items = call.message.empty() ? tray_items_from_json(call.args.json("items"))
                                    : parse_tray_items(call.message, {"args", "items"});
  if (!items) return std::unexpected(arg_error(command, "items", items.error()));
  return items;
}

}  // namespace

CommandAnswer close_panel_command(CommandCall& call) {
  close_panel(call.app);
  return CommandReply();
}

CommandAnswer is_pinned_command(CommandCall&) { return CommandReply(panel_pinned.load()); }

CommandAnswer set_pinned_command(CommandCall& call) {
  set_pinned(call.app, call.args.boolean("on"));
  return CommandReply();
}

CommandAnswer set_on_top_command(CommandCall& call) {
  set_on_top(call.app, call.args.boolean("on"));
  return CommandReply();
}

CommandAnswer tray_visible_command(CommandCall& call) {
  const bool on = call.args.boolean("on");
  if (on) load_status_item_place(call.app.paths().app_data_dir());
  if (StatusItemPtr item = call.app.status_item(kMainStatusItemId)) {
    (void)item->set_visible(on);
    if (on) redraw_status_item(call.app, *item, status_item_list.copy());
  }
  return CommandReply();
}

CommandAnswer panel_width_set_command(CommandCall& call) {
  return CommandReply(panel_width_set(call.app, call.args.number("width")));
}

CommandAnswer resize_popover_command(CommandCall& call) {
  resize_popover(call.app, call.args.number("height"), call.args.opt_number("barTopPt"));
  return CommandReply();
}

CommandAnswer panel_world_hit_command(CommandCall& call) {
  panel_world_hit(call.app, call.args.number("height"), call.args.rects("rects"));
  return CommandReply();
}

CommandAnswer set_tray_items_command(CommandCall& call) {
  auto items = items_of(call, "set_tray_items");
  if (!items) return std::unexpected(items.error());
  set_tray_items(call.app, std::move(*items));
  return CommandReply();
}

CommandAnswer set_strip_items_command(CommandCall& call) {
  auto items = items_of(call, "set_strip_items");
  if (!items) return std::unexpected(items.error());
  set_strip_items(call.app, std::move(*items));
  return CommandReply();
}

}  // namespace bv
