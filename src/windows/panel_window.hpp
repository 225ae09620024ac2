// The floating panel "popover": making it, showing and hiding it from the status item,
// under the item, beside the strip or at its pinned place, its page-driven size and
// width, pinning, and settling it onto its display after a drag.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "core/async.hpp"
#include "shell/app.hpp"
#include "shell/geometry.hpp"
#include "shell/status_item.hpp"

namespace bv {

inline constexpr std::string_view kPanelLabel = "popover";
inline constexpr std::string_view kStripLabel = "strip";

// The waits of the settle task and of the panel's creation tries; tests hand in their own.
using TaskSleep = std::function<Task<void>(std::chrono::milliseconds)>;
using ThreadSleep = std::function<void(std::chrono::milliseconds)>;
TaskSleep runtime_sleep();
ThreadSleep thread_sleep();

// Four tries, 0, 500, 1000 and 2000 ms apart; an existing window is taken as it is.
// Each failure goes to the poll log, the last to the error reporter.
ShellResult create_panel_window(const AppHandle& app, const ThreadSleep& sleep = thread_sleep());

// The status item's click (a left-button release): hides a visible panel, shows a
// hidden one under the click (not within 400 ms of its own focus-loss hide), and makes
// the window on a thread of its own when there is none yet.
void on_status_item_click(const AppHandle& app, const StatusClick& click);

// Shows the panel at its saved place, or under the anchor (the status item's rectangle
// in pixels; a click point at (0, 0) stands for the pointer), and marks stale sources.
void position_popover(const AppHandle& app, std::optional<PhysicalRect> anchor);

// Sets the read-now mark of the sources that opening the panel reads again; true when
// it set one.
bool mark_stale_sources_on_open();
// The Claude side's own staleness mark, plugged in by start-up (the windows do not see
// the readers); given the wall-clock ms, true when it set the mark.
void set_claude_stale_mark(std::function<bool(std::int64_t)> mark);

// The panel's window events: saves the moves of a pinned panel and starts the settle
// task; hides an unpinned panel that lost the focus.
void on_popover_window_event(const AppHandle& app, const WindowEvent& event,
                             const TaskSleep& sleep = runtime_sleep());

// Waits until the drag has ended, then moves the panel fully onto its display and
// saves the place; ends early when a newer move started another task.
Task<void> settle_panel_after_drag(AppHandle app, std::uint64_t generation, TaskSleep sleep);

// Beside the strip (or at the saved place); with `toggle` a visible panel is hidden.
void show_panel_from_strip(const AppHandle& app, bool toggle);

void set_pinned(const AppHandle& app, bool on);
void close_panel(const AppHandle& app);
void set_on_top(const AppHandle& app, bool on);
// Main thread: the strip's floating state, or its always-on-top state when it is no panel.
void apply_strip_on_top(const AppHandle& app, bool on);
// Unless onTop is set: when the strip window is visible, posts its bringing to the
// front to the main thread.
void with_strip_window(const AppHandle& app);

void resize_popover(const AppHandle& app, double height, std::optional<double> bar_top_pt);
// Answers the width now in effect.
double panel_width_set(const AppHandle& app, double width);

}  // namespace bv
