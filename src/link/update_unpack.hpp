// Unpacking an update package (a tar archive of the whole install folder) into a new
// folder, refusing every entry that could write outside it.
#pragma once
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace bv {

// Unpacks `archive` into the empty folder `dest`: regular files,
// folders, and links that stay inside; absolute names, "..", links pointing out, device
// and other special entries, and paths through a link are refused. The archive must
// hold `executable` at its top as a regular file. Everything written is synced. On
// failure `dest` may be left for the caller to remove.
std::expected<void, std::string> unpack_update(const std::filesystem::path& archive,
                                               const std::filesystem::path& dest,
                                               std::string_view executable);

}  // namespace bv
