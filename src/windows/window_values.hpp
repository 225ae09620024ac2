// Process-wide values of the panel and the strip: single words read and written without
// a lock from any thread (relaxed ordering is enough for each on its own), and the few
// records that each sit behind a lock of their own, held for one copy or decision.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <vector>

#include "windows/hit_test.hpp"
#include "windows/placement.hpp"
#include "windows/tray_item.hpp"

namespace bv {

// The setting onTop as last read or set; true until setup reads it.
inline std::atomic<bool> on_top_setting{true};
// The panel stays where the user put it; set from its saved place at setup.
inline std::atomic<bool> panel_pinned{false};

// Width the page asked for (0 before it asked; the panel is at least 380 wide).
inline std::atomic<double> panel_width{0};
// From the top of the panel's page to the top of its grab bar, as the page measured it.
inline std::atomic<double> bar_top{0};
inline std::atomic<bool> bar_top_known{false};
// Moves of the panel reported before this time (ms) are not saved: they are our own.
inline std::atomic<std::int64_t> move_save_not_before{0};
// When the panel last hid itself on losing the focus (ms).
inline std::atomic<std::int64_t> last_panel_hide_ms{0};
// When a move of the pinned panel was last saved (ms), and one count per saved move.
inline std::atomic<std::int64_t> last_panel_move_ms{0};
inline std::atomic<std::uint64_t> panel_drag_generation{0};
// A thread is making the panel window after a click found none.
inline std::atomic<bool> panel_creating{false};

// The strip's layout (true: stacked) and the last `on` given to strip_set.
inline std::atomic<bool> strip_vertical{false};
inline std::atomic<bool> strip_wanted{false};
// Serialises whole runs of strip_set.
inline std::mutex strip_set_lock;

// Heights of the scene bands, never negative, and the rectangles where characters stand.
inline std::atomic<double> strip_world_height{0};
inline std::atomic<double> popover_world_height{0};
struct HitRectList {
  mutable std::shared_mutex mu;
  std::vector<HitRect> rects;
  std::vector<HitRect> copy() const {
    std::shared_lock lock(mu);
    return rects;
  }
  void replace(std::vector<HitRect> next) {
    std::unique_lock lock(mu);
    rects = std::move(next);
  }
};
inline HitRectList strip_hit_rects;
inline HitRectList popover_hit_rects;

// The strip beside which the panel was last placed; none under the status item, at its
// saved place, or pinned.
struct PopoverState {
  std::optional<StripAnchor> strip_anchor;
};
inline std::mutex popover_state_mu;
inline PopoverState popover_state;
inline std::optional<StripAnchor> popover_anchor() {
  std::lock_guard lock(popover_state_mu);
  return popover_state.strip_anchor;
}
inline void set_popover_anchor(std::optional<StripAnchor> anchor) {
  std::lock_guard lock(popover_state_mu);
  popover_state.strip_anchor = std::move(anchor);
}

// The lists last sent for the status item and for the strip.
struct TrayItemList {
  mutable std::mutex mu;
  std::vector<TrayItem> items;
  std::vector<TrayItem> copy() const {
    std::lock_guard lock(mu);
    return items;
  }
  bool equals(const std::vector<TrayItem>& other) const {
    std::lock_guard lock(mu);
    return items == other;
  }
  void replace(std::vector<TrayItem> next) {
    std::lock_guard lock(mu);
    items = std::move(next);
  }
};
inline TrayItemList status_item_list;
inline TrayItemList strip_item_list;

// Back to the values a process starts with (the watchers' run-once marks excepted).
void reset_window_values();

}  // namespace bv
