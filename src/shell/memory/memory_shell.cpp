// The in-memory shell: its main-thread queue, the page side of test calls, and the
// accessors tests read the recorded state through.
#include "shell/memory/memory_shell.hpp"

#include <cstdlib>

#include "shell/bridge.hpp"
#include "shell/memory/memory_state.hpp"

namespace bv {
namespace {

// Runs the application against recorded state instead of a real desktop, so a test can act as the
// page, the user and the main loop. The constructor builds one shared state and an AppCore on top
// of it, then hooks the core's bridge so that emitted events land in that state. Calls enter
// through the bridge as page messages, work waits in the state's queue until a drain runs it, and
// answers are looked up afterwards by window and call id. The accessors below take the state's
// mutex and return copies, while callbacks run after the mutex is released.
class AllowAll final : public PermissionCheck {
 public:
  bool allows(std::string_view, const CommandCaller&) const override { return true; }
  ShellResult check_open_url(std::string_view) const override { return {}; }
};

// mkdtemp overwrites the XXXXXX in place, hence the mutable string. On failure the path is empty,
// which the constructor reads as "nothing to own".
std::filesystem::path make_temp_root() {
  std::string pattern = (std::filesystem::temp_directory_path() / "bv-shell-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return {};
  return pattern;
}

}  // namespace

std::shared_ptr<const PermissionCheck> allow_all_permissions() {
  static const auto check = std::make_shared<AllowAll>();
  return check;
}

MemoryShell::MemoryShell(MemoryShellOptions options)
    : state_(std::make_shared<memory_detail::State>()), root_(std::move(options.root)) {
  if (root_.empty()) {
    root_ = make_temp_root();
    // Only a folder made here is marked for removal; a root passed in by the caller survives the
    // shell.
    owns_root_ = !root_.empty();
  }
  // One 1920x1080 display at the origin. Its second rectangle starts 32 down and is 1048 high, so
  // both end at 1080 and a 32-pixel strip stays free at the top.
  state_->monitors = {Monitor{"memory-0", {{0, 0}, {1920, 1080}}, {{0, 32}, {1920, 1048}}, 1.0}};
  core_ = std::make_shared<AppCore>(memory_detail::make_services(state_, root_));
  // Can only be set now, since the services are built from the state before the core exists. The
  // state holds it weakly, so it does not keep the core alive.
  state_->core = core_;
  core_->bridge().set_permissions(allow_all_permissions());
  // The weak pointer keeps the bridge's observer from prolonging the state's life. The observer
  // locks the state's mutex, so code must not emit an event while holding it.
  core_->bridge().set_observer([weak = std::weak_ptr(state_)](const EmittedEvent& e) {
    auto state = weak.lock();
    if (!state) return;
    std::lock_guard lock(state->mu);
    // A payload that does not parse is still recorded, with a default Json in its place.
    state->events.push_back({e.target, e.event, parse_json(e.payload_json).value_or(Json())});
  });
}

MemoryShell::~MemoryShell() {
  // Windows and items hold the state; let them go so nothing keeps it alive.
  std::deque<std::function<void()>> queue;
  {
    std::lock_guard lock(state_->mu);
    state_->windows.clear();
    state_->status_items.clear();
    state_->notification_action = nullptr;
    state_->run_handler = nullptr;
    // Swapped out rather than cleared here, so that whatever the queued closures own is destroyed
    // after the lock is released.
    queue.swap(state_->queue);
  }
  queue.clear();
  core_->bridge().set_dispatcher(nullptr);
  core_->bridge().set_observer(nullptr);
  if (owns_root_) {
    // The error_code overload reports a failed removal instead of throwing, which would end the
    // program inside a destructor.
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
}

AppHandle MemoryShell::app() const { return AppHandle(core_); }
const std::filesystem::path& MemoryShell::root() const { return root_; }

// Takes one item at a time and runs it unlocked, so work may post more or read the shell. With two
// items queued, the first of which posts a third, the result is 3. Work that always posts itself
// again would keep this from returning.
std::size_t MemoryShell::drain_main() {
  std::size_t ran = 0;
  for (;;) {
    std::function<void()> work;
    {
      std::lock_guard lock(state_->mu);
      if (state_->queue.empty()) return ran;
      work = std::move(state_->queue.front());
      state_->queue.pop_front();
    }
    work();
    ++ran;
  }
}

std::size_t MemoryShell::pending_main() const {
  std::lock_guard lock(state_->mu);
  return state_->queue.size();
}

bool MemoryShell::drain_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  // Fixed once, so repeated wake-ups do not extend the limit. It is only tested while the queue is
  // empty; running work is not interrupted.
  auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    drain_main();
    if (done()) return true;
    std::unique_lock lock(state_->mu);
    // Checked under the same lock that the wait gives up, so work queued since the drain is run at
    // once rather than slept on.
    if (!state_->queue.empty()) continue;
    // A wake-up without new work just goes round the loop again. On a timeout, one last drain
    // picks up late work before the condition decides the result.
    if (state_->posted.wait_until(lock, deadline) == std::cv_status::timeout) {
      lock.unlock();
      drain_main();
      return done();
    }
  }
}

void MemoryShell::set_dispatcher(CommandDispatcher dispatcher) {
  core_->bridge().set_dispatcher(std::move(dispatcher));
}

void MemoryShell::set_permissions(std::shared_ptr<const PermissionCheck> permissions) {
  core_->bridge().set_permissions(std::move(permissions));
}

void MemoryShell::post_page_message(std::string_view window, std::string_view message, bool local) {
  bool needs_page = false;
  {
    std::lock_guard lock(state_->mu);
    // True only for the first message to a window without a record; later messages reuse the page
    // already attached.
    needs_page = state_->pages.try_emplace(std::string(window)).second;
  }
  if (needs_page) {
    core_->bridge().attach(std::string(window),
                           std::make_shared<memory_detail::MemoryPage>(state_, std::string(window)));
  }
  // Called without the lock, because handling a message can emit events and the observer takes the
  // same mutex.
  core_->bridge().receive(app(), window, local, message);
}

PageCall MemoryShell::invoke(std::string_view window, std::string_view command, Json args, bool local) {
  // Shared by all shells in the process and starting at 1, so a default PageCall with id 0 matches
  // no call made here.
  static std::atomic<std::uint64_t> next_id{1};
  PageCall call{std::string(window), next_id++};
  Json message = {{"id", call.id}, {"cmd", std::string(command)}, {"args", std::move(args)}};
  post_page_message(window, json_text(message), local);
  return call;
}

// An unknown window and a call still waiting both give nullopt. Reading does not remove the
// answer, so it can be fetched again.
std::optional<PageAnswer> MemoryShell::answer(const PageCall& call) const {
  std::lock_guard lock(state_->mu);
  auto page = state_->pages.find(call.window);
  if (page == state_->pages.end()) return std::nullopt;
  auto it = page->second.answers.find(call.id);
  if (it == page->second.answers.end()) return std::nullopt;
  return it->second;
}

PageAnswer MemoryShell::call(std::string_view window, std::string_view command, Json args,
                             std::chrono::milliseconds limit) {
  auto pending = invoke(window, command, std::move(args));
  drain_until([&] { return answer(pending).has_value(); }, limit);
  // After a timeout the result has ok false, and its error() returns "no answer".
  return answer(pending).value_or(PageAnswer{false, Json("no answer")});
}

std::vector<MemoryEvent> MemoryShell::events() const {
  std::lock_guard lock(state_->mu);
  return state_->events;
}

std::vector<MemoryEvent> MemoryShell::events_named(std::string_view event) const {
  std::vector<MemoryEvent> out;
  std::lock_guard lock(state_->mu);
  for (const auto& e : state_->events) {
    if (e.event == event) out.push_back(e);
  }
  return out;
}

void MemoryShell::clear_events() {
  std::lock_guard lock(state_->mu);
  state_->events.clear();
}

std::vector<std::pair<std::string, Json>> MemoryShell::page_events(std::string_view window) const {
  std::lock_guard lock(state_->mu);
  auto page = state_->pages.find(window);
  return page == state_->pages.end() ? std::vector<std::pair<std::string, Json>>{} : page->second.events;
}

std::optional<MemoryWindowState> MemoryShell::window_state(std::string_view label) const {
  return memory_detail::window_snapshot(*state_, label);
}

void MemoryShell::send_window_event(std::string_view label, const WindowEvent& event) {
  memory_detail::window_event(*state_, label, event);
}

void MemoryShell::set_visible(std::string_view label, bool visible) {
  memory_detail::window_visible(*state_, label, visible);
}

void MemoryShell::set_monitors(std::vector<Monitor> monitors, std::size_t primary) {
  std::lock_guard lock(state_->mu);
  // List and primary index change under one lock, so no reader pairs a new list with an old index.
  state_->monitors = std::move(monitors);
  state_->primary = primary;
}

void MemoryShell::set_cursor(PhysicalPosition position) {
  std::lock_guard lock(state_->mu);
  state_->cursor = position;
}

void MemoryShell::set_primary_button(bool pressed) {
  std::lock_guard lock(state_->mu);
  state_->primary_button = pressed;
}

std::optional<bool> MemoryShell::taskbar_entries() const {
  std::lock_guard lock(state_->mu);
  return state_->taskbar_entries;
}

std::optional<MemoryStatusState> MemoryShell::status_item(std::string_view id) const {
  return memory_detail::status_snapshot(*state_, id);
}

void MemoryShell::set_status_rect(std::string_view id, std::optional<PhysicalRect> rect) {
  memory_detail::status_rect(*state_, id, rect);
}

void MemoryShell::click_status_item(std::string_view id, PhysicalPosition position) {
  // The item's rectangle becomes an empty one at the click point before the handler runs, and it
  // stays so afterwards.
  memory_detail::status_rect(*state_, id, PhysicalRect{position, {0, 0}});
  if (auto handler = memory_detail::status_click_handler(*state_, id)) handler(StatusClick{position});
}

std::vector<Notification> MemoryShell::notifications() const {
  std::lock_guard lock(state_->mu);
  return state_->notifications;
}

void MemoryShell::click_notification() {
  std::function<void()> action;
  {
    std::lock_guard lock(state_->mu);
    // Copied so it can run after the lock is released; the action may then call back into the
    // shell without deadlocking.
    action = state_->notification_action;
  }
  if (action) action();
}

bool MemoryShell::login_item_enabled() const {
  std::lock_guard lock(state_->mu);
  return state_->login_enabled;
}

void MemoryShell::set_login_item_enabled(bool enabled) {
  std::lock_guard lock(state_->mu);
  state_->login_enabled = enabled;
}

std::vector<std::string> MemoryShell::opened_links() const {
  std::lock_guard lock(state_->mu);
  return state_->links;
}

std::vector<std::string> MemoryShell::launched_apps() const {
  std::lock_guard lock(state_->mu);
  return state_->launched;
}

void MemoryShell::set_idle_seconds(double seconds) {
  std::lock_guard lock(state_->mu);
  state_->idle_seconds = seconds;
}

void MemoryShell::fail(std::string operation, std::string error) {
  std::lock_guard lock(state_->mu);
  // A second failure for the same name replaces the first text. Lookups try the specific name
  // first, so "popover.show" wins over "window.show".
  state_->failures[std::move(operation)] = std::move(error);
}

void MemoryShell::clear_failure(std::string_view operation) {
  std::lock_guard lock(state_->mu);
  // Removes just this exact name: clearing "window.show" leaves "popover.show" failing. A name
  // that was never set is ignored.
  auto it = state_->failures.find(operation);
  if (it != state_->failures.end()) state_->failures.erase(it);
}

void MemoryShell::set_run_handler(std::function<void(AppHandle, RunEvent)> handler) {
  std::lock_guard lock(state_->mu);
  state_->run_handler = std::move(handler);
}

void MemoryShell::send_run_event(RunEvent event) {
  std::function<void(AppHandle, RunEvent)> handler;
  {
    std::lock_guard lock(state_->mu);
    handler = state_->run_handler;
  }
  // Runs directly on the calling thread, not through the queue; without a handler the event is
  // dropped.
  if (handler) handler(app(), event);
}

std::optional<int> MemoryShell::exit_code() const {
  std::lock_guard lock(state_->mu);
  return state_->exit_code;
}

std::vector<std::string> MemoryShell::log() const {
  std::lock_guard lock(state_->mu);
  return state_->log;
}

void MemoryShell::clear_log() {
  std::lock_guard lock(state_->mu);
  state_->log.clear();
}

}  // namespace bv
