// The engine bridge's costs: one event from the stage's dictionary to the page's emit
// (sorted-key write, the C callback, the relay's parse, list and emit) beside a bare
// dump and parse of the same dictionary; and cats_native_start to "loaded" for two cats
// on a generated sprite set.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include "engine/platform/fake/fake_platform.hpp"
#include "engine/platform/fake/fake_stage_window.hpp"
#include "engine/stage/c_interface.hpp"
#include "scene/bridge.hpp"
#include "scene/engine_table.hpp"
#include "shell/memory/memory_shell.hpp"

namespace fs = std::filesystem;

namespace {

using nlohmann::json;

// A typical planner event.
json sample_event() {
  // The outer list becomes an object because each entry is a pair led by a string. The inner
  // "plan" list holds plain strings, so it stays an array.
  return json{{"t", "started"}, {"cat", "isane"}, {"clip", "elab"}, {"mood", "normal"},
              {"x", 142.25},    {"facing", 1},    {"frame", 13},    {"fromFrame", 462},
              {"reason", "idle"}, {"plan", {"stand:elab", "sit:kuulatab"}}};
}

// Entries are matched by position, so their order must follow the table's own.
bv::scene::EngineTable linked_table() {
  return {&zephrane_create, &zephrane_set_world, &zephrane_load_sprites, &zephrane_set_stage_geometry,
          &zephrane_set_perches, &zephrane_play_intent, &zephrane_set_visible, &zephrane_stats,
          &zephrane_destroy};
}

// Member order matters: the fake platform must exist before the scope that refers to it, and the
// shell before the app handle taken from it.
struct Scene {
  zephrane::platform::FakePlatform fake;
  zephrane::platform::ScopedPlatform scope{fake};
  zephrane::platform::FakeStageWindows windows;
  bv::MemoryShell shell;
  bv::AppHandle app = shell.app();
  Scene() {
    bv::scene::set_engine_table(linked_table());
    zephrane::platform::installStageWindows(&windows);
    (void)app.windows().create(bv::WindowSpec{.label = "popover"});
  }
  ~Scene() {
    // The bridge is reset first, while the table and the stage windows are still installed. Both
    // are then withdrawn before the members they point to are destroyed.
    bv::scene::reset_bridge();
    zephrane::platform::installStageWindows(nullptr);
    bv::scene::set_engine_table(std::nullopt);
  }
  // Dereferences without checking, relying on the "popover" window the constructor created.
  void* native() const { return *app.window("popover")->native_handle(); }
};

// Both arguments may be absent, so the benchmarks convert an empty object.
const bv::ArgSpec kStart[] = {{"cats", bv::ArgType::text_or_none}, {"win", bv::ArgType::text_or_none}};
const bv::ArgSpec kWin[] = {{"win", bv::ArgType::text_or_none}};

void BM_EventWholeRoad(benchmark::State& state) {
  Scene scene;
  scene.windows.addHost(scene.native());
  auto start = *bv::convert_args("cats_native_start", json::object(), kStart);
  (void)bv::scene::cats_native_start(scene.app, start);  // sets the relay's app
  // A second engine handle, made directly with the bridge's own callback, gives access to a stage
  // whose events take the full path.
  void* h = zephrane_create(scene.native(), nullptr, &bv::scene::on_engine_event, reinterpret_cast<void*>(1));
  zephrane::Stage& stage = *static_cast<zephrane::HandleBox*>(h)->handle->stage;
  const json event = sample_event();
  long n = 0;
  for (auto _ : state) {
    stage.onEvent(event);
    // Emitted events would pile up in the shell. Clearing them once per 4096 keeps the list
    // bounded, with the clock stopped, and spreads the cost of pausing over many events.
    if (++n % 4096 == 0) {
      state.PauseTiming();
      scene.shell.clear_events();
      state.ResumeTiming();
    }
  }
  // Must come before the scene's destructor, which takes down the bridge and the stage windows.
  zephrane_destroy(h);
}
BENCHMARK(BM_EventWholeRoad);

void BM_EventBareDumpAndParse(benchmark::State& state) {
  const json event = sample_event();
  for (auto _ : state) {
    json back = json::parse(event.dump());
    benchmark::DoNotOptimize(back);
  }
}
BENCHMARK(BM_EventBareDumpAndParse);

fs::path sprite_set() {
  // Built once per process, on first use. The random suffix keeps runs from sharing a folder, and
  // an empty path records that the script failed.
  static const fs::path dir = [] {
    std::random_device rd;
    fs::path d = fs::temp_directory_path() / ("bench-sprites-" + std::to_string(rd()));
    const std::string command = std::string("bash '") + BV_MAKE_SPRITES + "' '" + d.string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) d.clear();
    return d;
  }();
  return dir;
}

void BM_StartToLoadedTwoCats(benchmark::State& state) {
  const fs::path sprites = sprite_set();
  if (sprites.empty()) {
    state.SkipWithError("make_sprites.sh failed");
    return;
  }
  Scene scene;
  scene.windows.addHost(scene.native());
  const std::string roots = sprites.string();
  // Answers one name only and reports any other as unset, so the real environment doesn't steer
  // the run. The path is captured by value, so the function holds its own copy.
  bv::scene::set_bridge_config({[roots](std::string_view name) -> std::optional<std::string> {
                                  if (name == "ZEPHRANE_ROOTS") return roots;
                                  return std::nullopt;
                                },
                                std::chrono::seconds(10)});
  auto start = *bv::convert_args("cats_native_start", json::object(), kStart);
  auto stop = *bv::convert_args("cats_native_stop", json::object(), kWin);
  for (auto _ : state) {
    json answer = bv::scene::cats_native_start(scene.app, start);
    // A missing "ok" reads as null and counts as failure too. SkipWithError doesn't leave the loop
    // by itself, hence the break.
    if (answer["ok"] != true) {
      state.SkipWithError(answer.dump().c_str());
      break;
    }
    // Stopping and clearing are untimed, and let the next start begin from a stopped engine.
    state.PauseTiming();
    bv::scene::cats_native_stop(scene.app, stop);
    scene.shell.clear_events();
    state.ResumeTiming();
  }
  // The configuration outlives this function, so it is put back to its defaults, also after a
  // failed start.
  bv::scene::set_bridge_config({});
}
BENCHMARK(BM_StartToLoadedTwoCats)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
