// The tiny build an exec test installs: writes its pid, its arguments and whether it
// got the program's single-instance name into the file named by the environment
// variable BV_PROBE_OUT, each on a line.
#include <gio/gio.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/version.hpp"

int main(int argc, char** argv) {
  const char* out = std::getenv("BV_PROBE_OUT");
  if (!out) return 2;
  bool owned = false;
  if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", bv::kAppIdentifier.data(), 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
        5000, nullptr, nullptr);
    if (reply) {
      guint32 answer = 0;
      g_variant_get(reply, "(u)", &answer);
      owned = answer == 1;
      g_variant_unref(reply);
    }
  }
  std::string args;
  for (int i = 1; i < argc; ++i) args += std::string(i > 1 ? " " : "") + argv[i];
  FILE* f = std::fopen(out, "w");
  if (!f) return 1;
  std::fprintf(f, "%d\n%s\n%s\n", int(::getpid()), args.c_str(), owned ? "owned" : "not owned");
  std::fclose(f);
  return 0;
}
