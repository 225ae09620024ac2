// The engine bridge with a fake engine table on the in-memory shell: the start's checks
// and texts, the roots and cats rules, the relay, the main-thread hop and its waits.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <thread>

#include "scene/bridge.hpp"
#include "scene/engine_table.hpp"
#include "shell/memory/memory_shell.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace bv::scene {
namespace {

// The fake engine: one record per handle, results the test sets, every call logged.
struct FakeEngine {
  // Keeps what create was given, so a test can check the context and log path and send can call
  // back as an engine would.
  struct Scene {
    EngineCallback callback = nullptr;
    void* context = nullptr;
    void* window = nullptr;
    std::string log_path;
  };
  // Keyed by handle. Destroy erases the entry, so an empty map shows that each engine made was
  // also released.
  std::map<void*, Scene> live;
  std::vector<std::string> calls;
  // Counts up and is never reset, so handles run 0x1000, 0x2000 and so on; none is null and none
  // is used twice in a test.
  int next = 1;
  std::int32_t world_code = 0;
  std::string world_report;
  bool create_fails = false;
  std::int32_t load_code = 0;
  std::int32_t intent_code = 0;
  std::string stats_text = R"({"ticks":0})";
  std::string last_roots, last_cats, last_cat, last_perches;
  // A scale no test passes, which tells "geometry never ran" from a call that brought 0.
  double last_scale = -1;
};
// The table's lambdas capture nothing, so they reach the running test's record through this
// pointer. It is set in SetUp and is null between tests.
FakeEngine* fake = nullptr;

// Runs the callback before returning, on the caller's thread. The text lives only as long as the
// call, so the receiver has to copy what it keeps. A handle that is not live makes at() throw.
void send(void* handle, const std::string& json) {
  auto& s = fake->live.at(handle);
  if (s.callback) s.callback(s.context, json.c_str());
}

EngineTable fake_table() {
  EngineTable t;
  t.create = [](void* window, const char* log, EngineCallback cb, void* ctx) -> void* {
    // Logged ahead of the failure check, so a refused create still counts as an attempt.
    fake->calls.push_back("create");
    if (fake->create_fails) return nullptr;
    // Only a map key made to look like a pointer; nothing may dereference it.
    void* h = reinterpret_cast<void*>(static_cast<std::uintptr_t>(0x1000 * fake->next++));
    // The log path goes into a std::string, so it must arrive as a non-null C string; no log is an
    // empty one.
    fake->live[h] = {cb, ctx, window, log};
    return h;
  };
  t.set_world = [](const char*, char* out, std::intptr_t cap) -> std::int32_t {
    fake->calls.push_back("set_world");
    // The report is written whatever the code is, cut to cap with its terminator, so a test can
    // pair any code with any text.
    std::snprintf(out, static_cast<std::size_t>(cap), "%s", fake->world_report.c_str());
    return fake->world_code;
  };
  t.load_sprites = [](void* h, const char* roots, const char* cats) -> std::int32_t {
    fake->calls.push_back("load_sprites");
    fake->last_roots = roots;
    fake->last_cats = cats;
    // The event is sent before the code is returned, so the relay runs while the start is still in
    // progress and before its answer exists.
    send(h, fake->load_code == 0 ? R"({"t":"loaded"})" : R"({"t":"error","error":"missing"})");
    return fake->load_code;
  };
  t.set_stage_geometry = [](void*, double, double, double, double scale) -> std::int32_t {
    fake->calls.push_back("geometry");
    fake->last_scale = scale;
    return 0;
  };
  t.set_perches = [](void*, const char* text) -> std::int32_t {
    fake->last_perches = text;
    return 0;
  };
  t.play_intent = [](void* h, const char* cat, const char*) -> std::int32_t {
    fake->last_cat = cat;
    // One cat is known here. Any other name, the empty one included, sends an "unavailable" event
    // first and then returns -4.
    if (std::strcmp(cat, "isane") != 0) {
      send(h, R"({"t":"unavailable","why":"no such cat"})");
      return -4;
    }
    return fake->intent_code;
  };
  t.set_visible = [](void*, std::int32_t) -> std::int32_t { return 0; };
  // Returns the full length even when less was copied. With cap 10 and a text of 25 bytes it
  // copies 9, adds the terminator and returns 25, from which the caller learns how large a buffer
  // to bring.
  t.stats = [](void*, char* out, std::intptr_t cap) -> std::intptr_t {
    fake->calls.push_back("stats");
    const auto& s = fake->stats_text;
    if (out && cap > 0) {
      const auto n = std::min<std::size_t>(static_cast<std::size_t>(cap - 1), s.size());
      std::memcpy(out, s.data(), n);
      out[n] = '\0';
    }
    return static_cast<std::intptr_t>(s.size());
  };
  t.destroy = [](void* h) {
    fake->calls.push_back("destroy");
    fake->live.erase(h);
  };
  return t;
}

// The "or_none" kinds accept a missing key as well as an explicit null, which is why "{}" is
// enough for most calls.
const ArgSpec kStart[] = {{"cats", ArgType::text_or_none}, {"win", ArgType::text_or_none}};
const ArgSpec kWin[] = {{"win", ArgType::text_or_none}};
const ArgSpec kStage[] = {{"left", ArgType::number},
                          {"top", ArgType::number},
                          {"width", ArgType::number},
                          {"scale", ArgType::number_or_none},
                          {"win", ArgType::text_or_none}};
const ArgSpec kIntent[] = {{"cat", ArgType::text}, {"intent", ArgType::text}, {"win", ArgType::text_or_none}};
// The json kind keeps null as a value of its own, so {"perches":null} reaches the engine as the
// text "null".
const ArgSpec kPerches[] = {{"perches", ArgType::json}, {"win", ArgType::text_or_none}};

std::string fmt_event(int n) { return R"({"t":"e","n":)" + std::to_string(n) + "}"; }

// Both results are dereferenced unchecked, so the text must be valid JSON that fits the wanted
// specs.
CommandArgs args(std::span<const ArgSpec> wanted, const char* json) {
  return *convert_args("cmd", *parse_json(json), wanted);
}

class Bridge : public ::testing::Test {
 protected:
  void SetUp() override {
    fake = &engine;
    set_engine_table(fake_table());
    // Gives the default start one sprite folder to find; with none it would stop at the missing
    // sprites before it reached the engine.
    fs::create_directories(resources() / "revazeru" / "one");
    set_env({});
  }
  // The order matters: the bridge is reset while the fake table and its record are still there to
  // take calls, and the pointer is cleared last.
  void TearDown() override {
    reset_bridge();
    set_engine_table(std::nullopt);
    set_bridge_config({});
    fake = nullptr;
  }
  // Replaces the whole configuration, so a call that names only variables also puts the wait back
  // to ten seconds. The map is captured by value because the lookup outlives this call.
  void set_env(std::map<std::string, std::string> vars, std::chrono::milliseconds wait = 10s) {
    set_bridge_config({[vars](std::string_view name) -> std::optional<std::string> {
                         auto it = vars.find(std::string(name));
                         // A variable that is not set gives nullopt, one set to nothing gives an
                         // empty string; the roots rule treats the two differently.
                         return it == vars.end() ? std::nullopt : std::optional(it->second);
                       },
                       wait});
  }
  fs::path resources() const { return shell.root() / "resources"; }
  void window(const char* label) { ASSERT_TRUE(app.windows().create(WindowSpec{.label = label})); }
  // Answers directly on the test's own thread. From another thread it needs someone to drain the
  // main queue, or it gives up after the configured wait.
  Json start(const char* json = "{}") { return cats_native_start(app, args(kStart, json)); }

  FakeEngine engine;
  MemoryShell shell;
  // Initialised from shell, so it has to stay declared after it.
  AppHandle app = shell.app();
};

TEST_F(Bridge, SlotsAndCatLists) {
  const std::pair<std::optional<std::string>, int> wins[] = {
      {std::nullopt, 0}, {"popover", 0}, {"Strip", 0}, {"", 0}, {"strip", 1}};
  // Only the exact text "strip" selects slot 1; no name, an empty name and other spellings all
  // fall to slot 0.
  for (const auto& [win, slot] : wins) EXPECT_EQ(window_slot(win), slot) << win.value_or("none");
  const std::pair<const char*, bool> lists[] = {
      {"emane", true},  {"emane,isane", true}, {"isane,isane", true}, {"isane,", false},
      {"isane, emane", false}, {"Isane", false}, {",", false}};
  // Each item between commas must match a known name exactly. "isane," fails on its empty last
  // item and "isane, emane" on the leading space, while a repeated name passes.
  for (const auto& [cats, ok] : lists) EXPECT_EQ(only_known_cats(cats, kDefaultCats), ok) << cats;

  const std::vector<Json> all = {Json{{"t", "a"}}, Json{{"t", "b"}, {"win", "strip"}}, Json("text"),
                                 Json{{"win", "popover"}}};
  EXPECT_EQ(engine_events_of_window(all, 1), (std::vector<Json>{all[1]}));
  // Slot 0 takes whatever is not marked for the strip, including an event without "win" and one
  // that is not an object.
  EXPECT_EQ(engine_events_of_window(all, 0), (std::vector<Json>{all[0], all[2], all[3]}));
}

// Each step repairs just the cause of the last failure, which pins the order of the checks:
// window, native handle, then sprite folders.
TEST_F(Bridge, StartFailuresBeforeTheEngine) {
  EXPECT_EQ(start(), Json({{"ok", false}, {"error", "no popover window"}}));
  EXPECT_EQ(start(R"({"win":"strip"})"), Json({{"ok", false}, {"error", "no strip window"}}));
  window("popover");
  shell.fail("popover.native_handle", "withheld");
  EXPECT_EQ(start(), Json({{"ok", false}, {"error", "no GTK window"}}));
  shell.clear_failure("popover.native_handle");
  fs::remove_all(resources() / "revazeru");
  const std::string missing = "the revazeru world carries no sprites of its own (" +
                              (resources() / "revazeru").string() + ")";
  EXPECT_EQ(start(), Json({{"ok", false}, {"error", missing}}));
  fs::create_directories(resources() / "revazeru");
  // The folder exists again but holds only a plain file, and that gives the same text as having no
  // folder at all.
  std::ofstream(resources() / "revazeru" / "file") << "x";
  EXPECT_EQ(start(), Json({{"ok", false}, {"error", missing}}));
  // None of these failures may get as far as the engine, not even to set the world.
  EXPECT_TRUE(engine.calls.empty());
}

TEST_F(Bridge, RootsFromTheResourceFolderOrTheEnvironment) {
  window("popover");
  const fs::path world = resources() / "revazeru";
  fs::create_directories(world / "b");
  // Made out of order and in mixed case. The expected list is in byte order: "A", "b", "linked",
  // "one". The plain file is left out, and the link appears under its own path, not its target's.
  fs::create_directories(world / "A");
  std::ofstream(world / "file") << "x";
  fs::create_directory_symlink(world / "b", world / "linked");
  const std::string builtin = (world / "A").string() + ":" + (world / "b").string() + ":" +
                              (world / "linked").string() + ":" + (world / "one").string();
  EXPECT_EQ(start(), Json({{"ok", true}, {"roots", builtin}, {"cats", "isane,emane"}}));
  EXPECT_EQ(engine.last_roots, builtin);
  // Without the stop the next start would answer "already" and carry no roots.
  cats_native_stop(app, args(kWin, "{}"));

  // Set but empty counts as a choice: the roots become empty and the built-in folders are not
  // used.
  set_env({{"ZEPHRANE_ROOTS", ""}, {"ZEPHRANE_LOG", "/tmp/x.log"}});
  EXPECT_EQ(start()["roots"], "");
  EXPECT_EQ(engine.live.begin()->second.log_path, "/tmp/x.log");
  cats_native_stop(app, args(kWin, "{}"));

  // The bytes ff and fe never occur in UTF-8, so neither value is valid text. Both count as not
  // set: the roots fall back to the folders and the log path is empty.
  set_env({{"ZEPHRANE_ROOTS", "\xff/bad"}, {"ZEPHRANE_LOG", "\xfe"}});
  EXPECT_EQ(start()["roots"], builtin);
  EXPECT_EQ(engine.live.begin()->second.log_path, "");
}

// A list with one bad item is replaced whole by the default and is no error: "isane," gives
// "isane,emane", not "isane".
TEST_F(Bridge, CatListRules) {
  window("popover");
  const std::pair<const char*, const char*> cases[] = {
      {R"({"cats":"emane"})", "emane"},          {R"({"cats":"emane,isane"})", "emane,isane"},
      {R"({"cats":"isane,isane"})", "isane,isane"}, {R"({"cats":"isane,"})", "isane,emane"},
      {R"({"cats":"isane, emane"})", "isane,emane"}, {R"({"cats":"ISANE"})", "isane,emane"},
      {R"({"cats":""})", "isane,emane"},          {R"({"cats":null})", "isane,emane"},
      {R"({})", "isane,emane"}};
  for (const auto& [json, cats] : cases) {
    EXPECT_EQ(start(json)["cats"], cats) << json;
    // The answer and the engine must name the same list, so both are compared.
    EXPECT_EQ(engine.last_cats, cats) << json;
    cats_native_stop(app, args(kWin, "{}"));
  }
}

TEST_F(Bridge, EngineStepFailures) {
  window("popover");
  engine.world_code = -3;
  engine.world_report = "";
  EXPECT_EQ(start()["error"], "the world was refused (-3): ");
  engine.world_code = -4;
  engine.world_report = R"({"error":"not a JSON object"})";
  EXPECT_EQ(start()["error"], R"(the world was refused (-4): {"error":"not a JSON object"})");
  // The world is set before an engine is made, so two refused worlds leave no create in the log.
  EXPECT_EQ(std::count(engine.calls.begin(), engine.calls.end(), "create"), 0);
  engine.world_code = 0;
  engine.create_fails = true;
  EXPECT_EQ(start()["error"], "the engine did not start (a GTK window on X11 is needed)");
  engine.create_fails = false;
  engine.load_code = -4;
  set_env({{"ZEPHRANE_ROOTS", "/r1:/r2"}});
  EXPECT_EQ(start()["error"], "sprites did not load (-4) from /r1:/r2");
  // A failed load has to undo the create: the engine is destroyed and the slot is empty again, so
  // a later start is not answered with "already".
  EXPECT_EQ(engine.calls.back(), "destroy");
  EXPECT_TRUE(engine.live.empty());
  EXPECT_EQ(engine_slot(0).load(), nullptr);
  // The error event was relayed before the answer.
  const auto emitted = shell.events_named("cats-event");
  ASSERT_FALSE(emitted.empty());
  EXPECT_EQ(emitted.back().payload["t"], "error");
}

TEST_F(Bridge, StartRelaysLoadedAndAnswersAlready) {
  window("popover");
  window("strip");
  EXPECT_EQ(start(R"({"win":"strip"})")["ok"], true);
  auto strip = shell.events_named("cats-event-strip");
  ASSERT_EQ(strip.size(), 1u);
  EXPECT_EQ(strip[0].target, "strip");
  // Strip events carry a "win" member and go out under their own name; popover events below are
  // relayed without it.
  EXPECT_EQ(strip[0].payload, Json({{"t", "loaded"}, {"win", "strip"}}));
  // The context is the slot number plus one, so slot 1 gives 2 and no slot uses a null context.
  EXPECT_EQ(engine.live.begin()->second.context, reinterpret_cast<void*>(2));
  EXPECT_EQ(start(R"({"win":"strip"})"), Json({{"ok", true}, {"already", true}}));
  EXPECT_EQ(start()["ok"], true);
  EXPECT_EQ(shell.events_named("cats-event").at(0).payload, Json({{"t", "loaded"}}));
  // The repeated strip start made nothing. One engine per window gives two creates.
  EXPECT_EQ(std::count(engine.calls.begin(), engine.calls.end(), "create"), 2);
}

TEST_F(Bridge, AlreadyNeedsNoWindowAndStillSetsTheRelayApp) {
  engine_slot(0).store(reinterpret_cast<void*>(0x77));
  // No window exists here, so this answer shows that the slot is looked at before the window.
  EXPECT_EQ(start(), Json({{"ok", true}, {"already", true}}));
  on_engine_event(reinterpret_cast<void*>(1), R"({"t":"x"})");
  EXPECT_EQ(shell.events_named("cats-event").size(), 1u);
  // The made-up handle is taken out again, so the teardown does not meet an engine the fake never
  // made.
  engine_slot(0).store(nullptr);
}

TEST_F(Bridge, RelayKeepsTheLastTwoHundredAndEmitsOnlyWithAnApp) {
  // Events 0 to 200 and the text after them make 202 entries. Keeping 200 drops 0 and 1, so the
  // oldest left is 2; had the null text been stored as well, it would be 3.
  for (int i = 0; i < 201; ++i) on_engine_event(reinterpret_cast<void*>(1), fmt_event(i).c_str());
  on_engine_event(nullptr, "not json");
  on_engine_event(reinterpret_cast<void*>(1), nullptr);
  const auto all = recent_engine_events();
  ASSERT_EQ(all.size(), 200u);
  EXPECT_EQ(all.front()["n"], 2);
  // Text that does not parse is kept as a JSON string, not dropped.
  EXPECT_EQ(all.back(), Json("not json"));
  EXPECT_TRUE(shell.events().empty());  // no start yet, so no app to emit through
}

TEST_F(Bridge, StatsRetryOnceWithTheReportedLength) {
  window("popover");
  start();
  // The wrapping takes 10 bytes, 8 before the padding and 2 after, so the whole is exactly 70000.
  // That outgrows the first buffer, and the second call uses the reported length.
  engine.stats_text = R"({"pad":")" + std::string(70000 - 10, 'x') + R"("})";
  ASSERT_EQ(engine.stats_text.size(), 70000u);
  engine.calls.clear();
  auto stats = engine_stats(0);
  ASSERT_TRUE(stats);
  EXPECT_EQ((*stats)["pad"].get<std::string>().size(), 69990u);
  EXPECT_EQ(std::count(engine.calls.begin(), engine.calls.end(), "stats"), 2);
  engine.stats_text = "not json";
  // Text that is not JSON and a slot without an engine both give no stats.
  EXPECT_FALSE(engine_stats(0));
  EXPECT_FALSE(engine_stats(1));
}

TEST_F(Bridge, StateStopAndIntents) {
  window("popover");
  // -1 says that no engine runs in the window's slot; the engine itself was not asked.
  EXPECT_EQ(cats_intent(app, args(kIntent, R"({"cat":"isane","intent":"x"})")), -1);
  start();
  EXPECT_EQ(cats_intent(app, args(kIntent, R"({"cat":"isane","intent":"x"})")), 0);
  // A name with a NUL inside cannot pass as a C string. It reaches the engine as an empty name,
  // not cut to "is", and so is refused as unknown.
  EXPECT_EQ(cats_intent(app, args(kIntent, R"({"cat":"is\u0000ane","intent":"x"})")), -4);
  EXPECT_EQ(engine.last_cat, "");
  EXPECT_EQ(shell.events_named("cats-event").back().payload["why"], "no such cat");
  Json state = cats_native_state(app, args(kWin, "{}"));
  EXPECT_EQ(state["running"], true);
  EXPECT_EQ(state["stats"], Json({{"ticks", 0}}));
  const auto events_before = state["events"];
  EXPECT_EQ(cats_native_stop(app, args(kWin, "{}")), nullptr);
  // A second stop finds an empty slot and does nothing, so destroy is counted once.
  EXPECT_EQ(cats_native_stop(app, args(kWin, "{}")), nullptr);
  EXPECT_EQ(std::count(engine.calls.begin(), engine.calls.end(), "destroy"), 1);
  state = cats_native_state(app, args(kWin, "{}"));
  // The kept events outlive the engine; only the running flag and the stats change.
  EXPECT_EQ(state, Json({{"running", false}, {"stats", nullptr}, {"events", events_before}}));
  EXPECT_EQ(cats_native_state(app, args(kWin, R"({"win":"strip"})"))["events"], Json::array());
}

TEST_F(Bridge, FireAndForgetCommandsPostAndAnswerNull) {
  window("popover");
  start();
  EXPECT_EQ(cats_stage(app, args(kStage, R"({"left":12,"top":1,"width":30})")), nullptr);
  EXPECT_EQ(cats_perches(app, args(kPerches, R"({"perches":null})")), nullptr);
  EXPECT_EQ(engine.last_scale, -1);  // nothing runs before the main thread drains
  shell.drain_main();
  // The scale was left out of the arguments and reaches the engine as 0.
  EXPECT_EQ(engine.last_scale, 0);
  EXPECT_EQ(engine.last_perches, "null");
  cats_perches(app, args(kPerches, R"({"perches":[{"id": "a", "top": 1}]})"));
  shell.drain_main();
  // The value is written out afresh from the parsed JSON, so the spaces of the input are gone.
  EXPECT_EQ(engine.last_perches, R"([{"id":"a","top":1}])");
}

TEST_F(Bridge, OffTheMainThreadTheCommandsWaitAndGiveUp) {
  window("popover");
  // A short wait, because the next calls are meant to run into it.
  set_env({}, 50ms);
  Json answer, intent;
  // The join blocks the one thread that could drain the queue, so the posted start cannot run
  // before the wait is over.
  std::thread([&] { answer = start(); }).join();  // nobody drains: the main thread is "blocked"
  EXPECT_EQ(answer, Json({{"ok", false}, {"error", "main thread did not answer"}}));
  EXPECT_EQ(engine_slot(0).load(), nullptr);
  shell.drain_main();  // the main thread resumes: the late start fills the slot
  EXPECT_NE(engine_slot(0).load(), nullptr);
  EXPECT_EQ(start(), Json({{"ok", true}, {"already", true}}));

  std::thread([&] { intent = cats_intent(app, args(kIntent, R"({"cat":"isane","intent":"x"})")); }).join();
  // -2 means the main thread did not answer in time, unlike the -1 for a missing engine.
  EXPECT_EQ(intent, -2);
  // Giving up does not take the posted work back, so the late intent is run here before the next
  // part begins.
  shell.drain_main();

  // With the main thread running, the same calls get their answers.
  set_env({}, 10s);
  Json state;
  std::thread t([&] {
    state = cats_native_state(app, args(kWin, "{}"));
    cats_native_stop(app, args(kWin, "{}"));
  });
  // The stop is the thread's last call, so an empty slot means both jobs have run. The state is
  // read only after the join.
  shell.drain_until([&] { return engine_slot(0).load() == nullptr; }, 10s);
  t.join();
  EXPECT_EQ(state["running"], true);
  EXPECT_EQ(state["stats"], Json({{"ticks", 0}}));
}

// Both threads can find the slot empty before either job runs, so the slot has to be looked at
// again on the main thread; otherwise two engines would be made.
TEST_F(Bridge, TwoStartsPastAlreadyMakeOneEngine) {
  window("popover");
  set_env({}, 10s);
  Json first, second;
  std::atomic<int> done{0};
  std::thread a([&] { first = start(); ++done; });
  std::thread b([&] { second = start(); ++done; });
  // The jobs arrive at unknown times, so the queue is drained again and again until both threads
  // have their answers.
  while (done.load() < 2) {
    shell.drain_main();
    std::this_thread::sleep_for(1ms);
  }
  a.join();
  b.join();
  EXPECT_EQ(std::count(engine.calls.begin(), engine.calls.end(), "create"), 1);
  // Which start comes second is up to the scheduler, so either may be the one answered with
  // "already".
  EXPECT_TRUE(first == Json({{"ok", true}, {"already", true}}) || second == Json({{"ok", true}, {"already", true}}));
}

TEST_F(Bridge, ALibraryThatDoesNotLoadGivesTheLoaderText) {
  // With no table set, the start has to load the real library itself.
  set_engine_table(std::nullopt);
  window("popover");
  const Json answer = start();
  EXPECT_EQ(answer["ok"], false);
  EXPECT_NE(answer["error"].get<std::string>().find("libzephrane.so"), std::string::npos) << answer;
  EXPECT_FALSE(load_engine_library("/nonexistent/libzephrane.so"));
#ifdef BV_ENGINE_LIBRARY
  EXPECT_TRUE(load_engine_library(BV_ENGINE_LIBRARY)) << load_engine_library(BV_ENGINE_LIBRARY).error();
#endif
}

TEST(BuiltinWorld, IsTheShippedDescriptionUnchanged) {
  const auto world = parse_json(builtin_world());
  ASSERT_TRUE(world);
  EXPECT_EQ((*world)["world"], "revazeru");
  // The line break stands three characters before the quote, after two spaces of indent. Text that
  // had been parsed and written out again compactly would not match.
  EXPECT_EQ(builtin_world().find("\n  \"engine\": {"), builtin_world().find("\"engine\"") - 3);
}

}  // namespace
}  // namespace bv::scene
