// check_update and install_update: the updater is built from the built-in endpoint and
// key for the program as it started, and failures worth it go to the error reporter.
#include <filesystem>
#include <system_error>

#include "app/commands/link_commands.hpp"
#include "config/app_config.hpp"
#include "core/error_clean.hpp"
#include "core/version.hpp"
#include "link/update_commands.hpp"

namespace bv {
namespace {

// Read before main: once an update has swapped the install folder, /proc/self/exe
// names the removed old file.
const std::filesystem::path kStartExecutable = [] {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/exe", ec);
}();

std::expected<Updater, std::string> builtin_updater() {
  UpdaterSettings settings;
  settings.endpoint = std::string(kUpdateEndpoint);
  settings.public_key = std::string(kUpdatePublicKey);
  settings.executable = kStartExecutable;
  settings.current_version = std::string(app_version());
  return Updater::make(std::move(settings));
}

void record(std::string_view kind, std::string_view message) {
  record_source_error(kind, message, "");
}

}  // namespace

Task<CommandAnswer> check_update_body(CommandCall) {
  auto answer = co_await run_blocking([] { return check_update(builtin_updater(), app_version(), &record); });
  if (!answer) co_return std::unexpected(answer.error());
  co_return CommandReply(std::move(*answer));
}

Task<CommandAnswer> install_update_body(CommandCall call) {
  const AppHandle* app = &call.app;
  auto failed = co_await run_blocking([app] {
    return install_update(builtin_updater(), &record, [app] { return app->restart(); });
  });
  if (!failed) co_return std::unexpected(failed.error());
  co_return CommandReply();
}

}  // namespace bv
