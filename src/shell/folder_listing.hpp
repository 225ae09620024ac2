// Walking a folder listing for the entries that are folders, links to folders included.
#pragma once
#include <filesystem>
#include <optional>

namespace bv {

// The next entry of the listing that resolves to a folder, as the listed folder joined
// with its name; unreadable entries are skipped; none at the end, and the listing stays
// finished.
std::optional<std::filesystem::path> next_subfolder(std::filesystem::directory_iterator& listing,
                                                    const std::filesystem::path& folder);

}  // namespace bv
