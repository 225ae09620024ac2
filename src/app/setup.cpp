// The setup step, in its fixed order, and the run-event handler.
#include "app/setup.hpp"

#include <exception>
#include <memory>
#include <string>
#include <system_error>

#include "app/heartbeat.hpp"
#include "app/login_migration.hpp"
#include "core/error_report.hpp"
#include "core/files.hpp"
#include "core/process.hpp"
#include "core/report_sender.hpp"
#include "core/settings.hpp"
#include "core/version.hpp"
#include "providers/claude_child.hpp"
#include "windows/place_files.hpp"
#include "windows/tray_icon.hpp"
#include "windows/window_values.hpp"

namespace bv {
namespace {

// Starts from a copy of the current context and sets four fields, so whatever else it already
// holds is kept.
void fill_reporter_context(const std::filesystem::path& data_dir) {
  ReporterContext context = reporter_context();
  context.version = std::string(app_version());
  context.os = std::string(report_os_word());
  context.arch = std::string(report_arch_word());
  context.data_folder = data_dir;
  set_reporter_context(std::move(context));
}

void start_pending_report(const std::filesystem::path& data_dir) {
  try {
    // The folder is captured by value because the detached thread can outlive the caller's
    // reference. The name has 14 bytes, so it fits the 15 the kernel keeps.
    spawn_named_thread("errreport-init", [data_dir] { pending_error_report(data_dir); }).detach();
  } catch (const std::system_error&) {
    // A thread that cannot start is not retried; the report waits for the next run.
  }
}

// The status item holds its click handler for the life of the application, so the
// handler holds the application weakly.
ShellResult build_status_item(const AppHandle& app, const LaterSteps& steps) {
  StatusItemSpec desc;
  desc.id = std::string(kMainStatusItem);
  desc.icon.width = kGaugeImageSide;
  desc.icon.height = kGaugeImageSide;
  desc.icon.rgba = render_tray_icon(false, 0, std::nullopt, false, false, std::nullopt);
  desc.tooltip = std::string(kAppName);
  desc.title = std::string(kStatusItemTitle);
  if (steps.on_tray_icon_event) {
    std::weak_ptr<AppCore> weak = app.core();
    // Locking the weak pointer keeps the application alive while the handler runs; once the
    // application is gone, a click does nothing.
    desc.on_click = [weak, handler = steps.on_tray_icon_event](const StatusClick& click) {
      if (auto core = weak.lock()) handler(AppHandle(core), click);
    };
  }
  auto made = app.status_items().create(std::move(desc));
  if (!made) return std::unexpected(made.error());
  return {};
}

}  // namespace

// The context is filled before the report thread starts, so that thread finds these fields set.
// Empty hooks in `steps` are skipped.
ShellResult setup_app(const AppHandle& app, const LaterSteps& steps) {
  fill_reporter_context(app.paths().app_data_dir());
  start_pending_report(app.paths().app_data_dir());
  on_top_setting.store(read_setting_bool(app.paths().app_data_dir(), "onTop"),
                       std::memory_order_relaxed);
  if (steps.install_notification_delegate) steps.install_notification_delegate(app);
  if (steps.load_status_item_place) steps.load_status_item_place(app.paths().app_data_dir());
  // The result is dropped on purpose: setup goes on without a panel window, whereas a missing
  // status item ends it.
  if (steps.create_panel_window) (void)steps.create_panel_window(app);
  if (saved_place_pins_panel(app.paths().app_data_dir())) {
    panel_pinned.store(true, std::memory_order_relaxed);
  }
  // Returning here also skips the data folder, the login-item migration and both background tasks.
  if (auto built = build_status_item(app, steps); !built) return built;
  if (auto dir = app.paths().app_data_dir(); !dir.empty()) (void)ensure_dir(dir);
  migrate_login_item(app, app.paths().app_data_dir());
  if (steps.autostart_loop) spawn("autostart", steps.autostart_loop(app));
  // spawn returns at once, so setup ends without waiting for the heartbeat or the auto-start loop.
  spawn("heartbeat", start_heartbeat(app, steps.refresh_cycle));
  return {};
}

ShellResult setup_app(const AppHandle& app) { return setup_app(app, wired_later_steps()); }

void apply_dock_setting(const AppHandle& app) {
  (void)app.windows().set_taskbar_entries(read_setting_bool(app.paths().app_data_dir(), "dock"));
}

void kill_claude_child(std::uint32_t pid, const std::filesystem::path& kill_program) {
  // Zero means that no child is recorded. It must not reach the program, because `kill 0` signals
  // the caller's whole process group.
  if (pid == 0) return;
  Command kill(kill_program.string());
  kill.arg(std::to_string(pid)).stdin_mode(Stdio::null).stdout_mode(Stdio::null).stderr_mode(Stdio::null);
  // The wait is for the kill program itself, which reaps it; the signalled child may still be
  // running afterwards. A failed start is ignored.
  if (auto child = kill.spawn()) (void)child->wait_blocking();
}

void on_run_event(const AppHandle& app, RunEvent event, const LaterSteps& steps) {
  switch (event) {
    case RunEvent::exit:
      // The pid is read at exit time, so a child started long after setup is still found.
      kill_claude_child(claude_child_pid.load(std::memory_order_relaxed));
      break;
    case RunEvent::reopen:
      with_strip_window(app);
      if (steps.position_popover) steps.position_popover(app, std::nullopt);
      break;
  }
}

void on_run_event(const AppHandle& app, RunEvent event) {
  on_run_event(app, event, wired_later_steps());
}

}  // namespace bv
