// The build-time side of the asset table: reads the front-end files, stores each
// distinct content once as a Brotli stream, and hashes the shell's inline scripts.
#pragma once
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace bv::assets {

struct PackedStream {
  std::string stored;    // Brotli stream
  std::size_t size = 0;  // decompressed size
};

struct PackedEntry {
  std::string path;  // "/" + the path relative to the front-end folder
  std::uint32_t stream = 0;
};

struct Pack {
  std::vector<PackedEntry> entries;  // sorted by path
  std::vector<PackedStream> streams;
};

// Files are relative to `root` with "/" between folders; no "." or ".." parts.
std::expected<Pack, std::string> pack_files(const std::filesystem::path& root,
                                            const std::vector<std::string>& files);

// "'sha256-<base64 digest>'", the policy's source form of a script hash.
std::string script_hash(std::string_view script);

}  // namespace bv::assets
