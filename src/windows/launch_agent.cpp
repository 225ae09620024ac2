// The older build started itself at login through a systemd user service; the login
// item now does that job, so migrating enables it and removes the service file.
#include "windows/launch_agent.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <system_error>

#include "core/files.hpp"
#include "core/version.hpp"

namespace bv {

std::optional<std::filesystem::path> launch_agent_plist_path(const AppHandle&) {
  const char* home = std::getenv("HOME");
  if (!home || !*home) return std::nullopt;  // an empty HOME would make the path relative
  std::filesystem::path base;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config && config[0] == '/') {
    base = config;
  } else {
    base = std::filesystem::path(home) / ".config";
  }
  return base / "systemd" / "user" / (std::string(kAppIdentifier) + ".service");
}

std::expected<void, std::string> migrate_launch_agent(const AppHandle& app, bool on) {
  LoginItem& login = app.login_item();
  auto enabled = login.is_enabled();
  if (on) {
    if (!enabled || !*enabled) {
      if (auto done = login.enable(); !done) return std::unexpected(done.error());
    }
  } else if (enabled && *enabled) {
    if (auto done = login.disable(); !done) return std::unexpected(done.error());
  }
  auto path = launch_agent_plist_path(app);
  std::error_code ec;
  if (!path || !std::filesystem::exists(*path, ec)) return {};
  if (::unlink(path->c_str()) != 0) {
    const int err = errno;
    return std::unexpected(path->string() + ": " + system_error_text(err));
  }
  return {};
}

}  // namespace bv
