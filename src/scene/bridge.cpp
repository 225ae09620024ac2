// The engine bridge: main-thread steps, the event relay and the scene's commands.
#include "scene/bridge.hpp"

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <mutex>

#include "core/text.hpp"
#include "scene/engine_table.hpp"
#include "shell/folder_listing.hpp"

namespace bv::scene {
namespace {

// Carries scene commands to the main thread, where the engine's functions are called, and relays
// the engine's events back to the pages. A command picks a slot and hands its step to the main
// thread; start, intent, state and stop wait for an answer up to a deadline, while stage, visible
// and perches return at once. The steps find their engine through the slot's handle, so they have
// no effect until a start has stored one. Events are queued for later state queries and also
// emitted to the slot's window.
std::array<std::atomic<void*>, 2> slots{};

std::mutex relay_mu;
// Never destroyed: a handle released after main returned would tear down the shell's
// services too late.
std::optional<AppHandle>& relay_app = *new std::optional<AppHandle>();

// Guards the event queue, which the engine's callback fills and the state command reads, possibly
// from different threads.
std::mutex events_mu;
std::deque<Json> events;

std::mutex config_mu;
BridgeConfig config;

std::optional<std::string> process_environment(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> environment(std::string_view name) {
  std::function<std::optional<std::string>(std::string_view)> lookup;
  {
    std::lock_guard lock(config_mu);
    // The function is copied so that it runs after config_mu is released; a lookup that called
    // set_bridge_config under the lock would deadlock.
    lookup = config.environment;
  }
  return lookup ? lookup(name) : process_environment(name);
}

// An absolute point in time, taken when a command begins to wait, so time the step spends queued
// behind other main-thread work counts against main_wait.
std::chrono::steady_clock::time_point main_deadline() {
  std::lock_guard lock(config_mu);
  return std::chrono::steady_clock::now() + config.main_wait;
}

// A set, valid UTF-8 value; anything else counts as unset.
std::optional<std::string> unicode_environment(std::string_view name) {
  auto value = environment(name);
  if (!value || !is_valid_utf8(*value)) return std::nullopt;
  return value;
}

// Texts cross the C interface NUL-terminated; one that holds a NUL goes as the empty text.
std::string c_text(std::string_view text) {
  return text.find('\0') == std::string_view::npos ? std::string(text) : std::string();
}

std::optional<EngineTable> loaded_table() {
  auto t = engine_table();
  return t ? std::optional<EngineTable>(*t) : std::nullopt;
}

// Hands out a copy, so the caller emits without holding relay_mu.
std::optional<AppHandle> relay_target() {
  std::lock_guard lock(relay_mu);
  return relay_app;
}

// Keeps empty pieces: "a,,b" gives "a", "" and "b", a trailing separator adds a last "", and an
// empty text gives one empty piece.
std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(separator, start);
    out.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return out;
    start = end + 1;
  }
}

int slot_of(const CommandArgs& args) { return window_slot(args.opt_text("win")); }

}  // namespace

void set_bridge_config(BridgeConfig c) {
  std::lock_guard lock(config_mu);
  config = std::move(c);
}

// Only the exact text "strip" selects slot 1; a missing or different name falls to slot 0.
int window_slot(const std::optional<std::string>& win) { return win && *win == "strip" ? 1 : 0; }
const char* slot_label(int slot) { return slot == 1 ? "strip" : "popover"; }
// Any slot other than 1 maps to index 0, so the array is not indexed out of range.
std::atomic<void*>& engine_slot(int slot) { return slots[slot == 1 ? 1 : 0]; }

// ---- main-thread steps ----

StartResult start_native_cats(const StartRequest& request) {
  // A second start whose command passed the "already" test before this one stored.
  if (engine_slot(request.slot).load() != nullptr) return StartOutcome{StartAlready{}};
  auto table = engine_table();
  if (!table) return std::unexpected("the engine did not load: " + table.error());
  // The world is set before an engine is created, so a refusal can return with nothing to destroy.
  if (request.world) {
    std::vector<char> report(4096, '\0');
    const std::string world = c_text(*request.world);
    const std::int32_t code = table->set_world(world.c_str(), report.data(), 4096);
    if (code != 0) {
      return std::unexpected("the world was refused (" + std::to_string(code) +
                             "): " + utf8_lossy(std::string_view(report.data())));
    }
  }
  const std::string log_path = c_text(request.log_path);
  // The slot travels inside the pointer itself: slot 0 becomes 1 and slot 1 becomes 2, which
  // on_engine_event tells apart with >= 2. Nothing is allocated, so nothing has to outlive the
  // engine.
  const auto context = reinterpret_cast<void*>(static_cast<std::uintptr_t>(request.slot + 1));
  void* handle = table->create(request.native_window, log_path.c_str(), &on_engine_event, context);
  if (handle == nullptr) return std::unexpected("the engine did not start (a GTK window on X11 is needed)");
  const std::string roots = c_text(request.roots);
  const std::string cats = c_text(request.cats);
  const std::int32_t code = table->load_sprites(handle, roots.c_str(), cats.c_str());
  if (code != 0) {
    // The handle is not in the slot yet, so no later stop could find it; it has to be destroyed
    // here.
    table->destroy(handle);
    return std::unexpected("sprites did not load (" + std::to_string(code) + ") from " + request.roots);
  }
  // Stored only once the sprites are loaded, so the other steps do not see a half-prepared engine.
  engine_slot(request.slot).store(handle);
  return StartOutcome{request.roots};
}

// Gives the engine's own result code, or -1 when the slot is empty or the engine table is not
// available.
std::int32_t play_intent_on_main(int slot, const std::string& cat, const std::string& intent) {
  void* handle = engine_slot(slot).load();
  auto table = handle ? loaded_table() : std::nullopt;
  if (!table) return -1;
  // The temporary strings live until the end of this full expression, so both pointers stay valid
  // throughout the call.
  return table->play_intent(handle, c_text(cat).c_str(), c_text(intent).c_str());
}

void stop_engine_on_main(int slot, ReplySender<std::monostate>* done) {
  // Emptying the slot and fetching the handle is one step, so a second stop finds null and the
  // engine is destroyed once.
  if (void* handle = engine_slot(slot).exchange(nullptr)) {
    if (auto table = loaded_table()) table->destroy(handle);
  }
  // Sent even when no engine was running; otherwise the waiting command would sit until its
  // deadline.
  if (done) done->send(std::monostate{});
}

void set_stage_geometry_on_main(int slot, double left, double top, double width, double scale) {
  void* handle = engine_slot(slot).load();
  // An empty slot skips the table lookup as well, so the call is simply dropped when no engine
  // runs.
  if (auto table = handle ? loaded_table() : std::nullopt) table->set_stage_geometry(handle, left, top, width, scale);
}

void set_perches_on_main(const std::string& perches, int slot) {
  void* handle = engine_slot(slot).load();
  if (auto table = handle ? loaded_table() : std::nullopt) table->set_perches(handle, c_text(perches).c_str());
}

void set_visible_on_main(int slot, bool visible) {
  void* handle = engine_slot(slot).load();
  if (auto table = handle ? loaded_table() : std::nullopt) table->set_visible(handle, visible ? 1 : 0);
}

// None when no engine runs, the engine reports a negative length, or the text still does not fit
// on the second try.
std::optional<Json> engine_stats(int slot) {
  void* handle = engine_slot(slot).load();
  auto table = handle ? loaded_table() : std::nullopt;
  if (!table) return std::nullopt;
  std::vector<char> buffer(65536, '\0');
  std::intptr_t n = table->stats(handle, buffer.data(), 65536);
  // A length of 65536 or more leaves no room for the terminator. For 70000 the buffer grows to
  // 70001 bytes and the engine is asked again.
  if (n >= 65536) {
    buffer.assign(static_cast<std::size_t>(n) + 1, '\0');
    n = table->stats(handle, buffer.data(), static_cast<std::intptr_t>(buffer.size()));
  }
  // The statistics may have grown between the two calls, so the new length is checked against the
  // buffer before it is used.
  if (n < 0 || static_cast<std::size_t>(n) >= buffer.size()) return std::nullopt;
  return parse_json(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
}

void on_engine_event(void* context, const char* json) {
  if (json == nullptr) return;
  const std::string text = utf8_lossy(json);
  // Text that does not parse as JSON is kept as a JSON string rather than lost.
  Json value = parse_json(text).value_or(Json(text));
  const bool strip = reinterpret_cast<std::uintptr_t>(context) >= 2;
  // Only an object can carry the mark by which engine_events_of_window later recognises the
  // strip's events.
  if (strip && value.is_object()) value["win"] = "strip";
  {
    // The inner block releases events_mu before the event is emitted, so sending to a window does
    // not hold up readers of the queue.
    std::lock_guard lock(events_mu);
    events.push_back(value);
    while (events.size() > kRecentEvents) events.pop_front();
  }
  if (auto app = relay_target()) {
    app->emit_to(strip ? "strip" : "popover", strip ? "cats-event-strip" : "cats-event", value);
  }
}

bool dispatch_start_to_main(const AppHandle& app, StartRequest request, ReplySender<StartResult> reply) {
  // The shared pointer lets the closure be copied without copying the sender.
  auto sender = std::make_shared<ReplySender<StartResult>>(std::move(reply));
  // A false result means the step was not posted, so the caller must not wait for a reply.
  return app.post_main([request = std::move(request), sender] { sender->send(start_native_cats(request)); });
}

bool dispatch_intent_to_main(const AppHandle& app, std::string cat, std::string intent, int slot,
                             ReplySender<std::int32_t> reply) {
  auto sender = std::make_shared<ReplySender<std::int32_t>>(std::move(reply));
  return app.post_main([cat = std::move(cat), intent = std::move(intent), slot, sender] {
    sender->send(play_intent_on_main(slot, cat, intent));
  });
}

// ---- helpers ----

std::optional<std::string> builtin_sprite_roots(const AppHandle& app, std::string_view world) {
  const std::filesystem::path resources = app.paths().resource_dir();
  if (resources.empty()) return std::nullopt;
  const std::filesystem::path folder = resources / world;
  // With an error code, a missing or unreadable folder gives none instead of throwing.
  std::error_code ec;
  std::filesystem::directory_iterator listing(folder, ec);
  if (ec) return std::nullopt;
  std::vector<std::filesystem::path> found;
  while (auto sub = next_subfolder(listing, folder)) found.push_back(std::move(*sub));
  if (found.empty()) return std::nullopt;
  // Directory order is unspecified; sorting by the native path gives the engine the same order of
  // roots on each run.
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.native() < b.native(); });
  std::string roots;
  for (const auto& path : found) {
    if (!roots.empty()) roots += ':';
    roots += utf8_lossy(path.native());
  }
  return roots;
}

// Each piece must match an allowed name exactly. With "isane,emane" allowed, "emane" passes, but
// "isane," fails on its empty last piece and "isane, emane" on the space.
bool only_known_cats(std::string_view cats, std::string_view allowed) {
  const auto names = split(allowed, ',');
  for (const auto& piece : split(cats, ',')) {
    if (std::find(names.begin(), names.end(), piece) == names.end()) return false;
  }
  return true;
}

std::vector<Json> engine_events_of_window(const std::vector<Json>& list, int slot) {
  std::vector<Json> out;
  for (const auto& e : list) {
    // Events without the "win" mark, including those that are not objects, count as slot 0's. The
    // order of the list is kept.
    const bool strip = e.is_object() && e.contains("win") && e["win"] == "strip";
    if (strip == (slot == 1)) out.push_back(e);
  }
  return out;
}

std::vector<Json> recent_engine_events() {
  std::lock_guard lock(events_mu);
  return {events.begin(), events.end()};
}

// ---- commands ----

Json cats_native_start(const AppHandle& app, const CommandArgs& args) {
  const auto cats_arg = args.opt_text("cats");
  const int slot = slot_of(args);
  {
    // The first application handle is kept until reset_bridge. It is set before the engine is
    // created, so events raised during the start already have a target.
    std::lock_guard lock(relay_mu);
    if (!relay_app) relay_app = app;
  }
  // An early answer that spares the window and sprite lookups; start_native_cats repeats the test
  // on the main thread, where it decides.
  if (engine_slot(slot).load() != nullptr) return Json{{"ok", true}, {"already", true}};
  const char* label = slot_label(slot);
  WindowPtr window = app.window(label);
  if (!window) return Json{{"ok", false}, {"error", std::string("no ") + label + " window"}};
  auto native = window->native_handle();
  if (!native || *native == nullptr) return Json{{"ok", false}, {"error", "no GTK window"}};

  std::string roots;
  // The environment variable wins over the built-in folders; without either, the start fails
  // before the engine is touched.
  if (auto from_env = unicode_environment("ZEPHRANE_ROOTS")) {
    roots = *from_env;
  } else if (auto builtin = builtin_sprite_roots(app, kWorldName)) {
    roots = *builtin;
  } else {
    const auto folder = app.paths().resource_dir() / kWorldName;
    return Json{{"ok", false},
                {"error", "the " + std::string(kWorldName) + " world carries no sprites of its own (" +
                              utf8_lossy(folder.native()) + ")"}};
  }
  std::string cats(kDefaultCats);
  // One unknown name rejects the whole list, and the default cats are used instead of the names
  // that did match.
  if (cats_arg && !cats_arg->empty() && only_known_cats(*cats_arg, kDefaultCats)) cats = *cats_arg;

  StartRequest request{unicode_environment("ZEPHRANE_LOG").value_or(""), roots, cats, builtin_world(), *native, slot};
  // This error stands unless a result replaces it, and so covers both a step that could not be
  // posted and one that missed the deadline.
  StartResult result = std::unexpected(std::string("main thread did not answer"));
  // Waiting here for a step posted to this same thread would block it until the deadline, so the
  // step is called directly.
  if (app.is_main_thread()) {
    result = start_native_cats(request);
  } else {
    auto [sender, receiver] = reply_channel<StartResult>();
    if (dispatch_start_to_main(app, std::move(request), std::move(sender))) {
      // A timeout ends only the wait. The posted step can still run and fill the slot, and a later
      // start then answers "already".
      if (auto got = wait_for_reply(receiver, main_deadline())) result = std::move(*got);
    }
  }
  if (!result) return Json{{"ok", false}, {"error", result.error()}};
  if (std::holds_alternative<StartAlready>(*result)) return Json{{"ok", true}, {"already", true}};
  return Json{{"ok", true}, {"roots", std::get<std::string>(*result)}, {"cats", cats}};
}

Json cats_stage(const AppHandle& app, const CommandArgs& args) {
  const double left = args.number("left");
  const double top = args.number("top");
  const double width = args.number("width");
  const double scale = args.opt_number("scale").value_or(0.0);
  const int slot = slot_of(args);
  // Posted even from the main thread and not waited for, so null says nothing about whether the
  // geometry has been applied.
  app.post_main([=] { set_stage_geometry_on_main(slot, left, top, width, scale); });
  return nullptr;
}

Json cats_visible(const AppHandle& app, const CommandArgs& args) {
  const bool visible = args.boolean("visible");
  const int slot = slot_of(args);
  app.post_main([=] { set_visible_on_main(slot, visible); });
  return nullptr;
}

Json cats_perches(const AppHandle& app, const CommandArgs& args) {
  // The engine takes the perches as JSON text, so the argument is serialised here and the closure
  // owns the string.
  std::string text = json_compact(args.json("perches"));
  const int slot = slot_of(args);
  app.post_main([text = std::move(text), slot] { set_perches_on_main(text, slot); });
  return nullptr;
}

Json cats_intent(const AppHandle& app, const CommandArgs& args) {
  std::string cat = args.text("cat");
  std::string intent = args.text("intent");
  const int slot = slot_of(args);
  if (app.is_main_thread()) return play_intent_on_main(slot, cat, intent);
  auto [sender, receiver] = reply_channel<std::int32_t>();
  // -2 stands for no answer from the main thread, either because posting failed or the deadline
  // passed; -1 comes from play_intent_on_main when no engine is there.
  if (!dispatch_intent_to_main(app, std::move(cat), std::move(intent), slot, std::move(sender))) return -2;
  auto got = wait_for_reply(receiver, main_deadline());
  return got ? *got : -2;
}

Json cats_native_state(const AppHandle& app, const CommandArgs& args) {
  const int slot = slot_of(args);
  // Stays empty, and goes out as null, both when no engine gives statistics and when the main
  // thread does not answer in time.
  std::optional<Json> stats;
  if (app.is_main_thread()) {
    stats = engine_stats(slot);
  } else {
    auto [sender, receiver] = reply_channel<std::optional<Json>>();
    auto shared = std::make_shared<ReplySender<std::optional<Json>>>(std::move(sender));
    if (app.post_main([slot, shared] { shared->send(engine_stats(slot)); })) {
      if (auto got = wait_for_reply(receiver, main_deadline())) stats = std::move(*got);
    }
  }
  std::vector<Json> mine;
  {
    std::lock_guard lock(events_mu);
    mine = engine_events_of_window({events.begin(), events.end()}, slot);
  }
  // Read from the slot itself and not inferred from the statistics, so a busy main thread can give
  // running true with null stats.
  const bool running = engine_slot(slot).load() != nullptr;
  return Json{{"running", running}, {"stats", stats ? *stats : Json(nullptr)}, {"events", std::move(mine)}};
}

Json cats_native_stop(const AppHandle& app, const CommandArgs& args) {
  const int slot = slot_of(args);
  if (app.is_main_thread()) {
    stop_engine_on_main(slot);
    return nullptr;
  }
  auto [sender, receiver] = reply_channel<std::monostate>();
  auto shared = std::make_shared<ReplySender<std::monostate>>(std::move(sender));
  // The closure shares ownership of the sender, so the raw pointer stays valid even if the command
  // stopped waiting before the step runs.
  if (app.post_main([slot, shared] { stop_engine_on_main(slot, shared.get()); })) {
    (void)wait_for_reply(receiver, main_deadline());
  }
  return nullptr;
}

void reset_bridge() {
  // The engines go first, so events raised while they are destroyed are dropped by the clear at
  // the end.
  stop_engine_on_main(0);
  stop_engine_on_main(1);
  {
    std::lock_guard lock(relay_mu);
    relay_app.reset();
  }
  std::lock_guard lock(events_mu);
  events.clear();
}

}  // namespace bv::scene
