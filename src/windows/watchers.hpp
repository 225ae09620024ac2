// The scene bands' click-through: the heights and hit rectangles the pages report, and
// the two pointer watchers (one thread each, started by the first report) that switch
// a window's click-through, and tell the strip page which character is under the pointer.
#pragma once
#include <array>
#include <span>

#include "shell/app.hpp"
#include "windows/hit_test.hpp"

namespace bv {

// Stores the band height (negative or NaN as 0) and starts the strip watcher once.
void strip_world(const AppHandle& app, double height);
void strip_world_hit(std::span<const std::array<double, 4>> rects);
// Stores the panel's band and rectangles and starts the panel watcher once.
void panel_world_hit(const AppHandle& app, double height, std::span<const std::array<double, 4>> rects);

// One round each; a change is posted (click-through) or emitted (the hit index) only
// when it differs from the last one.
struct StripWatcher {
  int last_index = -1;
  bool last_ignore = false;
  void round(const AppHandle& app);
};
struct PanelWatcher {
  bool last_ignore = false;
  void round(const AppHandle& app);
};

}  // namespace bv
