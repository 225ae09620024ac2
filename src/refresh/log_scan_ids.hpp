// The Claude message ids one scan has counted: the id bytes in one arena and an
// open-addressed table of (hash, offset, length), a few bytes per id beyond its text.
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
  struct Entry {
    uint64_t hash = 0;
    uint64_t offset = 0;
    uint32_t length = 0;
    bool used = false;
  };
  void grow();

  std::vector<Entry> table_;
  std::string arena_;
  size_t count_ = 0;
};

}  // namespace bv::log_scan
