// The Claude message ids one scan has counted: the ids in one arena and an open-addressed
// table of one word per slot, a few bytes per id beyond its text.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bv::log_scan {

class IdSet {
 public:
  IdSet();
  // Adds the id; false when it was already there.
  bool insert(std::string_view id);
  size_t size() const { return count_; }

 private:
  void grow();

  // One word per slot: the arena offset of the id (its 32-bit length, then its bytes)
  // above a 24-bit tag of its hash; 0 is an empty slot.
  std::vector<uint64_t> table_;
  std::string arena_;
  size_t count_ = 0;
  size_t last_ = 0;  // arena offset of the id met last, 0 before the first
};

}  // namespace bv::log_scan
