#include "shell/folder_listing.hpp"

namespace bv {

std::optional<std::filesystem::path> next_subfolder(std::filesystem::directory_iterator& listing,
                                                    const std::filesystem::path& folder) {
  const std::filesystem::directory_iterator end;
  while (listing != end) {
    const std::filesystem::path path = folder / listing->path().filename();
    std::error_code ec;
    listing.increment(ec);
    if (ec) listing = end;  // a listing that fails to advance is over
    std::error_code status_ec;
    if (std::filesystem::is_directory(std::filesystem::status(path, status_ec))) return path;
  }
  return std::nullopt;
}

}  // namespace bv
