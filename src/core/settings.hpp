// Reading side of settings.json: the text with its failure rules, the parsed value,
// the typed readers, and the per-service address seam.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"

namespace bv {

enum class VisibilityMode { automatic = 0, show = 1, hide = 2 };

// The settings text; "{}" for every problem. An unparsable file is copied to
// settings.json.bad beside it and noted in the poll log.
std::string read_settings_file(const std::filesystem::path& data_folder);
// The parsed settings ({} when missing or unreadable), null when the text does not parse.
Json load_settings_json(const std::filesystem::path& data_folder);
// The parsed settings without the copy and the log line; null on any problem.
Json peek_settings_json(const std::filesystem::path& data_folder);

// False only when the settings object holds the boolean false under the key.
bool read_setting_bool(const std::filesystem::path& data_folder, std::string_view key);

std::optional<VisibilityMode> visibility_mode_from_text(std::string_view text);
VisibilityMode provider_enabled(const Json& settings, std::string_view id);

// Base URL of a named outside service: settings "endpoints".<name> when it is a
// non-empty string, else the fallback; trailing "/" removed. Read afresh on each call.
std::string endpoint_base(std::string_view name, std::string_view fallback);
// The same with the settings of the given data folder.
std::string endpoint_base(const std::filesystem::path& data_folder, std::string_view name,
                          std::string_view fallback);

}  // namespace bv
