// The "Open at login" switch: the login item, with an older build's service file still
// counting as on until the switch is set.
#include <system_error>

#include "app/commands/shell_more.hpp"
#include "core/error_clean.hpp"
#include "windows/launch_agent.hpp"

namespace bv {

CommandAnswer autostart_get_command(CommandCall& call) {
  if (auto enabled = call.app.login_item().is_enabled(); enabled && *enabled) {
    return CommandReply(Json(true));
  }
  auto old_file = launch_agent_plist_path(call.app);
  std::error_code ec;
  return CommandReply(Json(old_file && std::filesystem::exists(*old_file, ec)));
}

CommandAnswer autostart_set_command(CommandCall& call) {
  auto set = migrate_launch_agent(call.app, call.args.boolean("on"));
  if (!set) {
    record_source_error("autostart", set.error(), "");
    return std::unexpected(set.error());
  }
  return CommandReply();
}

}  // namespace bv
