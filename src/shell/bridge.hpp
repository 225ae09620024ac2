// The command bridge between the pages and the application: takes a page's command
// message, checks the caller's permission, runs the shell's own "plugin:" commands or
// hands the request to the dispatcher, and carries answers and events to the pages.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "shell/command.hpp"
#include "shell/main_thread.hpp"
#include "shell/permission_check.hpp"
#include "shell/web_page.hpp"

namespace bv {

// One event as the application sent it; target none means every window.
struct EmittedEvent {
  std::optional<std::string> target;
  std::string event;
  std::string payload_json;
};

class Bridge : public std::enable_shared_from_this<Bridge> {
 public:
  explicit Bridge(std::shared_ptr<MainThread> main);

  // Without a permission check every command is refused.
  void set_permissions(std::shared_ptr<const PermissionCheck> permissions);
  void set_dispatcher(CommandDispatcher dispatcher);
  // Sees every event the application sends, before delivery.
  void set_observer(std::function<void(const EmittedEvent&)> observer);

  // Main thread: a window's page appears, starts over (a new document), or goes.
  void attach(std::string label, std::shared_ptr<WebPage> page);
  void reset(std::string_view label);
  void detach(std::string_view label);

  // Main thread: one message that a page posted, {"id", "cmd", "args"} as JSON text.
  void receive(const AppHandle& app, std::string_view label, bool local,
               std::string_view message);

  // Any thread: sends an event to the listening pages (all, or the target's).
  // False when the name is not a valid event name or the payload not JSON.
  bool emit(std::optional<std::string> target, std::string event, std::string payload_json);

  // Whether the page in this window listens for the event.
  bool listening(std::string_view label, std::string_view event) const;

 private:
  struct PageEntry {
    std::shared_ptr<WebPage> page;
    std::uint64_t generation = 0;
    std::map<std::uint64_t, std::string> listeners;  // listener id -> event
  };
  struct PluginCall;
  using PluginHandler = ShellValue<Json> (*)(Bridge&, PluginCall&);
  struct PluginCommand {
    std::string_view name;
    PluginHandler handler;
  };
  static const PluginCommand kPluginCommands[];

  static ShellValue<Json> listen(Bridge&, PluginCall&);
  static ShellValue<Json> unlisten(Bridge&, PluginCall&);
  static ShellValue<Json> emit_all(Bridge&, PluginCall&);
  static ShellValue<Json> emit_to(Bridge&, PluginCall&);
  static ShellValue<Json> start_dragging(Bridge&, PluginCall&);
  static ShellValue<Json> toggle_maximize(Bridge&, PluginCall&);
  static ShellValue<Json> hide_window(Bridge&, PluginCall&);
  static ShellValue<Json> close_resource(Bridge&, PluginCall&);
  static ShellValue<Json> permission_granted(Bridge&, PluginCall&);
  static ShellValue<Json> request_permission(Bridge&, PluginCall&);
  static ShellValue<Json> notify(Bridge&, PluginCall&);
  static ShellValue<Json> open_url(Bridge&, PluginCall&);

  std::shared_ptr<detail::AnswerSlot> make_slot(std::string command, std::string label,
                                                std::uint64_t call_id);
  void deliver_answer(const std::string& label, std::uint64_t generation, std::uint64_t call_id,
                      bool ok, const std::string& json);
  void deliver_event(const EmittedEvent& event);

  std::shared_ptr<MainThread> main_;
  mutable std::mutex mu_;
  std::shared_ptr<const PermissionCheck> permissions_;
  CommandDispatcher dispatcher_;
  std::function<void(const EmittedEvent&)> observer_;
  std::map<std::string, PageEntry, std::less<>> pages_;
  std::uint64_t next_listener_ = 1;
  std::uint64_t next_generation_ = 1;
};

// Event names are letters, digits and "-", "/", ":", "_"; never empty.
bool valid_event_name(std::string_view name);

}  // namespace bv
