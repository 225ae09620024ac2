// Start-up's move from an older build's login service to the application's login item,
// done once (the marker file records it) and again whenever the old file reappears.
#pragma once
#include <filesystem>
#include <string_view>

#include "shell/app.hpp"

namespace bv {

inline constexpr std::string_view kAutostartMarker = "autostart-set";
inline constexpr std::string_view kMigrationLogLine =
    "autostart: the Launch Agent of an older build became the app's login item";

// What start-up does for one state of the marker and the old service file.
enum class OldAgent { none, missing, present };  // no path; path but no file; file
struct MigrationStep {
  bool migrate = false;
  bool log_line = false;
};
MigrationStep migration_step(bool marker_exists, OldAgent agent);

// Runs the step for the current state: enables the login item, removes the old file,
// writes the marker ("1") and logs; a failure goes to the error reporter under
// "autostart" and leaves the marker unwritten so the next start tries again.
void migrate_login_item(const AppHandle& app, const std::filesystem::path& data_dir);

}  // namespace bv
