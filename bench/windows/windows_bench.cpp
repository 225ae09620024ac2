// What the windows cost while nothing changes: a strip watcher round (40 ms apart, as
// its thread runs them) beside the same loop that only sleeps, with the main-thread
// work the rounds posted as a counter; and the status item's six-item list sent
// unchanged (one comparison) against changed (a redraw).
#include <array>
#include <chrono>
#include <thread>

#include <benchmark/benchmark.h>

#include "shell/memory/memory_shell.hpp"
#include "windows/item_lists.hpp"
#include "windows/panel_window.hpp"
#include "windows/tray_icon.hpp"
#include "windows/watchers.hpp"
#include "windows/window_values.hpp"

namespace bv {
namespace {

// Times one watcher round and one status item update against a MemoryShell. The round's own cost
// is BM_StripWatcherRound less BM_SleepingLoop, since both sleep for kRound in each iteration. The
// status item pair shares its set-up and item builder and differs in whether consecutive lists are
// equal.
constexpr auto kRound = std::chrono::milliseconds(40);

void BM_SleepingLoop(benchmark::State& state) {
  for (auto _ : state) std::this_thread::sleep_for(kRound);
}
// Fixed at 50 rounds, which is about 2 s of sleeping.
BENCHMARK(BM_SleepingLoop)->Iterations(50)->Unit(benchmark::kMicrosecond);

// The strip is 220 wide, its hit rectangle ends at 40 and the cursor rests at x 150. Nothing moves
// after the set-up, so the timed rounds see the same state again and again.
void BM_StripWatcherRound(benchmark::State& state) {
  MemoryShell shell;
  AppHandle app = shell.app();
  shell.set_monitors({Monitor{"d", {{0, 0}, {1440, 900}}, {{0, 0}, {1440, 900}}, 1}});
  WindowSpec strip;
  strip.label = std::string(kStripLabel);
  strip.inner_size = {220, 36};
  (void)app.windows().create(strip);
  strip_world_height = 36;
  const std::array<double, 4> rect{0, 0, 40, 36};
  strip_world_hit(std::span(&rect, 1));
  shell.set_cursor({150, 10});
  StripWatcher watcher;
  watcher.round(app);  // the first round posts the change
  // Emptied before timing, so the counter below leaves out the first round's post.
  shell.drain_main();
  for (auto _ : state) {
    std::this_thread::sleep_for(kRound);
    watcher.round(app);
  }
  // The loop does not drain the queue, so this is a total over all the timed rounds, not a figure
  // per round.
  state.counters["main_thread_posts"] = static_cast<double>(shell.pending_main());
}
BENCHMARK(BM_StripWatcherRound)->Iterations(50)->Unit(benchmark::kMicrosecond);

// Level 10 gives items of 10 to 15 percent; items 1, 3 and 5 also get a name and two gauges, at 10
// and 11. A level above 250 would wrap in the last item's eight bits.
std::vector<TrayItem> six_items(std::uint8_t level) {
  std::vector<TrayItem> items;
  for (int i = 0; i < 6; ++i) {
    TrayItem item;
    item.title = std::to_string(level + i) + "%";
    item.level = static_cast<std::uint8_t>(level + i);
    item.pace = 0.5f;
    item.tip = "source " + std::to_string(i);
    if (i % 2) {
      item.name = "S" + std::to_string(i);
      item.gauges = {Gauge{"5", level, std::nullopt, std::nullopt, std::string("5%")},
                     Gauge{"W", static_cast<std::uint8_t>(level + 1), std::nullopt, std::nullopt, std::string("6%")}};
    }
    items.push_back(std::move(item));
  }
  return items;
}

// The shell is declared first because app is taken from it during construction.
struct StatusItemBench {
  MemoryShell shell;
  AppHandle app = shell.app();
  StatusItemBench() {
    reset_window_values();
    StatusItemSpec item;
    item.id = std::string(kMainStatusItemId);
    item.icon = {kGaugeImageSide, kGaugeImageSide,
                 render_tray_icon(false, 0, std::nullopt, false, false, std::nullopt)};
    (void)app.status_items().create(std::move(item));
  }
};

void BM_SetTrayItemsUnchanged(benchmark::State& state) {
  StatusItemBench b;
  const auto items = six_items(10);
  // Sent once untimed, so even the first timed send repeats the list before it.
  set_tray_items(b.app, items);
  for (auto _ : state) set_tray_items(b.app, items);
}
BENCHMARK(BM_SetTrayItemsUnchanged)->Unit(benchmark::kMicrosecond);

void BM_SetTrayItemsChanged(benchmark::State& state) {
  StatusItemBench b;
  const std::array<std::vector<TrayItem>, 2> lists{six_items(10), six_items(20)};
  std::size_t next = 0;
  for (auto _ : state) {
    // Alternates 1, 0, 1, so each list differs from the one sent before it. Both are built ahead
    // of the loop to keep that work out of the timing.
    next ^= 1;
    set_tray_items(b.app, lists[next]);
  }
}
BENCHMARK(BM_SetTrayItemsChanged)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace bv

BENCHMARK_MAIN();
