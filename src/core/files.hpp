// Whole-file reads and writes: writes go through a temporary file in the same folder
// and a rename, so a crash never leaves half a file; appends are one write call.
#pragma once
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"

namespace bv {

// The system's text for an errno value, e.g. "No such file or directory (os error 2)".
std::string system_error_text(int errnum);

// The whole file as bytes; none when it is missing or unreadable.
std::optional<std::string> read_file(const std::filesystem::path& path);
// The whole file, or the fallback when it is missing or unreadable.
std::string read_file_or(const std::filesystem::path& path, std::string fallback);
// The parsed file; the fallback when missing, unreadable or not JSON.
Json read_json_file(const std::filesystem::path& path, Json fallback);

// Writes bytes to a temporary file beside `path`, syncs it and renames it over `path`.
// The new file keeps the old file's permission bits (new files: 0666 before the umask).
// On any failure the temporary file is removed, the old file is untouched, and the
// system's error text is returned.
std::expected<void, std::string> write_file_atomic(const std::filesystem::path& path,
                                                   std::string_view bytes);
// Compact JSON, keys ascending, through write_file_atomic.
std::expected<void, std::string> write_json_file(const std::filesystem::path& path,
                                                 const Json& value);

// Appends in one write call (O_APPEND), creating the file (0666 before the umask) but
// not its folder.
std::expected<void, std::string> append_file(const std::filesystem::path& path,
                                             std::string_view bytes);

// Creates the folder and its missing parents (0777 before the umask); an existing
// folder is success.
std::expected<void, std::string> ensure_dir(const std::filesystem::path& path);

}  // namespace bv
