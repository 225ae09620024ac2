// A compact set of message ids for the conversation-log scan.
#include "refresh/log_scan_ids.hpp"

#include <cstring>

namespace bv::log_scan {
namespace {

constexpr uint64_t kMul = 0x9e3779b97f4a7c15ULL;
constexpr unsigned kTagBits = 24;
constexpr uint64_t kTagMask = (uint64_t{1} << kTagBits) - 1;

// One multiply per eight bytes and a final mix; ids are short texts from the logs, not
// chosen against us.
uint64_t hash_bytes(std::string_view s) {
  uint64_t h = 0x243f6a8885a308d3ULL ^ s.size();
  size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    h = (h ^ w) * kMul;
    h ^= h >> 29;
  }
  uint64_t w = 0;
  std::memcpy(&w, s.data() + i, s.size() - i);
  h = (h ^ w) * kMul;
  h ^= h >> 32;
  h *= 0xd6e8feb86659fd93ULL;
  return h ^ (h >> 32);
}

// The arena's id at `offset`.
inline std::string_view stored_id(const std::string& arena, size_t offset) {
  uint32_t len;
  std::memcpy(&len, arena.data() + offset, sizeof len);
  return {arena.data() + offset + sizeof len, len};
}

}  // namespace

// Offset 0 of the arena is never an id, so an empty slot is the word 0. Room for a
// typical week of ids from the start: growing and rehashing cost more than the space.
IdSet::IdSet() : table_(16384, 0), arena_(1, '\0') { arena_.reserve(size_t{1} << 18); }

bool IdSet::insert(std::string_view id) {
  // A message is written over several lines in a row, each with its id: compare with
  // the id met last before hashing.
  if (last_ != 0 && stored_id(arena_, last_) == id) return false;
  const uint64_t h = hash_bytes(id);
  const uint64_t tag = (h >> 40) & kTagMask;
  const size_t mask = table_.size() - 1;
  for (size_t i = h & mask;; i = (i + 1) & mask) {
    const uint64_t slot = table_[i];
    if (slot == 0) {
      const uint64_t offset = arena_.size();
      const uint32_t len = static_cast<uint32_t>(id.size());
      arena_.append(reinterpret_cast<const char*>(&len), sizeof len);
      arena_.append(id);
      table_[i] = (offset << kTagBits) | tag;
      last_ = offset;
      if (++count_ * 2 > table_.size()) grow();
      return true;
    }
    if ((slot & kTagMask) != tag) continue;
    if (stored_id(arena_, slot >> kTagBits) == id) {
      last_ = slot >> kTagBits;
      return false;
    }
  }
}

void IdSet::grow() {
  std::vector<uint64_t> old(table_.size() * 2, 0);
  old.swap(table_);
  const size_t mask = table_.size() - 1;
  for (const uint64_t slot : old) {
    if (slot == 0) continue;
    size_t i = hash_bytes(stored_id(arena_, slot >> kTagBits)) & mask;
    while (table_[i] != 0) i = (i + 1) & mask;
    table_[i] = slot;
  }
}

}  // namespace bv::log_scan
