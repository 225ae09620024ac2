// notify: one new desktop notification per call; a failed show goes to the error
// reporter, never to the page.
#include "app/commands/shell_more.hpp"
#include "core/error_clean.hpp"

namespace bv {

CommandAnswer notify_command(CommandCall& call) {
  Notification notification{call.args.text("title"), call.args.text("body")};
  if (auto shown = call.app.notifier().notify(notification); !shown) {
    record_source_error("notify", shown.error(), "");
  }
  return CommandReply();
}

}  // namespace bv
