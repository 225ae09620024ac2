// Bodies of the strip commands.
#include "app/commands/windows_commands.hpp"
#include "windows/item_lists.hpp"
#include "windows/panel_window.hpp"
#include "windows/strip_window.hpp"
#include "windows/watchers.hpp"
#include "windows/window_values.hpp"

namespace bv {

CommandAnswer strip_items_command(CommandCall&) { return CommandReply::raw_json(strip_items_json()); }

Task<CommandAnswer> strip_set_command(CommandCall call) {
  // Window calls wait for the main thread: off the runtime's workers.
  auto job = [app = call.app, on = call.args.boolean("on")] { return strip_set(app, on); };
  ShellResult done = co_await run_blocking(std::move(job));
  if (!done) co_return std::unexpected(done.error());
  co_return CommandReply();
}

CommandAnswer strip_layout_command(CommandCall& call) {
  const bool vertical = call.args.boolean("vertical");
  strip_vertical = vertical;
  call.app.emit("strip-layout", vertical);
  return CommandReply();
}

CommandAnswer strip_layout_get_command(CommandCall&) { return CommandReply(strip_vertical.load()); }

CommandAnswer strip_resize_command(CommandCall& call) {
  strip_resize(call.app, call.args.number("width"), call.args.opt_number("height"),
               call.args.opt_number("shift"));
  return CommandReply();
}

CommandAnswer strip_world_command(CommandCall& call) {
  strip_world(call.app, call.args.number("height"));
  return CommandReply();
}

CommandAnswer strip_world_hit_command(CommandCall& call) {
  strip_world_hit(call.args.rects("rects"));
  return CommandReply();
}

CommandAnswer strip_reorder_command(CommandCall& call) {
  call.app.emit("strip-order", Json(call.args.texts("ids")));
  return CommandReply();
}

CommandAnswer strip_open_panel_command(CommandCall& call) {
  show_panel_from_strip(call.app, true);
  return CommandReply();
}

CommandAnswer strip_show_panel_command(CommandCall& call) {
  WindowPtr panel = call.app.window(kPanelLabel);
  auto shown = panel ? panel->is_visible() : ShellValue<bool>(false);
  if (panel && shown && *shown) {
    (void)panel->set_focus();
  } else {
    show_panel_from_strip(call.app, false);
  }
  return CommandReply();
}

CommandAnswer strip_panel_shown_command(CommandCall& call) {
  WindowPtr panel = call.app.window(kPanelLabel);
  auto shown = panel ? panel->is_visible() : ShellValue<bool>(false);
  return CommandReply(panel && shown && *shown);
}

}  // namespace bv
