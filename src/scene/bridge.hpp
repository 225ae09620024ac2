// The application's side of the engine: the two engine slots, the main-thread steps that
// call the engine's C interface, the event relay to the pages, and the seven commands of
// the parrot scene that drive them.
#pragma once
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/json.hpp"
#include "shell/app.hpp"
#include "shell/args.hpp"
#include "shell/reply_channel.hpp"

namespace bv::scene {

inline constexpr std::string_view kDefaultCats = "isane,emane";
inline constexpr std::string_view kWorldName = "revazeru";
inline constexpr std::size_t kRecentEvents = 200;

// The built-in world description (the parrot world), embedded at build time.
std::string_view builtin_world();

// What the bridge reads of the outside; tests hand in their own.
struct BridgeConfig {
  // Environment variable -> raw value, none when unset.
  std::function<std::optional<std::string>(std::string_view)> environment;
  std::chrono::steady_clock::duration main_wait = std::chrono::seconds(10);
};
void set_bridge_config(BridgeConfig config);

// Slot 0 hosts the panel ("popover"), slot 1 the strip ("strip").
int window_slot(const std::optional<std::string>& win);
const char* slot_label(int slot);
// Slot words: the engine handle or null. Written only on the main thread.
std::atomic<void*>& engine_slot(int slot);

struct StartRequest {
  std::string log_path;
  std::string roots;
  std::string cats;
  std::optional<std::string_view> world;
  void* native_window = nullptr;
  int slot = 0;
};
struct StartAlready {};
// The roots text on success; "already" when another start filled the slot first.
using StartOutcome = std::variant<std::string, StartAlready>;
using StartResult = std::expected<StartOutcome, std::string>;

// ---- main-thread steps ----
StartResult start_native_cats(const StartRequest& request);
std::int32_t play_intent_on_main(int slot, const std::string& cat, const std::string& intent);
void stop_engine_on_main(int slot, ReplySender<std::monostate>* done = nullptr);
void set_stage_geometry_on_main(int slot, double left, double top, double width, double scale);
void set_perches_on_main(const std::string& perches, int slot);
void set_visible_on_main(int slot, bool visible);
std::optional<Json> engine_stats(int slot);
// The C callback given to the engine; the context is the slot + 1.
void on_engine_event(void* context, const char* json);

bool dispatch_start_to_main(const AppHandle& app, StartRequest request, ReplySender<StartResult> reply);
bool dispatch_intent_to_main(const AppHandle& app, std::string cat, std::string intent, int slot,
                             ReplySender<std::int32_t> reply);

// ---- helpers of the commands ----
std::optional<std::string> builtin_sprite_roots(const AppHandle& app, std::string_view world);
bool only_known_cats(std::string_view cats, std::string_view allowed);
std::vector<Json> engine_events_of_window(const std::vector<Json>& events, int slot);
std::vector<Json> recent_engine_events();

// ---- the commands (arguments already converted by the command table) ----
Json cats_native_start(const AppHandle& app, const CommandArgs& args);
Json cats_stage(const AppHandle& app, const CommandArgs& args);
Json cats_intent(const AppHandle& app, const CommandArgs& args);
Json cats_visible(const AppHandle& app, const CommandArgs& args);
Json cats_perches(const AppHandle& app, const CommandArgs& args);
Json cats_native_state(const AppHandle& app, const CommandArgs& args);
Json cats_native_stop(const AppHandle& app, const CommandArgs& args);

// Back to a fresh process: slots emptied (engines destroyed), no relay app, no events.
// Main thread; for tests.
void reset_bridge();

}  // namespace bv::scene
