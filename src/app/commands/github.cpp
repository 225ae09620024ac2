// The GitHub sign-in commands: start, state, cancel and sign-out of the device sign-in.
#include <utility>

#include "app/commands/keys.hpp"
#include "core/detect.hpp"
#include "providers/github_app.hpp"

namespace bv {

Task<CommandAnswer> github_device_start_command(CommandCall call) {
  Task<std::expected<std::string, std::string>> starting = github_device_request(call.app, github_client_id());
  auto started = co_await std::move(starting);
  if (!started) co_return std::unexpected(started.error());
  // The device request already wrote its answer as JSON text, so it goes out raw; wrapping it in
  // Json would send it as one quoted string.
  co_return CommandReply::raw_json(std::move(*started));
}

// The state arrives as a plain string, not as an expected, so this body has no error answer of its
// own.
Task<CommandAnswer> github_device_state_command(CommandCall) {
  Task<std::string> reading = github_device_state(github_client_id());
  co_return CommandReply::raw_json(co_await std::move(reading));
}

// An ordinary function taking the call by reference, the MainBody form: it resets the flow and
// answers without suspending.
CommandAnswer github_device_cancel_command(CommandCall&) {
  reset_device_flow();
  return CommandReply();
}

Task<CommandAnswer> github_sign_out_command(CommandCall call) {
  Task<std::expected<void, std::string>> signing_out = github_sign_out(call.app, github_client_id());
  auto done = co_await std::move(signing_out);
  if (!done) co_return std::unexpected(done.error());
  co_return CommandReply();
}

}  // namespace bv
