// The setup step the shell runs once before the first event, the handler of the
// running application's Exit and Reopen, and bringing the strip window forward.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "app/later_steps.hpp"
#include "shell/app.hpp"
#include "windows/panel_window.hpp"  // with_strip_window

namespace bv {

inline constexpr std::string_view kMainStatusItem = "main";
inline constexpr std::string_view kStatusItemTitle = "\xE2\x80\xA6";  // U+2026

// Reporter context, pending report, onTop, notification delegate, status item place,
// panel window, pinned place, status item "main", data folder, login-item migration,
// then the auto-start scheduler and the heartbeat. Fails only when the status item
// cannot be built.
ShellResult setup_app(const AppHandle& app, const LaterSteps& steps);
ShellResult setup_app(const AppHandle& app);

// The setting dock (true unless it is the boolean false): windows get taskbar entries,
// or none. Start-up calls it before the event loop runs.
void apply_dock_setting(const AppHandle& app);

// Exit: stops a running claude child. Reopen: the strip forward, then the panel shown.
void on_run_event(const AppHandle& app, RunEvent event, const LaterSteps& steps);
void on_run_event(const AppHandle& app, RunEvent event);

// Runs `kill_program` with the process id (TERM) and waits for it; nothing for 0.
void kill_claude_child(std::uint32_t pid,
                       const std::filesystem::path& kill_program = "/bin/kill");

}  // namespace bv
