// Lookup is a binary search over the sorted paths (no allocation, no set-up); only a
// found file's decompression allocates, once, to its recorded size.
#include "config/asset_table.hpp"

#include <algorithm>

#include <brotli/decode.h>

#include "config/content_policy.hpp"

namespace bv {
namespace {

// Serves the embedded page files and the content policy for each page. A lookup goes from the path
// to its entry, from the entry's index to a Brotli stream, and returns the decompressed bytes with
// a media type. The policy is built separately from the script hashes and never reads the file, so
// an unknown path still gets one, with the global hashes alone. The table only holds views, so the
// arrays behind it must outlive it.
struct MimeRow {
  std::string_view extension;
  std::string_view type;
};

// Extensions match exactly, dot and letter case included.
constexpr MimeRow kMimeTypes[] = {
    {".html", "text/html"},      {".js", "text/javascript"},  {".mjs", "text/javascript"},
    {".css", "text/css"},        {".json", "application/json"}, {".png", "image/png"},
    {".webp", "image/webp"},     {".svg", "image/svg+xml"},   {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},     {".gif", "image/gif"},       {".ico", "image/x-icon"},
    {".mov", "video/quicktime"}, {".mp4", "video/mp4"},       {".webm", "video/webm"},
    {".m4a", "audio/mp4"},       {".mp3", "audio/mpeg"},      {".wav", "audio/wav"},
    {".ogg", "audio/ogg"},       {".woff2", "font/woff2"},    {".woff", "font/woff"},
    {".ttf", "font/ttf"},        {".txt", "text/plain"},      {".wasm", "application/wasm"},
};

}  // namespace

std::string_view mime_type_of(std::string_view path) {
  std::size_t slash = path.rfind('/');
  // Cutting at the last slash first keeps a dot in a folder name from counting: "/a.b/readme" has
  // no extension, while "/app.min.js" yields ".js".
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  std::size_t dot = name.rfind('.');
  if (dot != std::string_view::npos) {
    std::string_view ext = name.substr(dot);
    for (const MimeRow& row : kMimeTypes) {
      if (row.extension == ext) return row.type;
    }
  }
  return "application/octet-stream";
}

const AssetEntry* AssetTable::find(std::string_view path) const {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), path,
                             [](const AssetEntry& e, std::string_view p) { return e.path < p; });
  // The search stops at the first path not below the wanted one, which may be another file:
  // "/b.js" among "/a.js" and "/c.js" lands on "/c.js".
  if (it == entries_.end() || it->path != path) return nullptr;
  return &*it;
}

std::optional<std::string> AssetTable::get(std::string_view path) const {
  const AssetEntry* entry = find(path);
  if (!entry || entry->stream >= streams_.size()) return std::nullopt;
  const AssetStream& stream = streams_[entry->stream];
  std::string out(stream.size, '\0');
  // Passed in as the buffer's capacity and overwritten with the number of bytes written.
  std::size_t decoded = out.size();
  auto result = BrotliDecoderDecompress(stream.stored.size(),
                                        reinterpret_cast<const std::uint8_t*>(stream.stored.data()),
                                        &decoded, reinterpret_cast<std::uint8_t*>(out.data()));
  // A stream longer than its recorded size fails in the decoder; a shorter one succeeds, and only
  // the size comparison catches it.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != stream.size) return std::nullopt;
  return out;
}

std::vector<std::string_view> AssetTable::script_hashes(std::string_view page) const {
  std::vector<std::string_view> out(global_hashes_.begin(), global_hashes_.end());
  for (const PageScriptHashes& p : pages_) {
    if (p.page == page) out.insert(out.end(), p.hashes.begin(), p.hashes.end());
  }
  return out;
}

std::optional<Asset> AssetTable::lookup(std::string_view path) const {
  auto bytes = get(path);
  if (!bytes) return std::nullopt;
  // The type follows the requested path, so two paths sharing one stream can be served with
  // different types.
  return Asset{std::move(*bytes), std::string(mime_type_of(path))};
}

std::string AssetTable::csp(std::string_view path) const {
  return complete_policy(kContentSecurityPolicy, script_hashes(path));
}

// Yields the bytes still compressed, as views into the table; the position must be before end().
StoredAsset AssetTable::iterator::operator*() const {
  const AssetEntry& e = table_->entries_[i_];
  return {e.path, table_->streams_[e.stream].stored};
}

}  // namespace bv
