// The panel window's operations over the shell: every window change goes through the
// shell (which carries it out on the main thread), the geometry through placement.hpp.
#include "windows/panel_window.hpp"

#include <cmath>
#include <filesystem>
#include <system_error>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "core/clock.hpp"
#include "core/error_clean.hpp"
#include "core/poll_log.hpp"
#include "core/providers.hpp"
#include "refresh/cycle.hpp"
#include "refresh/result_table.hpp"
#include "windows/page_window.hpp"
#include "windows/place_files.hpp"
#include "windows/placement.hpp"
#include "windows/window_values.hpp"

namespace bv {
namespace {

// Creates, places, shows, hides and resizes the panel, and keeps the strip's stacking in step with
// the on-top setting. A click on the status item or a request from the strip leads to a placement
// and then to a posted show with focus. Window events save a pinned panel's moves and start a
// settle task, or hide an unpinned panel. These paths share atomic values such as the move-save
// deadline, the last hide time and the drag generation, so code that moves the panel has to set
// the deadline first.
constexpr std::int64_t kOwnMoveMs = 800;
constexpr std::int64_t kHideGuardMs = 400;
constexpr std::int64_t kStaleReadingMs = 120001;
constexpr auto kStaleAttempt = std::chrono::seconds(120);

double panel_w() { return panel_width_in_effect(panel_width.load(std::memory_order_relaxed)); }

// Move events in the next 800 ms count as the program's own; without this a pinned panel would
// save them like a drag and start a settle task.
void ignore_own_moves() { move_save_not_before = now_millis() + kOwnMoveMs; }

std::vector<Monitor> monitors_of(const AppHandle& app) {
  auto list = app.windows().monitors();
  return list ? std::move(*list) : std::vector<Monitor>{};
}

// A failed query or a scale not above 0 gives 1, so callers can divide by the result.
double scale_of(const Window& w) {
  auto s = w.scale_factor();
  return s && *s > 0 ? *s : 1.0;
}

// A failed query counts as hidden.
bool visible(const Window& w) {
  auto v = w.is_visible();
  return v && *v;
}

template <class T>
std::optional<T> value_of(const ShellValue<T>& v) {
  return v ? std::optional<T>(*v) : std::nullopt;
}

PanelQueries panel_queries(const AppHandle& app, const Window& panel) {
  PanelQueries q;
  q.outer = value_of(panel.outer_position());
  q.inner = value_of(panel.inner_position());
  q.scale = scale_of(panel);
  q.monitors = monitors_of(app);
  if (auto cur = panel.current_monitor(); cur) q.current = *cur;
  return q;
}

// Shows the panel and gives it the focus on the main thread; the caller does not wait.
void show_and_focus(const AppHandle& app, bool refit) {
  (void)app.post_main([app, refit] {
    // Looked up when the posted task runs, since the window may have gone by then.
    WindowPtr panel = app.window(kPanelLabel);
    if (!panel) return;
    (void)panel->show();
    (void)panel->set_focus();
    if (refit) app.emit_to(kPanelLabel, "refit");
  });
}

std::mutex& claude_stale_mu() {
  static std::mutex mu;
  return mu;
}
// Hold claude_stale_mu() for every access to this reference.
std::function<bool(std::int64_t)>& claude_stale_cell() {
  static std::function<bool(std::int64_t)> cell;
  return cell;
}
// Returns a copy so that the callback runs without the lock; a callback that called
// set_claude_stale_mark would otherwise lock the same mutex twice.
std::function<bool(std::int64_t)> claude_stale_mark() {
  std::lock_guard lock(claude_stale_mu());
  return claude_stale_cell();
}

// A reading at least 120001 ms old whose last attempt (if any) lies over 120 s back.
bool stale(const SourceSlot& slot, std::int64_t now, MonoTime mono) {
  // A slot without a reading counts as read at time 0, far past the limit, so only a recent
  // attempt holds it back.
  const std::int64_t read_at = slot.reading ? slot.read_at : 0;
  // Attempts are timed on the monotonic clock, so setting the wall clock does not shift them. An
  // attempt exactly 120 s old is still too recent.
  const bool attempt_old = !slot.last_attempt || mono - *slot.last_attempt > kStaleAttempt;
  return now - read_at >= kStaleReadingMs && attempt_old;
}

}  // namespace

TaskSleep runtime_sleep() {
  return [](std::chrono::milliseconds d) { return sleep_for(d); };
}

ThreadSleep thread_sleep() {
  return [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
}

// Sleeps on the calling thread before tries 2 to 4, up to 3.5 s in all, and returns the last try's
// error when all four fail.
ShellResult create_panel_window(const AppHandle& app, const ThreadSleep& sleep) {
  static constexpr std::chrono::milliseconds kWaits[] = {
      std::chrono::milliseconds(0), std::chrono::milliseconds(500), std::chrono::milliseconds(1000),
      std::chrono::milliseconds(2000)};
  std::string last_error;
  for (int attempt = 1; attempt <= 4; ++attempt) {
    if (kWaits[attempt - 1].count() > 0) sleep(kWaits[attempt - 1]);
    // Tested before each try, because another caller may have made the window during the wait.
    if (app.window(kPanelLabel)) return {};
    auto made = app.windows().create(
        floating_page_window(std::string(kPanelLabel), "index.html", "Limits", {panel_w(), 400}));
    if (made) {
      // The window's handler holds the core weakly, so it does not keep the app alive; events
      // after the core has gone are ignored.
      std::weak_ptr<AppCore> weak = app.core();
      (*made)->on_event([weak](const WindowEvent& event) {
        if (auto core = weak.lock()) on_popover_window_event(AppHandle(core), event);
      });
      if (attempt > 1) append_poll_log(fmt::format("panel made on try {}", attempt));
      return {};
    }
    last_error = made.error();
    append_poll_log(fmt::format("panel try {} failed: {}", attempt, clean_error_text(last_error)));
  }
  record_source_error("webview-create", last_error, "");
  return std::unexpected(last_error);
}

void on_status_item_click(const AppHandle& app, const StatusClick& click) {
  const PhysicalRect anchor{click.position, {0, 0}};
  if (WindowPtr panel = app.window(kPanelLabel)) {
    if (visible(*panel)) {
      (void)panel->hide();
      return;
    }
    // A click on the status item can take the focus from an open panel and so hide it first;
    // without this guard the same click would show it again. After a hide at 1000 ms, a click at
    // 1300 is dropped and one at 1400 goes through.
    if (now_millis() - last_panel_hide_ms.load() < kHideGuardMs) return;
    position_popover(app, anchor);
    return;
  }
  // exchange returns the earlier value, so of several clicks during the creation tries only the
  // first starts a thread.
  if (panel_creating.exchange(true)) return;
  try {
    // The tries sleep, so they run off the caller's thread. The thread is detached and therefore
    // captures copies; the placement goes back to the main thread.
    std::thread([app, anchor] {
      if (create_panel_window(app)) {
        (void)app.post_main([app, anchor] { position_popover(app, anchor); });
      }
      panel_creating = false;
    }).detach();
  } catch (const std::system_error&) {
    // When no thread can be started, the flag has to be cleared here, or every later click would
    // return above without making a window.
    panel_creating = false;
  }
}

void position_popover(const AppHandle& app, std::optional<PhysicalRect> anchor) {
  WindowPtr panel = app.window(kPanelLabel);
  if (!panel) return;
  ignore_own_moves();
  // Drops an anchor left from the strip, which resize_popover would otherwise still use for its
  // plan.
  set_popover_anchor(std::nullopt);
  const std::vector<Monitor> monitors = monitors_of(app);
  // A saved place wins over any anchor the caller passed.
  if (auto saved = saved_panel_origin(app.paths().app_data_dir(), monitors)) {
    (void)panel->set_position(*saved);
  } else {
    if (!anchor) {
      if (StatusItemPtr item = app.status_item("main")) anchor = item->rect();
    }
    // The tray gives (0, 0) when it knows no click point: the pointer stands for it.
    if (anchor && anchor->position == PhysicalPosition{} && anchor->size == PhysicalSize{}) {
      if (auto cursor = app.windows().cursor_position()) anchor->position = *cursor;
    }
    // With neither a saved place nor an anchor, the panel is shown where it already is.
    if (anchor) {
      const double s = scale_of(*panel);
      auto outer = panel->outer_size();
      // The height is in points; 400, the height the window is created with, stands in when the
      // size cannot be read.
      const double h = outer ? outer->height / s : 400;
      (void)panel->set_position(place_under_status_item(
          *anchor, monitors, panel_w(), h,
          outer ? std::optional<std::uint32_t>(outer->width) : std::nullopt));
    }
  }
  show_and_focus(app, true);
  if (auto mark = claude_stale_mark(); mark && mark(now_millis())) request_refresh(app);
  // Runs whatever the Claude mark answered, because it also sets the read_now marks of the other
  // sources.
  if (mark_stale_sources_on_open()) request_refresh(app);
}

void set_claude_stale_mark(std::function<bool(std::int64_t)> mark) {
  std::lock_guard lock(claude_stale_mu());
  claude_stale_cell() = std::move(mark);
}

bool mark_stale_sources_on_open() {
  const std::int64_t now = now_millis();
  const MonoTime mono = mono_now();
  bool marked = false;
  {
    SlotLock grok = lock_source_slot(kGrok);
    // Unlike the sources in the loop below, this one is marked even when it has no reading yet.
    if (stale(*grok, now, mono)) marked = grok->read_now = true;
  }
  // Needs the source numbers from kOpenrouter to kAnthropic to be consecutive. Each slot is locked
  // only for its own turn.
  for (std::size_t i = kOpenrouter; i <= kAnthropic; ++i) {
    SlotLock slot = lock_source_slot(i);
    if (slot->reading && !slot->signin_needed && stale(*slot, now, mono)) {
      marked = slot->read_now = true;
    }
  }
  return marked;
}

void on_popover_window_event(const AppHandle& app, const WindowEvent& event, const TaskSleep& sleep) {
  if (const auto* moved = std::get_if<WindowMoved>(&event)) {
    if (!panel_pinned.load() || now_millis() < move_save_not_before.load()) return;
    WindowPtr panel = app.window(kPanelLabel);
    // The file holds points, with bar_top added to the window's y. At scale 2 and bar_top 10, a
    // move to pixels (200, 100) is saved as lx 100, ly 60.
    const double f = panel ? scale_of(*panel) : 1.0;
    (void)write_place_file(app.paths().app_data_dir(), kPanelPositionFile,
                           place_json(moved->position.x / f, moved->position.y / f + bar_top.load()));
    last_panel_move_ms = now_millis();
    // Every saved move starts a task with a new number, so the tasks of earlier moves can see that
    // they are outdated and stop.
    const std::uint64_t generation = ++panel_drag_generation;
    spawn("panel-settle", settle_panel_after_drag(app, generation, sleep));
  } else if (const auto* focus = std::get_if<WindowFocus>(&event)) {
    if (focus->focused || panel_pinned.load()) return;
    WindowPtr panel = app.window(kPanelLabel);
    // A focus loss that arrives when the panel is already hidden must not renew the hide time,
    // which would make the click guard last longer.
    if (panel && visible(*panel)) {
      (void)panel->hide();
      last_panel_hide_ms = now_millis();
    }
  }
}

// The parameters are taken by value because the coroutine goes on after its caller has returned.
Task<void> settle_panel_after_drag(AppHandle app, std::uint64_t generation, TaskSleep sleep) {
  const std::int64_t start = now_millis();
  for (;;) {
    co_await sleep(std::chrono::milliseconds(100));
    const std::int64_t now = now_millis();
    // Asked about every 100 ms with the time since the last move, the time since the start and the
    // button state; any answer other than stop or settle waits another turn.
    const SettleStep step = settle_step(panel_drag_generation.load(), generation,
                                        now - last_panel_move_ms.load(), now - start,
                                        app.windows().primary_button_pressed());
    if (step == SettleStep::stop) co_return;
    if (step == SettleStep::settle) break;
  }
  WindowPtr panel = app.window(kPanelLabel);
  if (!panel) co_return;
  auto g = panel_display_geometry(panel_queries(app, *panel), panel_width.load(), bar_top.load());
  if (!g) co_return;
  auto inner = panel->inner_size();
  if (!inner || !g->found) co_return;
  const double s = scale_of(*panel);
  auto target = settle_target(*g, inner->width / s, inner->height / s);
  if (!target) co_return;
  // Has to precede set_position, or the resulting move event would save the place again and start
  // another settle task.
  ignore_own_moves();
  (void)panel->set_position(*target);
  // The target is the window's origin, so bt is added for the file; saved_panel_origin takes it
  // off again.
  const double bt = bar_top.load();
  (void)write_place_file(app.paths().app_data_dir(), kPanelPositionFile,
                         settled_place_json(bt, target->x, target->y + bt));
  append_poll_log(fmt::format("panel drag settled: moved onto its display at {},{}",
                              round_points(target->x), round_points(target->y)));
}

void show_panel_from_strip(const AppHandle& app, bool toggle) {
  WindowPtr strip = app.window(kStripLabel);
  WindowPtr panel = app.window(kPanelLabel);
  if (!strip || !panel) return;
  if (toggle) {
    if (visible(*panel)) {
      (void)panel->hide();
      return;
    }
    // Clicking the strip can hide the panel through its focus loss, so the same 400 ms guard keeps
    // that click from reopening it.
    if (now_millis() - last_panel_hide_ms.load() < kHideGuardMs) return;
  }
  ignore_own_moves();
  if (auto saved = saved_panel_origin(app.paths().app_data_dir(), monitors_of(app))) {
    set_popover_anchor(std::nullopt);
    (void)panel->set_position(*saved);
  } else {
    auto origin = strip->outer_position();
    auto strip_size = strip->outer_size();
    auto panel_size = panel->outer_size();
    // If one of the three queries fails, the stored anchor stays as it was and the panel is shown
    // without being moved.
    if (origin && strip_size && panel_size) {
      // Each window is converted with its own scale, since the two may stand on displays with
      // different scales.
      const double ss = scale_of(*strip), ps = scale_of(*panel);
      StripAnchor anchor{round_points(origin->x / ss), round_points(origin->y / ss),
                         round_points(strip_size->height / ss), std::nullopt};
      if (auto cur = strip->current_monitor(); cur && *cur) {
        const DisplayPoints d = display_points(**cur);
        anchor.screen = ScreenFrame{round_points(d.visible.x), round_points(d.visible.y),
                                    round_points(d.visible.width), round_points(d.visible.height)};
      }
      // Kept for resize_popover, which plans with it as long as no place is saved.
      set_popover_anchor(anchor);
      const std::int32_t w = round_points(panel_size->width / ps);
      const std::int32_t h = round_points(panel_size->height / ps);
      const PanelPlacement p = place_panel_at_anchor(anchor, w, h);
      // The placement works with the outer height but the change is applied to the inner one:
      // outer 500 placed as 420 with an inner height of 480 gives 480 - 80 = 400.
      if (p.height != h) {
        auto inner = panel->inner_size();
        const PhysicalSize in = inner ? *inner : *panel_size;
        (void)panel->set_size(LogicalSize{static_cast<double>(round_points(in.width / ps)),
                                          static_cast<double>(p.height - h + round_points(in.height / ps))});
      }
      (void)panel->set_position(LogicalPosition{static_cast<double>(p.x), static_cast<double>(p.y)});
    }
  }
  show_and_focus(app, false);
}

void set_pinned(const AppHandle& app, bool on) {
  panel_pinned = on;
  if (on) {
    // Ends the pause for own moves, so a drag right after pinning is saved.
    move_save_not_before = 0;
    set_popover_anchor(std::nullopt);
    return;
  }
  // Unpinning deletes the saved place, so the next opening goes by the anchor. An empty folder
  // would turn the path into one relative to the working folder.
  if (auto dir = app.paths().app_data_dir(); !dir.empty()) {
    std::error_code ec;
    std::filesystem::remove(dir / kPanelPositionFile, ec);
  }
}

void close_panel(const AppHandle& app) {
  if (WindowPtr panel = app.window(kPanelLabel)) (void)panel->hide();
}

void set_on_top(const AppHandle& app, bool on) {
  // Stored before the windows are touched, because with_strip_window and floating_page_window read
  // the setting itself.
  on_top_setting = on;
  if (WindowPtr panel = app.window(kPanelLabel)) (void)panel->set_always_on_top(on);
  (void)app.post_main([app, on] { apply_strip_on_top(app, on); });
  if (!on) {
    if (WindowPtr panel = app.window(kPanelLabel); panel && visible(*panel)) (void)panel->set_focus();
  }
}

void apply_strip_on_top(const AppHandle& app, bool on) {
  if (PanelPtr strip_panel = app.panels().find(kStripLabel)) {
    (void)strip_panel->set_floating(on);
    WindowPtr strip = app.window(kStripLabel);
    if (!on && strip && visible(*strip)) (void)strip_panel->order_front_regardless();
    return;
  }
  WindowPtr strip = app.window(kStripLabel);
  if (!strip) return;
  (void)strip->set_always_on_top(on);
  // This call does nothing while on_top_setting is still true, so the setting must already be off,
  // as set_on_top ensures.
  if (!on) with_strip_window(app);
}

void with_strip_window(const AppHandle& app) {
  if (on_top_setting.load(std::memory_order_relaxed)) return;
  WindowPtr strip = app.window(kStripLabel);
  if (!strip || !visible(*strip)) return;
  (void)app.post_main([app] {
    // A strip that is no panel is raised by switching always-on-top on and then off; the order
    // matters, since it has to end switched off.
    if (PanelPtr panel = app.panels().find(kStripLabel)) {
      (void)panel->order_front_regardless();
    } else if (WindowPtr window = app.window(kStripLabel)) {
      (void)window->set_always_on_top(true);
      (void)window->set_always_on_top(false);
    }
  });
}

void resize_popover(const AppHandle& app, double height, std::optional<double> bar_top_pt) {
  WindowPtr panel = app.window(kPanelLabel);
  if (!panel) return;
  ResizeInput in;
  in.height = height;
  // Taken before the new value is stored, because the plan needs both the old and the new one.
  in.bar_top_old = bar_top.load();
  if (bar_top_pt && std::isfinite(*bar_top_pt)) {
    bar_top = std::max(*bar_top_pt, 0.0);
    // From now on the page's value counts, and saved_panel_origin no longer loads bt from the
    // file.
    bar_top_known = true;
  }
  in.bar_top_new = bar_top.load();
  in.panel_w = panel_width.load();
  in.g = panel_display_geometry(panel_queries(app, *panel), in.panel_w, in.bar_top_new);
  const std::filesystem::path dir = app.paths().app_data_dir();
  const std::vector<Monitor> monitors = monitors_of(app);
  in.saved = read_panel_position(dir, monitors).has_value();
  if (in.saved) {
    in.pinned = saved_panel_origin(dir, monitors);
  } else {
    in.anchor = popover_anchor();
  }
  const ResizePlan plan = plan_resize_popover(in);
  if (plan.write_bar_top) update_panel_bar_top(dir, bar_top.load());
  (void)panel->set_size(plan.size);
  if (plan.move) {
    ignore_own_moves();
    (void)panel->set_position(*plan.move);
  }
}

double panel_width_set(const AppHandle& app, double width) {
  // Stays empty without a window, a position or a monitor; the width is then worked out without
  // knowing the room on the display.
  std::optional<WidthRoom> room;
  if (WindowPtr panel = app.window(kPanelLabel)) {
    auto origin = panel->outer_position();
    auto cur = panel->current_monitor();
    if (origin && cur && *cur) room = WidthRoom{static_cast<double>(origin->x), scale_of(*panel), **cur};
  }
  const double w = panel_width_for(width, panel_w(), room);
  // A width that is not finite still gets an answer but leaves the stored width alone.
  if (std::isfinite(width)) panel_width = w;
  return w;
}

}  // namespace bv
