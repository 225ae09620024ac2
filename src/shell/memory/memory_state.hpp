// Shared state of the in-memory shell's services: one lock, the records tests read,
// and the main-thread queue.
#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/app.hpp"
#include "shell/memory/memory_shell.hpp"
#include "shell/web_page.hpp"

namespace bv::memory_detail {

class MemoryWindow;
class MemoryStatusItem;

struct PageRecord {
  std::vector<std::pair<std::string, Json>> events;
  std::map<std::uint64_t, PageAnswer> answers;
};

struct State {
  mutable std::mutex mu;
  std::condition_variable posted;
  std::thread::id main_id = std::this_thread::get_id();
  std::deque<std::function<void()>> queue;

  std::vector<std::string> log;
  std::map<std::string, std::string, std::less<>> failures;
  std::vector<MemoryEvent> events;
  std::map<std::string, PageRecord, std::less<>> pages;

  std::vector<std::shared_ptr<MemoryWindow>> windows;
  std::vector<Monitor> monitors;
  std::size_t primary = 0;
  PhysicalPosition cursor;
  bool primary_button = false;
  std::optional<bool> taskbar_entries;

  std::map<std::string, std::shared_ptr<MemoryStatusItem>, std::less<>> status_items;
  std::vector<Notification> notifications;
  std::function<void()> notification_action;
  bool login_enabled = false;
  std::vector<std::string> links;
  std::vector<std::string> launched;  // entry paths, or program and arguments
  double idle_seconds = 0;
  std::optional<int> exit_code;
  std::function<void(AppHandle, RunEvent)> run_handler;

  std::weak_ptr<AppCore> core;

  // Under `mu`: the error set for the operation, trying the specific name first.
  std::optional<std::string> failure(std::string_view specific, std::string_view general = {}) const;
  void record(std::string entry) { log.push_back(std::move(entry)); }
  void post(std::function<void()> work);
};

// Everything a MemoryShell hands to its AppCore.
ShellServices make_services(const std::shared_ptr<State>& state, std::filesystem::path root);

// The page of a window: records what the bridge delivers.
class MemoryPage final : public WebPage {
 public:
  MemoryPage(std::shared_ptr<State> state, std::string label)
      : state_(std::move(state)), label_(std::move(label)) {}
  void deliver_event(std::string_view event, std::string_view payload_json) override;
  void deliver_answer(std::uint64_t call_id, bool ok, std::string_view value_json) override;

 private:
  std::shared_ptr<State> state_;
  std::string label_;
};

// Test-side hooks into the services.
void window_event(State& state, std::string_view label, const WindowEvent& event);
void window_visible(State& state, std::string_view label, bool visible);
std::optional<MemoryWindowState> window_snapshot(const State& state, std::string_view label);
std::optional<MemoryStatusState> status_snapshot(const State& state, std::string_view id);
void status_rect(State& state, std::string_view id, std::optional<PhysicalRect> rect);
std::function<void(const StatusClick&)> status_click_handler(State& state, std::string_view id);

}  // namespace bv::memory_detail
