// ntfy_send: the service's address is the setting endpoints.ntfy, the public service
// without it.
#include "app/commands/link_commands.hpp"
#include "core/settings.hpp"
#include "link/ntfy.hpp"

namespace bv {

Task<CommandAnswer> ntfy_send_body(CommandCall call) {
  const std::string base = endpoint_base("ntfy", kNtfyPublicBase);
  const CommandArgs& args = call.args;
  auto job = [&base, &args] {
    return ntfy_send(base, args.text("topic"), args.text("title"), args.text("message"));
  };
  auto sent = co_await run_blocking(std::move(job));
  if (!sent) co_return std::unexpected(sent.error());
  co_return CommandReply();
}

}  // namespace bv
