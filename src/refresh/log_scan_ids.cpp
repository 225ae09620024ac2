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

}  // namespace

// Offset 0 of the arena is never an id, so an empty slot is the word 0.
IdSet::IdSet() : table_(4096, 0), arena_(1, '\0') {}

bool IdSet::insert(std::string_view id) {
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
      if (++count_ * 2 > table_.size()) grow();
      return true;
    }
    if ((slot & kTagMask) != tag) continue;
    const char* stored = arena_.data() + (slot >> kTagBits);
    uint32_t len;
    std::memcpy(&len, stored, sizeof len);
    if (len == id.size() && std::memcmp(stored + sizeof len, id.data(), id.size()) == 0) return false;
  }
}

void IdSet::grow() {
  std::vector<uint64_t> old(table_.size() * 2, 0);
  old.swap(table_);
  const size_t mask = table_.size() - 1;
  for (const uint64_t slot : old) {
    if (slot == 0) continue;
    const char* stored = arena_.data() + (slot >> kTagBits);
    uint32_t len;
    std::memcpy(&len, stored, sizeof len);
    size_t i = hash_bytes({stored + sizeof len, len}) & mask;
    while (table_[i] != 0) i = (i + 1) & mask;
    table_[i] = slot;
  }
}

}  // namespace bv::log_scan
