// Identical contents are found by their bytes, so two paths never share a stream by a
// hash collision. Each stream is decoded again before it is kept: a table never holds
// a stream that does not give back its file.
#include "tools/assets/asset_pack.hpp"

#include <algorithm>
#include <map>

#include <brotli/decode.h>
#include <brotli/encode.h>
#include <fmt/format.h>
#include <sodium.h>

#include "core/files.hpp"

namespace bv::assets {
namespace {

// Accepts only plain names joined by single slashes, so that joining the path to the root stays
// below it by name and the table path is simply "/" plus the text.
std::expected<void, std::string> check_relative(std::string_view rel) {
  // An absolute right-hand side would replace the root when the two paths are joined.
  if (rel.empty() || rel.front() == '/' || rel.back() == '/') {
    return std::unexpected(fmt::format("asset path \"{}\" must be relative to the folder", rel));
  }
  // A backslash separates folders on Windows, so it could hide a ".." from the split on "/" below.
  if (rel.find('\\') != std::string_view::npos || rel.find('\0') != std::string_view::npos) {
    return std::unexpected(fmt::format("asset path \"{}\" holds a backslash or NUL", rel));
  }
  std::size_t start = 0;
  // For "js/app.js" the first turn checks "js" and moves start to 3; the second finds no slash,
  // checks "app.js" and stops. "a//b" fails on its empty middle part.
  while (start <= rel.size()) {
    std::size_t slash = rel.find('/', start);
    std::string_view part = rel.substr(start, slash == std::string_view::npos ? slash : slash - start);
    if (part.empty() || part == "." || part == "..") {
      return std::unexpected(fmt::format("asset path \"{}\" has an empty, \".\" or \"..\" part", rel));
    }
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return {};
}

std::expected<std::string, std::string> compress(const std::string& bytes) {
  // The floor of 64 keeps the buffer usable even when the bound comes back tiny or zero.
  std::size_t cap = std::max<std::size_t>(BrotliEncoderMaxCompressedSize(bytes.size()), 64);
  std::string out(cap, '\0');
  // Goes in as the room available and comes back as the bytes written, which the resize then trims
  // to.
  std::size_t size = cap;
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                             bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()),
                             &size, reinterpret_cast<std::uint8_t*>(out.data()))) {
    return std::unexpected(std::string("brotli could not compress"));
  }
  out.resize(size);
  // The buffer is exactly the file's length, so a stream that decodes to more fails for lack of
  // room; the size check catches one that decodes to less.
  std::string back(bytes.size(), '\0');
  std::size_t back_size = back.size();
  if (BrotliDecoderDecompress(out.size(), reinterpret_cast<const std::uint8_t*>(out.data()),
                              &back_size, reinterpret_cast<std::uint8_t*>(back.data())) !=
          BROTLI_DECODER_RESULT_SUCCESS ||
      back_size != bytes.size() || back != bytes) {
    return std::unexpected(std::string("brotli stream does not decode to its file"));
  }
  return out;
}

}  // namespace

std::expected<Pack, std::string> pack_files(const std::filesystem::path& root,
                                            const std::vector<std::string>& files) {
  // Sorting puts repeated names side by side for the check below, gives the entries their order,
  // and makes stream numbers independent of the order of the arguments.
  std::vector<std::string> sorted = files;
  std::sort(sorted.begin(), sorted.end());
  if (auto dup = std::adjacent_find(sorted.begin(), sorted.end()); dup != sorted.end()) {
    return std::unexpected(fmt::format("asset \"{}\" is listed twice", *dup));
  }
  Pack pack;
  std::map<std::string, std::uint32_t> by_content;
  for (const std::string& rel : sorted) {
    if (auto ok = check_relative(rel); !ok) return std::unexpected(ok.error());
    auto bytes = read_file(root / rel);
    if (!bytes) return std::unexpected(fmt::format("cannot read asset {}", (root / rel).string()));
    // The number offered is the one the next stream will get, and it is kept only if the content
    // is new. If a.js and c.js are equal and b.js differs, the entries get streams 0, 1, 0. The
    // new stream must therefore be pushed before the next file is looked up.
    auto [it, fresh] = by_content.try_emplace(*bytes, static_cast<std::uint32_t>(pack.streams.size()));
    if (fresh) {
      auto stored = compress(*bytes);
      if (!stored) return std::unexpected(fmt::format("{}: {}", rel, stored.error()));
      pack.streams.push_back({std::move(*stored), bytes->size()});
    }
    pack.entries.push_back({"/" + rel, it->second});
  }
  return pack;
}

// Hashes the exact bytes, so a change of even one line ending gives another hash. The 32-byte
// digest becomes 44 base64 characters with padding, plus the closing NUL that the buffer has room
// for.
std::string script_hash(std::string_view script) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(script.data()), script.size());
  char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return fmt::format("'sha256-{}'", b64);
}

}  // namespace bv::assets
