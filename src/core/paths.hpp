// Where the application keeps its files: the home folder and the XDG data, state and
// cache folders.
#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace bv {

// HOME when set, valid UTF-8 and not empty; else USERPROFILE when set and valid UTF-8
// (an empty value is returned as empty); else none.
std::optional<std::string> home_dir();

// $XDG_DATA_HOME (or ~/.local/share) joined with the application identifier.
std::filesystem::path app_data_dir();
// $XDG_STATE_HOME (or ~/.local/state) joined with the application name.
std::filesystem::path log_dir();
// $XDG_CACHE_HOME (or ~/.cache).
std::filesystem::path cache_dir();
// Each of the three is the empty path when it cannot be resolved (no usable home and
// no absolute XDG value).

}  // namespace bv
