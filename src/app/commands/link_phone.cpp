// The six phone commands. The relay's address is the setting endpoints.relay; without
// one an unpairing tells nobody and only removes the phone here.
#include <chrono>

#include "app/commands/link_commands.hpp"
#include "core/poll_log.hpp"
#include "core/settings.hpp"
#include "link/phone_link.hpp"
#include "link/relay.hpp"

namespace bv {
namespace {

// Builds a fresh environment for each command: the data folder, a log sink and a change callback.
// The callback captures the handle by value, so it does not depend on the CommandCall that it was
// made from.
PhoneLinkEnv link_env(const AppHandle& app) {
  PhoneLinkEnv env;
  env.data_dir = app.paths().app_data_dir();
  env.log = [](std::string_view line) { append_poll_log(line); };
  env.changed = [app] { app.emit("phone"); };
  return env;
}

}  // namespace

CommandAnswer phone_state_body(CommandCall& call) {
  return CommandReply::raw_json(phone_state_json(link_env(call.app)));
}

// Answers the fixed error text on every call; no pairing is started and no environment is built.
CommandAnswer phone_pair_start_body(CommandCall&) {
  return std::unexpected(std::string(kPairUnavailable));
}

CommandAnswer phone_pair_cancel_body(CommandCall& call) {
  cancel_pairing(link_env(call.app));
  return CommandReply();
}

CommandAnswer phone_pair_confirm_body(CommandCall& call) {
  auto confirmed = phone_pair_confirm(link_env(call.app), call.args.boolean("matches"));
  if (!confirmed) return std::unexpected(confirmed.error());
  return CommandReply();
}

CommandAnswer phone_notice_seen_body(CommandCall&) { return CommandReply(); }

Task<CommandAnswer> phone_unpair_body(CommandCall call) {
  const PhoneLinkEnv env = link_env(call.app);
  const std::string relay = endpoint_base("relay", "");
  const std::string id = call.args.text("id");
  // The job holds references to locals of this coroutine. They live in its frame, which stays
  // suspended at the co_await below, so they must not move into a scope that ends before the job
  // does.
  auto job = [&env, &relay, &id] { return phone_unpair(env, relay, id); };
  const bool told = co_await run_blocking(std::move(job));
  co_return CommandReply(Json(told));
}

}  // namespace bv
