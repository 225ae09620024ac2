// The strip window over the shell. Its first show is deferred past its conversion into
// a panel, and a switch-off that comes first wins.
#include "windows/strip_window.hpp"

#include <mutex>
#include <system_error>
#include <thread>

#include "core/poll_log.hpp"
#include "windows/page_window.hpp"
#include "windows/place_files.hpp"
#include "windows/window_values.hpp"

namespace bv {
namespace {

double scale_or_one(const Window& w) {
  auto s = w.scale_factor();
  return s && *s > 0 ? *s : 1.0;
}

WindowSpec strip_window() {
  return floating_page_window(std::string(kStripLabel), "strip.html", "Zadevo vevuz",
                              {kStripWidth, kStripMinHeight});
}

// A failed conversion is only logged. The plain window remains, and deferred_show then finds no
// panel and shows that window instead.
void make_meter_panel(const AppHandle& app) {
  WindowPtr strip = app.window(kStripLabel);
  if (!strip || !app.panels().make_panel(strip, on_top_setting.load(std::memory_order_relaxed))) {
    append_poll_log("meter: could not make the meter a panel");
  }
}

void place_new_strip(const AppHandle& app, Window& strip) {
  auto monitors = app.windows().monitors();
  const std::vector<Monitor> list = monitors ? *monitors : std::vector<Monitor>{};
  if (auto saved = read_strip_place(app.paths().app_data_dir(), list)) {
    (void)strip.set_position(*saved);
    return;
  }
  // Two layers are checked: the query itself may fail, or succeed without a primary display. In
  // both cases the strip keeps the position it was created with.
  auto primary = app.windows().primary_monitor();
  if (!primary) return;
  if (auto place = strip_default_place(*primary)) (void)strip.set_position(*place);
}

// Queued twice over, so that it runs after the panel conversion queued before it.
void deferred_show(const AppHandle& app) {
  (void)app.post_main([app] {
    (void)app.post_main([app] {
      // The flag is read when the task runs, not when it was queued, so a strip_set(false) made in
      // between keeps the new strip hidden.
      if (!strip_wanted.load()) return;
      if (PanelPtr panel = app.panels().find(kStripLabel)) {
        (void)panel->order_front_regardless();
      } else if (WindowPtr strip = app.window(kStripLabel)) {
        (void)strip->show();
      }
    });
  });
}

// The place is saved in points, using the strip's scale at that moment: 300 pixels at scale 2 are
// written as 150.0. A scale change alters the strip's pixel size, so its room is measured again.
void on_strip_event(const AppHandle& app, const WindowEvent& event) {
  if (const auto* moved = std::get_if<WindowMoved>(&event)) {
    WindowPtr strip = app.window(kStripLabel);
    const double s = strip ? scale_or_one(*strip) : 1.0;
    (void)write_place_file(app.paths().app_data_dir(), kStripPositionFile,
                           place_json(moved->position.x / s, moved->position.y / s));
  } else if (std::holds_alternative<WindowScaleChanged>(event)) {
    remeasure_strip_room(app);
  }
}

}  // namespace

ShellResult strip_set(const AppHandle& app, bool on) {
  // The lock covers both the lookup and the creation, so two concurrent calls cannot both find no
  // window and create two strips.
  std::lock_guard lock(strip_set_lock);
  strip_wanted = on;
  if (WindowPtr strip = app.window(kStripLabel)) {
    ShellResult done;
    if (on) {
      done = strip->show();
      // The page is told even when show fails; the error still reaches the caller through done.
      // When switching off, the page is told before the window hides.
      emit_strip_shown(app, true);
    } else {
      emit_strip_shown(app, false);
      done = strip->hide();
    }
    return done;
  }
  // Switching off a strip that was never made succeeds without creating one.
  if (!on) return {};
  auto made = app.windows().create(strip_window());
  if (!made) return std::unexpected(made.error());
  WindowPtr strip = *made;
  (void)app.post_main([app] { make_meter_panel(app); });
  place_new_strip(app, *strip);
  deferred_show(app);
  // The handler holds the core weakly, so it does not keep it alive; events that arrive after the
  // core is gone are dropped.
  std::weak_ptr<AppCore> weak = app.core();
  strip->on_event([weak](const WindowEvent& event) {
    if (auto core = weak.lock()) on_strip_event(AppHandle(core), event);
  });
  return {};
}

void emit_strip_shown(const AppHandle& app, bool shown) { app.emit_to(kStripLabel, "strip-shown", shown); }

void emit_strip_room(const AppHandle& app, std::optional<PixelSizeF> size,
                     std::optional<PhysicalPosition> position) {
  WindowPtr strip = app.window(kStripLabel);
  if (!strip) return;
  auto pos = strip->outer_position();
  auto outer = strip->outer_size();
  auto monitors = app.windows().monitors();
  // A plan needs all three values, so one failed query skips this measurement. An unreadable
  // current display is tolerated, as the plan then falls back to the first monitor in the list.
  if (!pos || !outer || !monitors) return;
  auto cur = strip->current_monitor();
  const StripRoomPlan plan =
      plan_strip_room(*pos, *outer, size, position, *monitors, cur ? *cur : std::nullopt);
  if (plan.room) app.emit("strip-room", *plan.room);
  if (plan.move) (void)strip->set_position(*plan.move);
}

void remeasure_strip_room(const AppHandle& app, const ThreadSleep& sleep) {
  try {
    std::thread([app, sleep] {
      // The waits add up, so the strip is measured about 0.2, 1.5, 4, 8 and 13 seconds after the
      // call. Sleeping happens on its own thread and the measuring is posted to the main one; a
      // refused post ends the series.
      for (int ms : {200, 1300, 2500, 4000, 5000}) {
        sleep(std::chrono::milliseconds(ms));
        if (!app.post_main([app] { emit_strip_room(app); })) return;
      }
    }).detach();
  } catch (const std::system_error&) {
    // Not measured again; the next resize measures.
  }
}

// The strip is moved first and resized second, then its room is checked with the values just
// requested and once more 300 ms later with queried ones.
void strip_resize(const AppHandle& app, double width, std::optional<double> height,
                  std::optional<double> shift, const ThreadSleep& sleep) {
  WindowPtr strip = app.window(kStripLabel);
  if (!strip) return;
  const double h = strip_height_for(height);
  const double s = scale_or_one(*strip);
  // This stays empty unless a new top was worked out, and emit_strip_room then uses the queried
  // position.
  std::optional<PhysicalPosition> moved;
  if (shift) {
    if (auto pos = strip->outer_position()) {
      if (auto top = strip_shifted_top(pos->y, shift, s)) {
        moved = PhysicalPosition{pos->x, *top};
        (void)strip->set_position(*moved);
      }
    }
  }
  (void)strip->set_size(LogicalSize{width, h});
  // The size is passed in pixels, fractions included: 220 by 36 points at scale 1.5 is 330 by 54.
  emit_strip_room(app, PixelSizeF{width * s, h * s}, moved);
  try {
    std::thread([app, sleep] {
      sleep(std::chrono::milliseconds(300));
      (void)app.post_main([app] { emit_strip_room(app); });
    }).detach();
  } catch (const std::system_error&) {
    // The next resize measures again.
  }
}

}  // namespace bv
