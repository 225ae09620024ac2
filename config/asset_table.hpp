// The pages' files compiled into the program: one Brotli stream per distinct file,
// found by exact path ("/index.html") in a sorted constant array, with the script
// hashes each page's policy must carry. Made at build time by bv_asset_gen.
#pragma once
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/asset_source.hpp"

namespace bv {

struct AssetStream {
  std::string_view stored;  // the Brotli stream
  std::size_t size;         // bytes of the file it decompresses to
};

struct AssetEntry {
  std::string_view path;  // sorted ascending by byte
  std::uint32_t stream;   // index into the streams; identical files share one
};

struct PageScriptHashes {
  std::string_view page;
  std::span<const std::string_view> hashes;
};

// One (path, stored bytes) pair of the table.
struct StoredAsset {
  std::string_view path;
  std::string_view stored;
};

class AssetTable final : public AssetSource {
 public:
  constexpr AssetTable(std::span<const AssetEntry> entries, std::span<const AssetStream> streams,
                       std::span<const std::string_view> global_hashes,
                       std::span<const PageScriptHashes> pages)
      : entries_(entries), streams_(streams), global_hashes_(global_hashes), pages_(pages) {}

  // The file's bytes; none for a path the table does not hold, or a stream that
  // does not decompress to its recorded size.
  std::optional<std::string> get(std::string_view path) const;

  // The global hashes, then the page's own (none for a path that is no page).
  std::vector<std::string_view> script_hashes(std::string_view page) const;

  std::optional<Asset> lookup(std::string_view path) const override;
  std::string csp(std::string_view path) const override;

  std::size_t size() const { return entries_.size(); }
  std::size_t stream_count() const { return streams_.size(); }
  const AssetEntry* find(std::string_view path) const;

  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = StoredAsset;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = StoredAsset;
    iterator() = default;
    iterator(const AssetTable* table, std::size_t i) : table_(table), i_(i) {}
    StoredAsset operator*() const;
    iterator& operator++() { ++i_; return *this; }
    iterator operator++(int) { iterator old = *this; ++i_; return old; }
    bool operator==(const iterator& other) const { return i_ == other.i_; }

   private:
    const AssetTable* table_ = nullptr;
    std::size_t i_ = 0;
  };
  iterator begin() const { return {this, 0}; }
  iterator end() const { return {this, entries_.size()}; }

 private:
  std::span<const AssetEntry> entries_;
  std::span<const AssetStream> streams_;
  std::span<const std::string_view> global_hashes_;
  std::span<const PageScriptHashes> pages_;
};

// The media type served for a path, by its extension.
std::string_view mime_type_of(std::string_view path);

}  // namespace bv
