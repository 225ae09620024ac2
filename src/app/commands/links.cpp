// Links by key (never a URL from the page), the version, idle time and the Claude
// sign-in in a terminal window.
#include <array>
#include <cstdlib>
#include <system_error>

#include "app/commands/shell_more.hpp"
#include "core/detect.hpp"
#include "core/providers.hpp"
#include "core/version.hpp"
#include "providers/read_state.hpp"
#include "providers/terminal.hpp"

namespace bv {
namespace {

// The desktop's notification settings are a program, not an address.
constexpr std::string_view kNotificationsKey = "notifications";

// Keys a page may ask for, searched before the provider table, so an entry here wins over a
// provider link with the same key. The notifications entry has an empty address: it only makes the
// key known to link_target, and open_link_command turns it aside before any address is opened.
constexpr ProviderLink kFixedLinks[] = {
    {"website", "https://brimvane.app/brimvane-zorovoz/"},
    {"support", "mailto:support@brimvane.app"},
    {"ntfy-ios", "https://apps.apple.com/app/ntfy/id1625396347"},
    {"ntfy-android", "https://play.google.com/store/apps/details?id=io.heckel.ntfy"},
    {kNotificationsKey, ""},
    {"antigravity-terms", "https://antigravity.google/terms"},
};

// GNOME's settings, then KDE's, each opened on its notifications page.
struct SettingsProgram {
  std::string_view name;
  std::string_view page;
};
// The order is the preference: where several of these programs are installed, the earliest row is
// used.
constexpr SettingsProgram kNotificationSettings[] = {
    {"gnome-control-center", "notifications"},
    {"systemsettings", "kcm_notifications"},
    {"systemsettings5", "kcm_notifications"},
};

// Keeps an unset variable (none) apart from one set to an empty text. The view points into the
// environment's own storage, so it should be used at once and not kept.
std::optional<std::string_view> env_value(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string_view(value);
}

CommandAnswer shell_answer(const ShellResult& result) {
  if (!result) return std::unexpected(result.error());
  return CommandReply();
}

CommandAnswer open_notification_settings(const AppHandle& app) {
  auto found = notification_settings_program(env_value("PATH"));
  if (!found) return std::unexpected("no notification settings program found");
  return shell_answer(app.links().launch_program(found->program, found->args));
}

}  // namespace

// Tries the rows in order and returns the first program found, with its page as the only argument.
// With systemsettings on the path but no gnome-control-center, the result is systemsettings with
// kcm_notifications.
std::optional<ProgramLaunch> notification_settings_program(
    std::optional<std::string_view> path_value) {
  for (const SettingsProgram& p : kNotificationSettings) {
    if (auto program = find_program(p.name, path_value)) {
      return ProgramLaunch{*program, {std::string(p.page)}};
    }
  }
  return std::nullopt;
}

// None means that the key is in neither table. An empty address is still a match, so callers must
// test for a value, not for text.
std::optional<std::string_view> link_target(std::string_view key) {
  for (const ProviderLink& link : kFixedLinks) {
    if (link.key == key) return link.url;
  }
  for (const ProviderInfo& row : provider_table()) {
    for (const ProviderLink& link : row.links) {
      if (link.key == key) return link.url;
    }
  }
  return std::nullopt;
}

// The order of the names outweighs the order of the folders: each name is tried in the system
// folder and then in the user's before the next name is looked at. For the names a and b, an a in
// the home folder is returned even if b is in the system folder.
std::optional<std::filesystem::path> find_desktop_entry(std::span<const std::string_view> names,
                                                        const std::filesystem::path& home) {
  for (std::string_view name : names) {
    std::array<std::filesystem::path, 2> places = {"/usr/share/applications", {}};
    // Without a home the second place stays empty and is skipped below; joining onto an empty path
    // would give a relative one, searched from the working directory.
    if (!home.empty()) places[1] = home / ".local/share/applications";
    for (const std::filesystem::path& folder : places) {
      if (folder.empty()) continue;
      // With an error code, a place that cannot be checked counts as not having the entry, and
      // exists does not throw for it.
      std::error_code ec;
      std::filesystem::path entry = folder / name;
      if (std::filesystem::exists(entry, ec)) return entry;
    }
  }
  return std::nullopt;
}

CommandAnswer open_link_command(CommandCall& call) {
  const std::string& what = call.args.text("what");
  auto target = link_target(what);
  if (!target) return std::unexpected("unknown link");
  // Has to come before the open below, because the target for this key is an empty address.
  if (what == kNotificationsKey) return open_notification_settings(call.app);
  return shell_answer(call.app.links().open(*target));
}

CommandAnswer app_version_command(CommandCall&) { return CommandReply(Json(app_version())); }

CommandAnswer user_idle_seconds_command(CommandCall& call) {
  return CommandReply(Json(call.app.idle_seconds()));
}

CommandAnswer claude_login_command(CommandCall&) {
  // Signed out first, so the sign-in watcher sees the change when the sign-in lands.
  set_claude_signin_mark(kSignedOut);
  auto program = claude_cli_path();
  if (!program) return std::unexpected("Claude Code is not installed");
  auto opened = open_terminal_with(*program, {"auth", "login", "--claudeai"}, std::nullopt);
  if (!opened) return std::unexpected(opened.error());
  return CommandReply();
}

}  // namespace bv
