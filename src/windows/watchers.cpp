// The watchers' threads: a round every 40 ms for as long as the application lives.
#include "windows/watchers.hpp"

#include <chrono>
#include <cmath>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/async.hpp"
#include "windows/panel_window.hpp"
#include "windows/window_values.hpp"

namespace bv {
namespace {

// Pages' reports land in shared heights and rectangle lists, and two polling threads turn them
// into click-through switches and a hit index for the strip page. A report only stores values and
// makes sure its thread runs; the thread picks them up at its next round. Each watcher keeps its
// last result in itself, touched by its own thread alone, so a steady pointer causes no traffic.
constexpr auto kRound = std::chrono::milliseconds(40);

double non_negative(double v) { return v > 0 ? v : 0; }  // NaN gives 0

// Turns a failed shell query into an empty optional, so the hit tests get a missing value rather
// than an error.
template <class T>
std::optional<T> value_of(const ShellValue<T>& v) {
  return v ? std::optional<T>(*v) : std::nullopt;
}

WatchedWindow watch(const AppHandle& app, const Window& w) {
  return {value_of(app.windows().cursor_position()), value_of(w.outer_position()),
          value_of(w.outer_size()), value_of(w.scale_factor())};
}

// The window is looked up by label inside the posted task, since it may be gone by the time the
// main thread runs it. The label is copied because the view need not outlive this call.
void post_ignore(const AppHandle& app, std::string_view label, bool ignore) {
  (void)app.post_main([app, label = std::string(label), ignore] {
    if (WindowPtr w = app.window(label)) (void)w->set_ignore_cursor_events(ignore);
  });
}

// The thread holds the application weakly and ends with it.
template <class Watcher>
void start_watcher(const AppHandle& app, std::once_flag& once, const char* name) {
  std::call_once(once, [&] {
    std::weak_ptr<AppCore> weak = app.core();
    try {
      spawn_named_thread(name, [weak] {
        Watcher watcher;
        for (;;) {
          std::this_thread::sleep_for(kRound);
          // Locked after the sleep and released at the end of the round, so the thread doesn't
          // keep the application alive while it waits.
          auto core = weak.lock();
          if (!core) return;
          watcher.round(AppHandle(core));
        }
      }).detach();
    } catch (const std::system_error&) {
      // Without the thread the band never lets the mouse through.
    }
  });
}

std::once_flag strip_watcher_started;
std::once_flag panel_watcher_started;

}  // namespace

void strip_world(const AppHandle& app, double height) {
  // Stored before the thread starts, so its first round already sees this height.
  strip_world_height = non_negative(height);
  start_watcher<StripWatcher>(app, strip_watcher_started, "strip-watcher");
}

void strip_world_hit(std::span<const std::array<double, 4>> rects) {
  strip_hit_rects.replace(usable_hit_rects(rects, kStripHitRectsMax));
}

void panel_world_hit(const AppHandle& app, double height, std::span<const std::array<double, 4>> rects) {
  popover_world_height = non_negative(height);
  popover_hit_rects.replace(usable_hit_rects(rects, kPanelHitRectsMax));
  start_watcher<PanelWatcher>(app, panel_watcher_started, "panel-watcher");
}

void StripWatcher::round(const AppHandle& app) {
  const double band = strip_world_height.load(std::memory_order_relaxed);
  WindowPtr strip = app.window(kStripLabel);
  if (!strip) return;
  // With no band this stays as it is: after index 2 with click-through on, a height of 0 emits -1
  // and posts false once, then nothing more.
  StripHit hit{-1, false};
  if (band > 0) {
    const WatchedWindow w = watch(app, *strip);
    // Taken after the window queries, so a page replacing the list doesn't wait for them; the list
    // is read in place under the lock.
    std::shared_lock lock(strip_hit_rects.mu);
    hit = strip_hit_round(band, w, strip_hit_rects.rects, last_ignore);
  }
  if (hit.index != last_index) {
    app.emit_to(kStripLabel, "strip-world-hit", hit.index);
    last_index = hit.index;
  }
  if (hit.ignore != last_ignore) {
    post_ignore(app, kStripLabel, hit.ignore);
    last_ignore = hit.ignore;
  }
}

void PanelWatcher::round(const AppHandle& app) {
  const double band = popover_world_height.load(std::memory_order_relaxed);
  WindowPtr panel = app.window(kPanelLabel);
  if (!panel) return;
  bool ignore = false;
  if (band > 0) {
    // A hidden panel, or a failed visibility query, leaves click-through off.
    auto shown = panel->is_visible();
    if (shown && *shown) {
      const WatchedWindow w = watch(app, *panel);
      std::shared_lock lock(popover_hit_rects.mu);
      ignore = panel_pass_through(band, true, w, popover_hit_rects.rects);
    }
  }
  if (ignore != last_ignore) {
    post_ignore(app, kPanelLabel, ignore);
    last_ignore = ignore;
  }
}

}  // namespace bv
