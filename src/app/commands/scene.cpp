/*
 * Connects the scene commands of the command table to the scene bridge. Each body passes on the
 * call's app handle and arguments and returns the bridge's answer unchanged, errors included; no
 * state is kept here.
 */
#include "app/commands/scene.hpp"

#include "scene/bridge.hpp"

namespace bv {

CommandAnswer cats_native_start_body(CommandCall& call) { return scene::cats_native_start(call.app, call.args); }
CommandAnswer cats_native_stop_body(CommandCall& call) { return scene::cats_native_stop(call.app, call.args); }
CommandAnswer cats_native_state_body(CommandCall& call) { return scene::cats_native_state(call.app, call.args); }
CommandAnswer cats_stage_body(CommandCall& call) { return scene::cats_stage(call.app, call.args); }
CommandAnswer cats_intent_body(CommandCall& call) { return scene::cats_intent(call.app, call.args); }
CommandAnswer cats_visible_body(CommandCall& call) { return scene::cats_visible(call.app, call.args); }
CommandAnswer cats_perches_body(CommandCall& call) { return scene::cats_perches(call.app, call.args); }

}  // namespace bv
