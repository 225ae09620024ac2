// Bodies of the shell's own page commands: the settings and history texts, notify,
// the login item, links and the Claude sign-in, page error reports, the inert hooks,
// the source commands, the error-report language and the refresh, demo and task-bar
// commands.
#pragma once
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_table.hpp"
#include "core/detect.hpp"
#include "refresh/reading.hpp"

namespace bv {

// ---- settings and history texts ----
CommandAnswer settings_read_command(CommandCall& call);
CommandAnswer settings_write_command(CommandCall& call);
CommandAnswer history_read_command(CommandCall& call);
CommandAnswer history_append_command(CommandCall& call);
CommandAnswer history_replace_command(CommandCall& call);
// The JSON reader's message when `text` is not exactly one JSON value (a leading
// byte-order mark refused too); none when it is.
std::optional<std::string> settings_text_error(std::string_view text);

// ---- notify ----
CommandAnswer notify_command(CommandCall& call);

// ---- start at login ----
CommandAnswer autostart_get_command(CommandCall& call);
CommandAnswer autostart_set_command(CommandCall& call);

// ---- links, version, idle time and the Claude sign-in ----
CommandAnswer open_link_command(CommandCall& call);
CommandAnswer app_version_command(CommandCall& call);
CommandAnswer user_idle_seconds_command(CommandCall& call);
CommandAnswer claude_login_command(CommandCall& call);
// The target of a link key: the fixed table first, then the provider table's links in
// row order; exact, case-sensitive. None for an unknown key.
std::optional<std::string_view> link_target(std::string_view key);
struct ProgramLaunch {
  std::filesystem::path program;
  std::vector<std::string> args;
};
// The desktop's notification settings from the PATH value: GNOME's settings program,
// else KDE's, each with its notifications page.
std::optional<ProgramLaunch> notification_settings_program(
    std::optional<std::string_view> path_value);
// The first of `names` found as a desktop entry, each name first in /usr/share/applications,
// then in <home>/.local/share/applications (no home: only the first).
std::optional<std::filesystem::path> find_desktop_entry(std::span<const std::string_view> names,
                                                        const std::filesystem::path& home);

// ---- page error reports ----
CommandAnswer report_js_error_command(CommandCall& call);
// What one page error hands to the reporter: the cut texts and the page context.
struct PageError {
  std::string message;
  std::string stack;
  std::string page;
};
PageError page_error(std::string_view message, std::string_view stack, std::string_view page);

// ---- inert hooks ----
CommandAnswer inert_hook_command(CommandCall& call);

// ---- sources ----
CommandAnswer providers_state_command(CommandCall& call);
Task<CommandAnswer> providers_detect_command(CommandCall call);
CommandAnswer provider_visibility_set_command(CommandCall& call);
CommandAnswer provider_open_app_command(CommandCall& call);
CommandAnswer grok_set_command(CommandCall& call);
// The fresh findings merged into a copy of the cards.
std::vector<ProviderCard> merge_detection(std::vector<ProviderCard> cards,
                                          const ProviderFlags& found);

// ---- error reports ----
CommandAnswer error_reports_available_command(CommandCall& call);
CommandAnswer error_report_lang_command(CommandCall& call);
// Only [0-9A-Za-z-], at most 16.
std::string report_lang_text(std::string_view lang);

// ---- refresh, demo and the task bar ----
Task<CommandAnswer> ready_command(CommandCall call);
Task<CommandAnswer> refresh_command(CommandCall call);
Task<CommandAnswer> demo_set_command(CommandCall call);
Task<CommandAnswer> set_dock_command(CommandCall call);

}  // namespace bv
