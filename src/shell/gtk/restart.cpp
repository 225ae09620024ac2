// ReleaseName is called, not g_bus_unown_name: the latter only queues the request, and
// the exec would close the connection before it is sent.
#include "shell/gtk/restart.hpp"

#include <gio/gio.h>
#include <linux/close_range.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace bv {

std::string release_names_and_exec(GDBusConnection* bus, const std::vector<std::string>& names,
                                   const std::string& executable, const std::vector<std::string>& args) {
  if (bus) {
    for (const std::string& name : names) {
      GVariant* reply = g_dbus_connection_call_sync(
          bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
          g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000,
          nullptr, nullptr);
      if (reply) g_variant_unref(reply);
    }
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
  }
  // The new image starts with the three standard streams only, as a fresh launch does;
  // marked rather than closed, so that a failed exec leaves this one working.
  (void)::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  ::execv(executable.c_str(), argv.data());
  return fmt::format("restart: cannot run {}: {}", executable, std::strerror(errno));
}

}  // namespace bv
