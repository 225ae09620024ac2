// A checking JSON reader for single log lines: the whole line is held to the JSON
// grammar, and only the members named by the key tree are kept.
#include "refresh/log_scan_json.hpp"

#include <cstring>

#include "core/text.hpp"
#include "refresh/log_scan_simd.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace bv::log_scan {
namespace {

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Any byte above a space settles it at once. A control byte other than tab, line feed or carriage
// return stops the loop too, and the caller's grammar check then rejects it.
inline const char* skip_ws(const char* p, const char* end) {
  if (p < end && static_cast<unsigned char>(*p) > ' ') [[likely]] return p;
  while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')) ++p;
  return p;
}

// Most strings are keys, words, ids and time stamps of up to 64 bytes: settle those
// inline and leave the rest to the vector kernel, whose set-up costs more than that.
inline const char* scan_string(const char* p, const char* end, bool& escaped) {
#if defined(__SSE2__)
  // Each load takes 16 bytes even when fewer are left, so it may read past `end` into the slack
  // that the line must have after it.
  for (int step = 0; step < 4; ++step, p += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Marks quotes, backslashes and control bytes. The unsigned minimum equals the byte only for
    // values up to 0x1F, so UTF-8 bytes from 0x80 up are not taken for control bytes.
    __m128i s = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))),
        _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1F)), v));
    uint32_t m = static_cast<uint32_t>(_mm_movemask_epi8(s));
    size_t avail = static_cast<size_t>(end - p);
    // Drops hits in the slack: with 5 bytes left the mask is 0x1F and only bits 0 to 4 count.
    if (avail < 16) m &= (uint32_t{1} << avail) - 1;
    if (m) {
      unsigned i = static_cast<unsigned>(__builtin_ctz(m));
      if (p[i] == '"') return p + i;
      // The first hit is a backslash or a control byte, which the kernel has to judge from that
      // position on.
      return string_end(p + i, end, escaped);
    }
    if (avail <= 16) return nullptr;
  }
  // p follows 16 plain bytes, as the kernel needs.
  return string_end(p, end, escaped);
#else
  return string_end(p, end, escaped);
#endif
}

// One JSON number at p; the position after it, or null when malformed. `value` is the
// number when it is a non-negative integer that fits 64 bits, else 0.
inline const char* scan_number(const char* p, const char* end, uint64_t& value) {
  // Needs p < end. A number that is well formed but not countable, such as -5, 1.0 or 1e3, still
  // passes the grammar and gives 0.
  bool negative = false;
  bool integral = true;
  bool overflow = false;
  uint64_t v = 0;
  if (*p == '-') {
    negative = true;
    if (++p >= end) return nullptr;
  }
  // Nothing more is read after a leading zero, so in "012" the position returned is at the 1,
  // where the parser finds neither a comma nor a closing bracket and rejects the line.
  if (*p == '0') {
    ++p;
  } else if (*p >= '1' && *p <= '9') {
    do {
      unsigned d = static_cast<unsigned>(*p - '0');
      // Tests before multiplying, so v never wraps: with v = 1844674407370955161 a next digit 5
      // gives exactly UINT64_MAX, while 6 sets the flag. The digits are still consumed to check
      // the rest.
      if (v > (UINT64_MAX - d) / 10)
        overflow = true;
      else
        v = v * 10 + d;
      ++p;
    } while (p < end && is_digit(*p));
  } else {
    return nullptr;
  }
  if (p < end && *p == '.') {
    ++p;
    if (p >= end || !is_digit(*p)) return nullptr;
    while (p < end && is_digit(*p)) ++p;
    integral = false;
  }
  if (p < end && (*p == 'e' || *p == 'E')) {
    ++p;
    if (p < end && (*p == '+' || *p == '-')) ++p;
    if (p >= end || !is_digit(*p)) return nullptr;
    while (p < end && is_digit(*p)) ++p;
    integral = false;
  }
  value = (!negative && integral && !overflow) ? v : 0;
  return p;
}

inline bool literal(const char*& p, const char* end, const char* word, size_t len) {
  if (static_cast<size_t>(end - p) < len || std::memcmp(p, word, len) != 0) return false;
  p += len;
  return true;
}

// Does not check its input: the four bytes must already be known to be hex digits. Setting bit
// 0x20 folds upper case to lower, so 'A' and 'a' both give 10.
unsigned hex4(const char* q) {
  unsigned v = 0;
  for (int k = 0; k < 4; ++k) {
    char c = q[k];
    unsigned d = is_digit(c) ? unsigned(c - '0') : unsigned((c | 0x20) - 'a' + 10);
    v = v * 16 + d;
  }
  return v;
}

}  // namespace

void unescape_json_string(std::string_view raw, std::string& out) {
  out.clear();
  const char* p = raw.data();
  const char* end = p + raw.size();
  while (p < end) {
    const char* bs = static_cast<const char*>(std::memchr(p, '\\', static_cast<size_t>(end - p)));
    if (!bs) {
      out.append(p, end);
      break;
    }
    out.append(p, bs);
    // Reading the byte after the backslash without a bounds check relies on the string having
    // passed the parser; a checked body cannot end in a lone backslash.
    char c = bs[1];
    p = bs + 2;
    switch (c) {
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u': {
        unsigned cp = hex4(p);
        p += 4;
        // A high surrogate joins the escape after it only when that is a low one: D83D then DE00
        // gives 0x10000 + 0xF400 + 0x200 = 0x1F600. Otherwise p stays put and the second escape is
        // decoded by itself.
        if (cp >= 0xD800 && cp < 0xDC00 && end - p >= 6 && p[0] == '\\' && p[1] == 'u') {
          unsigned lo = hex4(p + 2);
          if (lo >= 0xDC00 && lo < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
            p += 6;
          }
        }
        append_utf8(out, static_cast<char32_t>(cp));
        break;
      }
      default: out += c; break;  // " \ /
    }
  }
}

LineParser::LineParser(std::span<const KeyPath> tree) : tree_(tree.begin(), tree.end()) {
  const int n = static_cast<int>(tree_.size());
  subtree_end_.resize(tree_.size());
  for (int i = 0; i < n; ++i) {
    // Climbs from j until the ancestor is no longer above i; preorder makes the descendants of i
    // one unbroken run. In the Claude tree node 2 ends at 8, as 5 climbs through 4 to 2, and node
    // 3 ends at 4.
    int j = i + 1;
    for (; j < n; ++j) {
      int a = tree_[j].parent;
      while (a > i) a = tree_[a].parent;
      if (a != i) break;
    }
    subtree_end_[i] = j;
  }
  slots_.resize(tree_.size());
  for (const KeyPath& k : tree_) padded_keys_.push_back(std::string(k.key) + std::string(kReadSlack, '\0'));
  // Each node's children side by side, with their first eight bytes as one word.
  first_child_.assign(tree_.size() + 1, 0);
  for (int parent = 0; parent < n; ++parent) {
    first_child_[parent] = static_cast<int>(children_.size());
    for (int j = parent + 1; j < subtree_end_[parent]; ++j) {
      if (tree_[j].parent != parent) continue;
      const size_t len = tree_[j].key.size();
      Child c{0, 0, static_cast<uint32_t>(len), j};
      std::memcpy(&c.head, padded_keys_[j].data(), 8);
      // The two words overlap for keys under 16 bytes: "total_tokens" has the head "total_to" and
      // the tail "l_tokens", which together cover every byte.
      if (len > 8) std::memcpy(&c.tail, padded_keys_[j].data() + len - 8, 8);
      children_.push_back(c);
    }
  }
  // The closing entry lets the last node look up its end through first_child_[i + 1] like the
  // others.
  first_child_[tree_.size()] = static_cast<int>(children_.size());
  stack_.resize(64);
}

// Ask present() first: reset() leaves the raw pointer of an earlier line in place. Without escapes
// the view points into the line itself, so it lasts only as long as that buffer.
std::string_view LineParser::text(int node) {
  Slot& s = slots_[node];
  if (!s.escaped) return {s.raw, s.raw_len};
  unescape_json_string({s.raw, s.raw_len}, s.decoded);
  return s.decoded;
}

// Clears the node and its descendants, which lie side by side in preorder.
void LineParser::reset(int node) {
  for (int j = node; j < subtree_end_[node]; ++j) {
    Slot& s = slots_[j];
    s.present = false;
    s.escaped = false;
    s.count = 0;
  }
}

// Keys with escapes are rare; they are unescaped first, out of line.
int LineParser::escaped_child_named(int parent, const char* key, size_t len) {
  unescape_json_string(std::string_view(key, len), key_scratch_);
  const size_t n = key_scratch_.size();
  key_scratch_.append(kReadSlack, '\0');
  return child_named(parent, key_scratch_.data(), n);
}

// The key has kReadSlack readable bytes after it (the line's slack, or the scratch's).
inline int LineParser::child_named(int parent, const char* key, size_t len) {
  uint64_t head;
  std::memcpy(&head, key, 8);
  // Blanks the bytes after a short key to match the zero-filled head; "id" keeps the low 16 bits.
  // A length of 8 must skip this, since a shift by 64 is undefined.
  if (len < 8) head &= (uint64_t{1} << (8 * len)) - 1;
  for (int k = first_child_[parent], last = first_child_[parent + 1]; k < last; ++k) {
    const Child& c = children_[k];
    if (c.len != len || c.head != head) continue;
    if (len <= 8) return c.node;
    if (len <= 16) {
      uint64_t tail;
      std::memcpy(&tail, key + len - 8, 8);
      if (tail == c.tail) return c.node;
    } else if (std::memcmp(key + 8, padded_keys_[c.node].data() + 8, len - 8) == 0) {
      return c.node;
    }
  }
  return -1;
}

// A state machine over three labels with its own stack, so deep nesting grows a vector and not the
// call stack. After a false return the slots may hold part of the line.
bool LineParser::parse(const char* p, const char* end) {
  reset(0);
  size_t depth = 0;  // frames in use at the front of stack_
  auto push = [&](Frame f) {
    if (depth == stack_.size()) stack_.resize(2 * depth);
    stack_[depth++] = f;
  };
  int node = 0;  // tree node of the value about to be read, -1 when not named

value:
  p = skip_ws(p, end);
  if (p >= end) return false;
  switch (*p) {
    case '{':
      p = skip_ws(p + 1, end);
      if (p < end && *p == '}') {
        ++p;
        goto after_value;
      }
      push({true, node});
      goto member;
    case '[':
      p = skip_ws(p + 1, end);
      if (p < end && *p == ']') {
        ++p;
        goto after_value;
      }
      push({false, -1});
      // Array elements have no name in the tree, so objects inside an array are checked but never
      // matched.
      node = -1;
      goto value;
    case '"': {
      bool escaped = false;
      const char* q = scan_string(p + 1, end, escaped);
      if (!q) return false;
      // A value of another type, such as null, leaves the slot absent.
      if (node >= 0 && tree_[node].keep == Keep::text) {
        Slot& s = slots_[node];
        s.present = true;
        s.escaped = escaped;
        s.raw = p + 1;
        s.raw_len = static_cast<size_t>(q - (p + 1));
      }
      p = q + 1;
      goto after_value;
    }
    case 't':
      if (!literal(p, end, "true", 4)) return false;
      goto after_value;
    case 'f':
      if (!literal(p, end, "false", 5)) return false;
      goto after_value;
    case 'n':
      if (!literal(p, end, "null", 4)) return false;
      goto after_value;
    default: {
      uint64_t v = 0;
      const char* q = scan_number(p, end, v);
      if (!q) return false;
      if (node >= 0 && tree_[node].keep == Keep::count) {
        slots_[node].present = true;
        slots_[node].count = v;
      }
      p = q;
      goto after_value;
    }
  }

member:
  p = skip_ws(p, end);
  if (p >= end || *p != '"') return false;
  {
    bool escaped = false;
    const char* q = scan_string(p + 1, end, escaped);
    if (!q) return false;
    int parent = stack_[depth - 1].node;
    const size_t key_len = static_cast<size_t>(q - (p + 1));
    node = parent < 0 ? -1
           : escaped  ? escaped_child_named(parent, p + 1, key_len)
                      : child_named(parent, p + 1, key_len);
    p = skip_ws(q + 1, end);
    if (p >= end || *p != ':') return false;
    ++p;
    if (node >= 0) {
      // Clearing the whole subtree matters: after a second "usage" object, counts from the first
      // must not remain for members the second lacks.
      reset(node);  // a repeated member replaces the earlier one
      // Set before the value is read, so "usage":null also counts as present.
      if (tree_[node].keep == Keep::presence) slots_[node].present = true;
    }
    goto value;
  }

after_value:
  p = skip_ws(p, end);
  if (depth == 0) return p == end;
  if (p >= end) return false;
  if (*p == ',') {
    ++p;
    // Going back to the member state demands a quote, which rejects {"a":1,}; for [1,] the value
    // state fails on the bracket.
    if (stack_[depth - 1].object) goto member;
    node = -1;
    goto value;
  }
  if (*p == (stack_[depth - 1].object ? '}' : ']')) {
    ++p;
    --depth;
    goto after_value;
  }
  return false;
}

}  // namespace bv::log_scan
