// A compact set of message ids for the conversation-log scan.
#include "refresh/log_scan_ids.hpp"

#include <cstring>

namespace bv::log_scan {
namespace {

uint64_t mix(uint64_t h) {
  h ^= h >> 32;
  h *= 0xd6e8feb86659fd93ULL;
  h ^= h >> 32;
  h *= 0xd6e8feb86659fd93ULL;
  h ^= h >> 32;
  return h;
}

// Eight bytes at a time; ids are short texts from the logs, not chosen against us.
uint64_t hash_bytes(std::string_view s) {
  uint64_t h = 0x9e3779b97f4a7c15ULL ^ s.size();
  size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    h = mix(h ^ w);
  }
  uint64_t w = 0;
  std::memcpy(&w, s.data() + i, s.size() - i);
  return mix(h ^ w ^ 0xff51afd7ed558ccdULL);
}

}  // namespace

IdSet::IdSet() : table_(1024) {}

bool IdSet::insert(std::string_view id) {
  const uint64_t h = hash_bytes(id);
  const size_t mask = table_.size() - 1;
  for (size_t i = h & mask;; i = (i + 1) & mask) {
    Entry& e = table_[i];
    if (!e.used) {
      e = {h, arena_.size(), static_cast<uint32_t>(id.size()), true};
      arena_.append(id);
      if (++count_ * 2 > table_.size()) grow();
      return true;
    }
    if (e.hash == h && e.length == id.size() &&
        std::memcmp(arena_.data() + e.offset, id.data(), id.size()) == 0)
      return false;
  }
}

void IdSet::grow() {
  std::vector<Entry> old(table_.size() * 2);
  old.swap(table_);
  const size_t mask = table_.size() - 1;
  for (const Entry& e : old) {
    if (!e.used) continue;
    size_t i = e.hash & mask;
    while (table_[i].used) i = (i + 1) & mask;
    table_[i] = e;
  }
}

}  // namespace bv::log_scan
