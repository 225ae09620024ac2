// The in-memory shell that tests drive: it records every call and state change, lets a
// test set displays, the pointer, visibility, idle time and failures, and runs the
// main thread's work on a queue that the test drains.
//
//   MemoryShell shell;
//   auto app = shell.app();
//   shell.set_dispatcher(my_dispatcher);
//   auto answer = shell.call("popover", "ack", {{"at", 5}});
//   shell.drain_main();
//   shell.events();
#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "shell/app.hpp"
#include "shell/command.hpp"
#include "shell/permission_check.hpp"

namespace bv {

namespace memory_detail {
struct State;
}

struct MemoryShellOptions {
  // Root of the path service (data, state, cache, home below it); empty makes a
  // temporary folder that the shell removes when it goes.
  std::filesystem::path root;
};

// One event as the application sent it.
struct MemoryEvent {
  std::optional<std::string> target;  // none: every window
  std::string event;
  Json payload;
};

// A command call made by a test as if from a page.
struct PageCall {
  std::string window;
  std::uint64_t id = 0;
};

struct PageAnswer {
  bool ok = false;
  Json value;  // the answer, or the error text as a JSON string
  // The error text of a failed call; empty for a success.
  std::string error() const { return !ok && value.is_string() ? value.get<std::string>() : ""; }
};

// What a window looks like now.
struct MemoryWindowState {
  WindowSpec desc;
  bool visible = false;
  bool focused = false;
  PhysicalPosition position;  // outer top-left (the memory windows have no frame)
  PhysicalSize size;          // inner size
  bool always_on_top = false;
  bool ignore_cursor_events = false;
  bool maximized = false;
  int drags = 0;
  std::optional<bool> panel_floating;  // set once the window is a panel
  int fronted = 0;                     // order_front_regardless calls
};

struct MemoryStatusState {
  StatusIcon icon;
  std::string tooltip;
  std::string title;
  bool visible = true;
};

class MemoryShell {
 public:
  explicit MemoryShell(MemoryShellOptions options = {});
  ~MemoryShell();
  MemoryShell(const MemoryShell&) = delete;
  MemoryShell& operator=(const MemoryShell&) = delete;

  AppHandle app() const;
  const std::filesystem::path& root() const;

  // ---- main thread (the thread that made the shell) ----
  // Runs queued work, including work queued meanwhile, until none is left.
  std::size_t drain_main();
  std::size_t pending_main() const;
  // Drains until the condition holds, waiting for work that other threads post;
  // false when `limit` passes first.
  bool drain_until(const std::function<bool()>& done,
                   std::chrono::milliseconds limit = std::chrono::seconds(30));

  // ---- commands and events ----
  void set_dispatcher(CommandDispatcher dispatcher);
  // The default lets every command through.
  void set_permissions(std::shared_ptr<const PermissionCheck> permissions);
  // Posts a command as the page in `window` would; a window without a page gets a
  // bare one.
  PageCall invoke(std::string_view window, std::string_view command, Json args = Json::object(),
                  bool local = true);
  std::optional<PageAnswer> answer(const PageCall& call) const;
  // invoke, then drain until the answer comes (an unanswered call after `limit` gives
  // an error answer "no answer").
  PageAnswer call(std::string_view window, std::string_view command, Json args = Json::object(),
                  std::chrono::milliseconds limit = std::chrono::seconds(30));
  // A message as the page would post it, unparsed.
  void post_page_message(std::string_view window, std::string_view message, bool local = true);

  std::vector<MemoryEvent> events() const;
  std::vector<MemoryEvent> events_named(std::string_view event) const;
  void clear_events();
  // Events delivered to the page in this window (those it listened for).
  std::vector<std::pair<std::string, Json>> page_events(std::string_view window) const;

  // ---- windows and displays ----
  std::optional<MemoryWindowState> window_state(std::string_view label) const;
  // Tells the window's handlers about an event, as the desktop would.
  void send_window_event(std::string_view label, const WindowEvent& event);
  void set_visible(std::string_view label, bool visible);
  void set_monitors(std::vector<Monitor> monitors, std::size_t primary = 0);
  void set_cursor(PhysicalPosition position);
  void set_primary_button(bool pressed);
  std::optional<bool> taskbar_entries() const;

  // ---- status items, panels, notifications, login item, links, idle ----
  std::optional<MemoryStatusState> status_item(std::string_view id) const;
  void set_status_rect(std::string_view id, std::optional<PhysicalRect> rect);
  // Runs the item's click handler as a primary click at `position`.
  void click_status_item(std::string_view id, PhysicalPosition position);
  std::vector<Notification> notifications() const;
  void click_notification();
  bool login_item_enabled() const;
  void set_login_item_enabled(bool enabled);
  std::vector<std::string> opened_links() const;
  // Desktop entries started (their paths) and programs started ("program arg ...").
  std::vector<std::string> launched_apps() const;
  void set_idle_seconds(double seconds);

  // ---- failures ----
  // Makes an operation fail with `error` until cleared. Names: "window.<op>" for every
  // window or "<label>.<op>" for one (op: create, show, hide, is_visible, set_focus,
  // outer_position, inner_position, outer_size, inner_size, scale_factor,
  // current_monitor, set_position, set_size, set_always_on_top,
  // set_ignore_cursor_events, start_dragging, toggle_maximize); "monitors",
  // "primary_monitor", "cursor_position"; "status.<op>" (create, set_icon,
  // set_tooltip, set_title, set_visible); "panel.<op>" (make, set_floating,
  // is_floating, order_front); "notify"; "login.<op>" (is_enabled, enable, disable);
  // "link.open"; "link.launch" (both kinds of start); "taskbar_entries".
  void fail(std::string operation, std::string error);
  void clear_failure(std::string_view operation);

  // ---- run events, exit and restart (logged as "restart") ----
  void set_run_handler(std::function<void(AppHandle, RunEvent)> handler);
  void send_run_event(RunEvent event);
  std::optional<int> exit_code() const;

  // Every call and state change in order, e.g. "popover.show", "status.main.set_title …".
  std::vector<std::string> log() const;
  void clear_log();

 private:
  std::shared_ptr<memory_detail::State> state_;
  std::shared_ptr<AppCore> core_;
  std::filesystem::path root_;
  bool owns_root_ = false;
};

// A permission check that lets everything through.
std::shared_ptr<const PermissionCheck> allow_all_permissions();

}  // namespace bv
