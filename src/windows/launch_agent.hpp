// The login item, and the per-user service file of an older build that the login item
// replaces: its place, and the migration that enables the login item and removes it.
#pragma once
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "shell/app.hpp"

namespace bv {

// $XDG_CONFIG_HOME/systemd/user/<identifier>.service (XDG_CONFIG_HOME when absolute,
// else ~/.config); none when HOME is not set or empty.
std::optional<std::filesystem::path> launch_agent_plist_path(const AppHandle& app);

// Switches the login item on or off (on: unless it reports enabled; an unreadable
// state counts as off), then removes the older build's service file when it exists.
// Errors: the login item's text, or "<path>: <system error>" for a failed removal.
std::expected<void, std::string> migrate_launch_agent(const AppHandle& app, bool on);

}  // namespace bv
