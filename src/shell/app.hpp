// The application handle: a cheap, cloneable reference to the running application's
// windows, status items, desktop services, events, main thread and managed state.
// Every task and boxed action owns its own clone.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <typeindex>

#include "core/json.hpp"
#include "shell/idle_clock.hpp"
#include "shell/link_opener.hpp"
#include "shell/login_item.hpp"
#include "shell/main_thread.hpp"
#include "shell/notifier.hpp"
#include "shell/panel.hpp"
#include "shell/path_service.hpp"
#include "shell/status_item.hpp"
#include "shell/window.hpp"

namespace bv {

class Bridge;

// The two events of the running application that start-up reacts to.
enum class RunEvent {
  exit,    // the event loop has ended and the process is about to exit
  reopen,  // the program was launched again while it runs
};

// What an implementation of the shell provides.
struct ShellServices {
  std::shared_ptr<MainThread> main;
  std::shared_ptr<WindowSystem> windows;
  std::shared_ptr<StatusItems> status_items;
  std::shared_ptr<PanelHost> panels;
  std::shared_ptr<Notifier> notifier;
  std::shared_ptr<LoginItem> login_item;
  std::shared_ptr<LinkOpener> links;
  std::shared_ptr<IdleClock> idle;
  std::shared_ptr<PathService> paths;
  std::function<void(int code)> exit;  // ends the event loop; the process exits with code
  // Gives up the session-bus names and runs the program anew in this process with its
  // original arguments; returns only on failure, with its text.
  std::function<std::string()> restart;
};

// Shared by every handle; made by the implementation of the shell.
class AppCore {
 public:
  explicit AppCore(ShellServices services);
  ~AppCore();
  const ShellServices& services() const { return services_; }
  Bridge& bridge() const { return *bridge_; }

  bool put_state(std::type_index type, std::shared_ptr<void> value);
  std::shared_ptr<void> get_state(std::type_index type) const;

 private:
  ShellServices services_;
  std::shared_ptr<Bridge> bridge_;
  mutable std::mutex state_mu_;
  std::map<std::type_index, std::shared_ptr<void>> state_;
};

class AppHandle {
 public:
  AppHandle() = default;
  explicit AppHandle(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}
  bool valid() const { return core_ != nullptr; }

  WindowSystem& windows() const { return *core_->services().windows; }
  WindowPtr window(std::string_view label) const { return windows().find(label); }
  StatusItems& status_items() const { return *core_->services().status_items; }
  StatusItemPtr status_item(std::string_view id) const { return status_items().find(id); }
  PanelHost& panels() const { return *core_->services().panels; }
  Notifier& notifier() const { return *core_->services().notifier; }
  LoginItem& login_item() const { return *core_->services().login_item; }
  LinkOpener& links() const { return *core_->services().links; }
  double idle_seconds() const { return core_->services().idle->idle_seconds(); }
  PathService& paths() const { return *core_->services().paths; }

  // Sends an event to every window's page; any thread. `payload_json` must be one
  // complete JSON text (a payload whose member order or number form is fixed).
  void emit(std::string_view event, const Json& payload = nullptr) const;
  void emit_raw(std::string_view event, std::string payload_json) const;
  // The same to the page of the window with this label only.
  void emit_to(std::string_view label, std::string_view event,
               const Json& payload = nullptr) const;
  void emit_to_raw(std::string_view label, std::string_view event,
                   std::string payload_json) const;

  bool post_main(std::function<void()> work) const;
  bool is_main_thread() const;

  // Asks the event loop to end; the process then exits with this status.
  void exit(int code) const;
  // Any thread. Does not return when it works; the failure's text otherwise.
  std::string restart() const;

  // One value per type for the life of the application; the first one kept wins.
  template <class T>
  bool manage(std::shared_ptr<T> value) const {
    return core_->put_state(std::type_index(typeid(T)), std::move(value));
  }
  template <class T>
  std::shared_ptr<T> state() const {
    return std::static_pointer_cast<T>(core_->get_state(std::type_index(typeid(T))));
  }

  Bridge& bridge() const { return core_->bridge(); }
  const std::shared_ptr<AppCore>& core() const { return core_; }

 private:
  std::shared_ptr<AppCore> core_;
};

}  // namespace bv
