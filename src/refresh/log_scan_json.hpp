// Checks that one log line is a single JSON value and keeps only the few members the
// token counts read, named by a small tree of object keys.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bv::log_scan {

// What the parser keeps of the value under a key.
enum class Keep : uint8_t {
  nothing,   // an object whose members the tree names further down
  text,      // a string
  count,     // an integer without fraction or exponent that fits 64 bits unsigned, else 0
  presence,  // only that the member exists (its object members may be named below)
};

// One key of the tree; nodes are listed in preorder and node 0 is the top-level value.
struct KeyPath {
  std::string_view key;
  int parent;
  Keep keep;
};

class LineParser {
 public:
  explicit LineParser(std::span<const KeyPath> tree);

  // True when [p, end) is exactly one JSON value with optional white space around it.
  // Members met twice keep the last one. Reads up to kReadSlack bytes past end and two
  // bytes before p.
  bool parse(const char* p, const char* end);

  // Results of the last successful parse.
  bool present(int node) const { return slots_[node].present; }
  uint64_t count(int node) const { return slots_[node].count; }
  // The unescaped string of a text node (valid until the next parse).
  std::string_view text(int node);

 private:
  struct Slot {
    bool present = false;
    bool escaped = false;
    const char* raw = nullptr;
    size_t raw_len = 0;
    uint64_t count = 0;
    std::string decoded;
  };
  struct Frame {
    bool object;
    int node;  // tree node of the container, -1 when the tree names nothing inside
  };

  int child_named(int parent, const char* key, size_t len);
  int escaped_child_named(int parent, const char* key, size_t len);
  void reset(int node);

  std::vector<KeyPath> tree_;
  std::vector<int> subtree_end_;  // one past the last descendant of each node
  std::vector<std::string> padded_keys_;
  struct Child {
    uint64_t head;  // the key's first eight bytes, zero-filled
    uint64_t tail;  // its last eight bytes, for keys of 9 to 16 bytes
    uint32_t len;
    int node;
  };
  std::vector<Child> children_;
  std::vector<int> first_child_;  // each node's children are [first_child_[i], first_child_[i + 1])
  std::vector<Slot> slots_;
  std::vector<Frame> stack_;
  std::string key_scratch_;
};

// Unescapes the body of a JSON string that has been checked; \u escapes become UTF-8,
// a lone surrogate its three-byte form.
void unescape_json_string(std::string_view raw, std::string& out);

}  // namespace bv::log_scan
