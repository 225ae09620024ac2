// Test tool, never installed: runs the update commands against a given endpoint, key
// and certificate for a given program file, and prints the answer or the error text.
//   bv_update --endpoint URL --key B64 --ca FILE --target FILE (--check|--install) [--restart]
// With --restart it first takes the program's single-instance name on the session bus,
// and after an install restarts by the shell's restart code (the target must be itself).
#include <gio/gio.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/version.hpp"
#include "link/update_commands.hpp"
#include "shell/gtk/restart.hpp"

namespace {

int usage() {
  std::fputs("usage: bv_update --endpoint URL --key B64 --ca FILE --target FILE (--check|--install) [--restart]\n",
             stderr);
  return 2;
}

// Takes the name without queueing; false when another holds it.
bool own_name(GDBusConnection* bus, const char* name) {
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", name, 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (!reply) return false;
  guint32 answer = 0;
  g_variant_get(reply, "(u)", &answer);
  g_variant_unref(reply);
  return answer == 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::map<std::string, std::string> values;
  bool check = false, install = false, restart = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--check") {
      check = true;
    } else if (arg == "--install") {
      install = true;
    } else if (arg == "--restart") {
      restart = true;
    } else if ((arg == "--endpoint" || arg == "--key" || arg == "--ca" || arg == "--target") && i + 1 < argc) {
      values[arg] = argv[++i];
    } else {
      return usage();
    }
  }
  if (check == install || values.size() != 4) return usage();

  bv::UpdaterSettings settings;
  settings.endpoint = values["--endpoint"];
  settings.public_key = values["--key"];
  settings.ca_file = values["--ca"];
  settings.executable = values["--target"];
  settings.current_version = std::string(bv::app_version());
  const auto updater = bv::Updater::make(settings);
  auto record = [](std::string_view kind, std::string_view message) {
    std::fprintf(stderr, "recorded %.*s: %.*s\n", int(kind.size()), kind.data(), int(message.size()),
                 message.data());
  };

  if (check) {
    auto answer = bv::check_update(updater, bv::app_version(), record);
    std::puts(answer ? bv::json_compact(*answer).c_str() : answer.error().c_str());
    return answer ? 0 : 1;
  }

  GDBusConnection* bus = nullptr;
  if (restart) {
    bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus || !own_name(bus, bv::kAppIdentifier.data())) {
      std::puts("cannot take the single-instance name");
      return 1;
    }
  }
  bool installed = false;
  const std::vector<std::string> args(argv, argv + argc);
  auto restarter = [&]() -> std::string {
    installed = true;
    if (!restart) return "";
    return bv::release_names_and_exec(bus, {std::string(bv::kAppIdentifier)}, settings.executable.string(), args);
  };
  auto done = bv::install_update(updater, record, restarter);
  if (installed && !restart) {
    std::puts("installed");
    return 0;
  }
  std::puts(done ? "" : done.error().c_str());
  return 1;
}
