// The desktop shell on GTK and WebKitGTK: one application instance per user session
// (a second launch becomes the running one's Reopen), windows with web views serving
// the embedded pages, the tray item, notifications, the login item, links and idle
// time. Only this folder sees the platform headers.
#pragma once
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "shell/app.hpp"
#include "shell/asset_source.hpp"
#include "shell/command.hpp"
#include "shell/path_service.hpp"
#include "shell/permission_check.hpp"

namespace bv {

struct GtkShellConfig {
  std::string app_id;    // the single-instance key, e.g. "app.brimvane.brimvane.zorovoz"
  std::string app_name;  // shown by notifications and the login item
  std::shared_ptr<const AssetSource> assets;
  std::shared_ptr<const PermissionCheck> permissions;
  CommandDispatcher dispatcher;
  std::shared_ptr<PathService> paths;  // default: the user's XDG folders
  bool single_instance = true;
};

class GtkShell {
 public:
  using Setup = std::function<ShellResult(AppHandle)>;
  using RunHandler = std::function<void(AppHandle, RunEvent)>;

  // Forces the X11 backend; call on the main thread before anything touches GTK.
  explicit GtkShell(GtkShellConfig config);
  ~GtkShell();
  GtkShell(const GtkShell&) = delete;
  GtkShell& operator=(const GtkShell&) = delete;

  AppHandle app() const;

  // Builds the application and runs its event loop on this thread. `setup` runs once,
  // when the desktop is up and before the first event; its error ends the run and is
  // returned. A launch while another instance runs hands over to that one (its
  // Reopen) and returns 0. Otherwise returns the status given to AppHandle::exit.
  std::expected<int, std::string> run(int argc, char** argv, Setup setup, RunHandler on_event);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace bv
