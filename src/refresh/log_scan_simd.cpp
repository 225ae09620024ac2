// Vector kernels of the conversation-log scan, with the choice of instruction set made
// once at start-up.
#include "refresh/log_scan_simd.hpp"

#include <cstdint>
#include <cstring>
#include <vector>

#include <simdjson.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define BV_LOG_SCAN_X86 1
#endif

namespace bv::log_scan {
namespace {

bool is_hex(unsigned char c) {
  return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
}

// Compares the marker at every position from p on, for the tail a vector loop leaves.
const char* find_marker_plain(const char* p, const char* end, const Marker& m) {
  const size_t n = m.text.size();
  if (n == 0 || static_cast<size_t>(end - p) < n) return nullptr;
  for (const char* last = end - n; p <= last; ++p) {
    p = static_cast<const char*>(std::memchr(p, m.text[0], static_cast<size_t>(last - p) + 1));
    if (!p) return nullptr;
    if (std::memcmp(p, m.text.data(), n) == 0) return p;
  }
  return nullptr;
}

MarkerLine next_marker_line_plain(const char* p, const char* end, const Marker& m) {
  MarkerLine r;
  r.hit = find_marker_plain(p, end, m);
  const char* checked_to = end;
  if (r.hit) {
    r.line_end = static_cast<const char*>(std::memchr(r.hit, '\n', static_cast<size_t>(end - r.hit)));
    checked_to = r.line_end;
  }
  r.bad = !simdjson::validate_utf8(p, static_cast<size_t>(checked_to - p));
  return r;
}

// One escape at `bs` (a backslash); the position after it, or null when malformed.
inline const char* after_escape(const char* bs, const char* end) {
  size_t len = escape_length(bs + 1, end);
  return len ? bs + 1 + len : nullptr;
}

const char* string_end_plain(const char* p, const char* end, bool& escaped) {
  while (p < end) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c == '"') return p;
    if (c < 0x20) return nullptr;
    if (c == '\\') {
      escaped = true;
      p = after_escape(p, end);
      if (!p) return nullptr;
    } else {
      ++p;
    }
  }
  return nullptr;
}

#ifdef BV_LOG_SCAN_X86

// Walks the special bytes (quote, backslash, control) of one block of Width bytes at p,
// of which `avail` belong to the string. True when done, with the closing quote or null
// (a fault) in `result`; false with p moved to where scanning goes on.
template <unsigned Width>
inline bool walk_specials(uint32_t m, const char*& p, const char* end, size_t avail,
                          bool& escaped, const char*& result) {
  if (avail < Width) m &= (uint32_t{1} << avail) - 1;
  while (m) {
    unsigned i = static_cast<unsigned>(__builtin_ctz(m));
    char c = p[i];
    if (c == '"') {
      result = p + i;
      return true;
    }
    if (c != '\\') {
      result = nullptr;
      return true;
    }
    escaped = true;
    const char* next = after_escape(p + i, end);
    if (!next) {
      result = nullptr;
      return true;
    }
    size_t adv = static_cast<size_t>(next - p);
    if (adv >= Width) {
      p = next;
      return false;
    }
    m &= ~uint32_t{0} << adv;
  }
  if (avail <= Width) {
    result = nullptr;
    return true;
  }
  p += Width;
  return false;
}

const char* string_end_sse2(const char* p, const char* end, bool& escaped) {
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i bslash = _mm_set1_epi8('\\');
  const __m128i ctl = _mm_set1_epi8(0x1F);
  const char* result = nullptr;
  while (p < end) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i s = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, bslash)),
                             _mm_cmpeq_epi8(_mm_min_epu8(v, ctl), v));
    uint32_t m = static_cast<uint32_t>(_mm_movemask_epi8(s));
    if (walk_specials<16>(m, p, end, static_cast<size_t>(end - p), escaped, result)) return result;
  }
  return nullptr;
}

// 64 bytes at a time without a branch per escape: the masks of quotes, backslashes,
// control bytes and escape letters give the escaped positions, the first unescaped
// quote and any fault before it at once.
struct Masks64 {
  uint64_t quote, backslash, control, escape_letter, letter_u;
};

__attribute__((target("avx2"))) inline uint64_t join(__m256i lo, __m256i hi) {
  return static_cast<uint32_t>(_mm256_movemask_epi8(lo)) |
         (uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(hi))} << 32);
}

__attribute__((target("avx2"))) inline Masks64 classify64(const char* p) {
  // Nibble tables: a byte is in a set when its low- and high-nibble entries share a bit.
  // Escape letters " \ / b f n r t u: high nibbles 2, 5, 6, 7 are bits 1, 2, 4, 8.
  const __m256i esc_lo = _mm256_setr_epi8(0, 0, 13, 0, 8, 8, 4, 0, 0, 0, 0, 0, 2, 0, 4, 1,
                                          0, 0, 13, 0, 8, 8, 4, 0, 0, 0, 0, 0, 2, 0, 4, 1);
  const __m256i esc_hi = _mm256_setr_epi8(0, 0, 1, 0, 0, 2, 4, 8, 0, 0, 0, 0, 0, 0, 0, 0,
                                          0, 0, 1, 0, 0, 2, 4, 8, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m256i low4 = _mm256_set1_epi8(0x0F);
  const __m256i zero = _mm256_setzero_si256();
  __m256i v[2] = {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)),
                  _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32))};
  __m256i q[2], b[2], c[2], e[2], u[2];
  for (int k = 0; k < 2; ++k) {
    __m256i lo = _mm256_and_si256(v[k], low4);
    __m256i hi = _mm256_and_si256(_mm256_srli_epi16(v[k], 4), low4);
    q[k] = _mm256_cmpeq_epi8(v[k], _mm256_set1_epi8('"'));
    b[k] = _mm256_cmpeq_epi8(v[k], _mm256_set1_epi8('\\'));
    c[k] = _mm256_cmpeq_epi8(_mm256_min_epu8(v[k], _mm256_set1_epi8(0x1F)), v[k]);
    u[k] = _mm256_cmpeq_epi8(v[k], _mm256_set1_epi8('u'));
    e[k] = _mm256_cmpeq_epi8(
        _mm256_and_si256(_mm256_shuffle_epi8(esc_lo, lo), _mm256_shuffle_epi8(esc_hi, hi)), zero);
  }
  return {join(q[0], q[1]), join(b[0], b[1]), join(c[0], c[1]), ~join(e[0], e[1]),
          join(u[0], u[1])};
}

// Hex digits of 64 bytes, only needed around \u escapes: high nibble 3 (bit 1) with low
// 0-9, high 4 or 6 (bit 2) with low 1-6.
__attribute__((target("avx2"))) inline uint64_t hex64(const char* p) {
  const __m256i hex_lo = _mm256_setr_epi8(1, 3, 3, 3, 3, 3, 3, 1, 1, 1, 0, 0, 0, 0, 0, 0,
                                          1, 3, 3, 3, 3, 3, 3, 1, 1, 1, 0, 0, 0, 0, 0, 0);
  const __m256i hex_hi = _mm256_setr_epi8(0, 0, 0, 1, 2, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                          0, 0, 0, 1, 2, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m256i low4 = _mm256_set1_epi8(0x0F);
  __m256i h[2];
  for (int k = 0; k < 2; ++k) {
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * k));
    __m256i lo = _mm256_and_si256(v, low4);
    __m256i hi = _mm256_and_si256(_mm256_srli_epi16(v, 4), low4);
    h[k] = _mm256_cmpeq_epi8(
        _mm256_and_si256(_mm256_shuffle_epi8(hex_lo, lo), _mm256_shuffle_epi8(hex_hi, hi)),
        _mm256_setzero_si256());
  }
  return ~join(h[0], h[1]);
}

// Most blocks of a long string hold only one-letter escapes other than \u, in backslash
// runs of one or two, and no control byte. There a byte is escaped exactly when one lone
// backslash stands before it, so the closing quote and any fault are found with a few
// compares. Any other block takes the exact reading of classify64, with the escape
// state carried in from the block before.
struct FastConsts {
  __m256i one_lo, one_hi, low4, bs, quote, ctl;
};

__attribute__((target("avx2"))) inline FastConsts fast_consts() {
  // One-letter escapes other than \u: " \ / b f n r t, as nibble tables.
  return {_mm256_setr_epi8(0, 0, 13, 0, 8, 0, 4, 0, 0, 0, 0, 0, 2, 0, 4, 1,
                           0, 0, 13, 0, 8, 0, 4, 0, 0, 0, 0, 0, 2, 0, 4, 1),
          _mm256_setr_epi8(0, 0, 1, 0, 0, 2, 4, 8, 0, 0, 0, 0, 0, 0, 0, 0,
                           0, 0, 1, 0, 0, 2, 4, 8, 0, 0, 0, 0, 0, 0, 0, 0),
          _mm256_set1_epi8(0x0F), _mm256_set1_epi8('\\'), _mm256_set1_epi8('"'),
          _mm256_set1_epi8(0x1F)};
}

// 32 bytes at q: unescaped quotes in `stop`, what the fast reading cannot settle in
// `trouble`, backslashes in `backslash`.
__attribute__((target("avx2"), always_inline)) inline void fast_half(const char* q, const FastConsts& c,
                                                                     __m256i& stop, __m256i& trouble,
                                                                     __m256i& backslash) {
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
  const __m256i b0 = _mm256_cmpeq_epi8(v, c.bs);
  const __m256i b1 = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(q - 1)), c.bs);
  const __m256i b2 = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(q - 2)), c.bs);
  const __m256i escaped = _mm256_andnot_si256(b2, b1);
  const __m256i quote = _mm256_cmpeq_epi8(v, c.quote);
  const __m256i ctl = _mm256_cmpeq_epi8(_mm256_min_epu8(v, c.ctl), v);
  const __m256i lo = _mm256_and_si256(v, c.low4);
  const __m256i hi = _mm256_and_si256(_mm256_srli_epi16(v, 4), c.low4);
  const __m256i not_one = _mm256_cmpeq_epi8(
      _mm256_and_si256(_mm256_shuffle_epi8(c.one_lo, lo), _mm256_shuffle_epi8(c.one_hi, hi)),
      _mm256_setzero_si256());
  const __m256i run3 = _mm256_and_si256(b0, _mm256_and_si256(b1, b2));
  stop = _mm256_andnot_si256(escaped, quote);
  trouble = _mm256_or_si256(_mm256_or_si256(ctl, run3), _mm256_and_si256(escaped, not_one));
  backslash = b0;
}

// Whether the byte at p is escaped as the fast reading sees it: one lone backslash before.
inline uint64_t lone_backslash_before(const char* p) { return p[-1] == '\\' && p[-2] != '\\' ? 1 : 0; }

// The exact reading of one block. True when the string is settled there, with the
// closing quote or null (a fault) in `result`; false when it goes on into the next
// block, with the escape state for that block.
__attribute__((target("avx2"))) inline bool exact_block(const char* p, const char* end,
                                                        bool& escaped, uint64_t& carried_escape,
                                                        uint64_t& carried_hex,
                                                        const char*& result) {
  constexpr uint64_t kEven = 0x5555555555555555ULL;
  const Masks64 m = classify64(p);
  const size_t avail = static_cast<size_t>(end - p);
  const uint64_t live = avail >= 64 ? ~uint64_t{0} : (uint64_t{1} << avail) - 1;

  // Escaped bytes: every second byte of a backslash run, counted from its start.
  const uint64_t backslash = m.backslash & ~carried_escape;
  const uint64_t follows = (backslash << 1) | carried_escape;
  const uint64_t odd_starts = backslash & ~kEven & ~follows;
  uint64_t even_runs;
  const bool carry = __builtin_add_overflow(odd_starts, backslash, &even_runs);
  const uint64_t esc = (kEven ^ (even_runs << 1)) & follows;

  const uint64_t u = esc & m.letter_u;
  const uint64_t need_hex = (u << 1) | (u << 2) | (u << 3) | (u << 4) | carried_hex;
  uint64_t bad = m.control | (esc & ~m.escape_letter);
  if (need_hex) bad |= need_hex & ~hex64(p);

  const uint64_t stop = m.quote & ~esc & live;
  if (stop) {
    const unsigned pos = static_cast<unsigned>(__builtin_ctzll(stop));
    const uint64_t upto = pos == 63 ? ~uint64_t{0} : (uint64_t{2} << pos) - 1;
    result = (bad & upto) ? nullptr : p + pos;
    if (m.backslash & upto) escaped = true;
    return true;
  }
  if ((bad & live) || avail <= 64) {
    result = nullptr;
    return true;
  }
  if (m.backslash) escaped = true;
  carried_escape = carry ? 1 : 0;
  carried_hex = (u >> 63) | (u >> 62) | (u >> 61) | (u >> 60);
  return false;
}

// Exact blocks from p until the string is settled (true, with the result) or the fast
// reading can take over again at p (false).
struct ExactRun {
  bool done;
  const char* at;  // the result when done, else where the fast reading goes on
};

__attribute__((target("avx2"), noinline)) ExactRun exact_run(const char* p, const char* end, bool& escaped,
                                                              uint64_t carried_escape) {
  uint64_t carried_hex = 0;
  const char* result = nullptr;
  for (;;) {
    if (p >= end || exact_block(p, end, escaped, carried_escape, carried_hex, result)) return {true, result};
    p += 64;
    if (carried_hex == 0 && carried_escape == lone_backslash_before(p) && end - p >= 64) return {false, p};
  }
}

// Needs p[-2] and p[-1] readable, p[-1] not a backslash (p follows an opening quote or a
// plain byte).
__attribute__((target("avx2"))) const char* string_end_avx2(const char* p, const char* end,
                                                             bool& escaped) {
  __m256i seen_bs = _mm256_setzero_si256();
  const FastConsts c = fast_consts();
  for (;;) {
    // The run of backslashes before p is a lone one or none here, as the fast reading
    // assumes.
    for (; end - p >= 64; p += 64) {
      __m256i stop0, stop1, trouble0, trouble1, bs0, bs1;
      fast_half(p, c, stop0, trouble0, bs0);
      fast_half(p + 32, c, stop1, trouble1, bs1);
      const __m256i any = _mm256_or_si256(_mm256_or_si256(stop0, trouble0), _mm256_or_si256(stop1, trouble1));
      if (_mm256_testz_si256(any, any)) {
        seen_bs = _mm256_or_si256(seen_bs, _mm256_or_si256(bs0, bs1));
        continue;
      }
      const uint64_t stop = join(stop0, stop1);
      const uint64_t trouble = join(trouble0, trouble1);
      if (stop) {
        const unsigned pos = static_cast<unsigned>(__builtin_ctzll(stop));
        const uint64_t upto = pos == 63 ? ~uint64_t{0} : (uint64_t{2} << pos) - 1;
        if (!(trouble & upto)) {
          if ((join(bs0, bs1) & upto) || !_mm256_testz_si256(seen_bs, seen_bs)) escaped = true;
          return p + pos;
        }
      }
      break;
    }
    const ExactRun run = exact_run(p, end, escaped, lone_backslash_before(p));
    if (run.done) {
      if (run.at && !_mm256_testz_si256(seen_bs, seen_bs)) escaped = true;
      return run.at;
    }
    p = run.at;
  }
}

// Compares a whole marker at a candidate position: two overlapping words for markers of
// 4 to 16 bytes, memcmp otherwise.
class MarkerMatch {
 public:
  explicit MarkerMatch(const Marker& m) : text_(m.text.data()), n_(m.text.size()) {
    w_ = n_ >= 8 ? 8 : 4;
    if (n_ >= 4 && n_ <= 16) {
      std::memcpy(&head_, text_, w_);
      std::memcpy(&tail_, text_ + n_ - w_, w_);
    }
  }
  bool at(const char* p) const {
    if (n_ < 4 || n_ > 16) return std::memcmp(p, text_, n_) == 0;
    uint64_t a = 0, b = 0;
    std::memcpy(&a, p, w_);
    std::memcpy(&b, p + n_ - w_, w_);
    return a == head_ && b == tail_;
  }

 private:
  const char* text_;
  size_t n_, w_;
  uint64_t head_ = 0, tail_ = 0;
};

const char* find_marker_sse2(const char* p, const char* end, const Marker& m) {
  const size_t n = m.text.size();
  const MarkerMatch match(m);
  const __m128i a = _mm_set1_epi8(m.text[m.probe_a]);
  const __m128i b = _mm_set1_epi8(m.text[m.probe_b]);
  for (; static_cast<size_t>(end - p) >= n + 16; p += 16) {
    __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + m.probe_a));
    __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + m.probe_b));
    uint32_t bits = static_cast<uint32_t>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(va, a), _mm_cmpeq_epi8(vb, b))));
    while (bits) {
      unsigned i = static_cast<unsigned>(__builtin_ctz(bits));
      if (match.at(p + i)) return p + i;
      bits &= bits - 1;
    }
  }
  return find_marker_plain(p, end, m);
}

__attribute__((target("avx2"))) const char* find_marker_avx2(const char* p, const char* end,
                                                              const Marker& m) {
  const size_t n = m.text.size();
  const MarkerMatch match(m);
  const __m256i a = _mm256_set1_epi8(m.text[m.probe_a]);
  const __m256i b = _mm256_set1_epi8(m.text[m.probe_b]);
  const size_t probe_a = m.probe_a, probe_b = m.probe_b;
  for (; static_cast<size_t>(end - p) >= n + 64; p += 64) {
    const char* pa = p + probe_a;
    const char* pb = p + probe_b;
    __m256i h0 = _mm256_and_si256(
        _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(pa)), a),
        _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(pb)), b));
    __m256i h1 = _mm256_and_si256(
        _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(pa + 32)), a),
        _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(pb + 32)), b));
    __m256i any = _mm256_or_si256(h0, h1);
    if (_mm256_testz_si256(any, any)) continue;
    uint64_t bits = join(h0, h1);
    while (bits) {
      unsigned i = static_cast<unsigned>(__builtin_ctzll(bits));
      if (match.at(p + i)) return p + i;
      bits &= bits - 1;
    }
  }
  return find_marker_plain(p, end, m);
}

// UTF-8 check of the blocks that hold non-ASCII bytes, after Keiser and Lemire's lookup
// method: three nibble tables classify each pair of neighbouring bytes, and the third
// and fourth bytes of long sequences are checked with saturating subtractions. Plain
// ASCII blocks skip it.
template <int N>
__attribute__((target("avx2"), always_inline)) inline __m256i bytes_before(__m256i input, __m256i prev) {
  return _mm256_alignr_epi8(input, _mm256_permute2x128_si256(prev, input, 0x21), 16 - N);
}

__attribute__((target("avx2"), always_inline)) inline __m256i utf8_errors(__m256i input, __m256i prev) {
  constexpr char kTooShort = 1 << 0, kTooLong = 1 << 1, kOverlong3 = 1 << 2, kTooLarge = 1 << 3,
                 kSurrogate = 1 << 4, kOverlong2 = 1 << 5, kTooLarge1000 = 1 << 6, kOverlong4 = 1 << 6;
  constexpr char kTwoConts = static_cast<char>(1 << 7);
  constexpr char kCarry = kTooShort | kTooLong | kTwoConts;
  constexpr char kC = kTooShort | kOverlong2, kE = kTooShort | kOverlong3 | kSurrogate,
                 kF = kTooShort | kTooLarge | kTooLarge1000 | kOverlong4;
  constexpr char kL0 = kCarry | kOverlong3 | kOverlong2 | kOverlong4, kL1 = kCarry | kOverlong2,
                 kL4 = kCarry | kTooLarge, kL5 = kCarry | kTooLarge | kTooLarge1000,
                 kLD = kCarry | kTooLarge | kTooLarge1000 | kSurrogate;
  constexpr char kH8 = kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge1000 | kOverlong4,
                 kH9 = kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge,
                 kHA = kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge;
  constexpr char kL = kTooLong, kT = kTwoConts, kS = kTooShort;
  const __m256i low4 = _mm256_set1_epi8(0x0F);
  const __m256i prev1 = bytes_before<1>(input, prev);
  const __m256i byte1_high = _mm256_shuffle_epi8(
      _mm256_setr_epi8(kL, kL, kL, kL, kL, kL, kL, kL, kT, kT, kT, kT, kC, kTooShort, kE, kF,
                       kL, kL, kL, kL, kL, kL, kL, kL, kT, kT, kT, kT, kC, kTooShort, kE, kF),
      _mm256_and_si256(_mm256_srli_epi16(prev1, 4), low4));
  const __m256i byte1_low = _mm256_shuffle_epi8(
      _mm256_setr_epi8(kL0, kL1, kCarry, kCarry, kL4, kL5, kL5, kL5, kL5, kL5, kL5, kL5, kL5, kLD, kL5, kL5,
                       kL0, kL1, kCarry, kCarry, kL4, kL5, kL5, kL5, kL5, kL5, kL5, kL5, kL5, kLD, kL5, kL5),
      _mm256_and_si256(prev1, low4));
  const __m256i byte2_high = _mm256_shuffle_epi8(
      _mm256_setr_epi8(kS, kS, kS, kS, kS, kS, kS, kS, kH8, kH9, kHA, kHA, kS, kS, kS, kS,
                       kS, kS, kS, kS, kS, kS, kS, kS, kH8, kH9, kHA, kHA, kS, kS, kS, kS),
      _mm256_and_si256(_mm256_srli_epi16(input, 4), low4));
  const __m256i special = _mm256_and_si256(_mm256_and_si256(byte1_high, byte1_low), byte2_high);
  // Bytes two or three after the lead of a three- or four-byte sequence must continue it.
  const __m256i third = _mm256_subs_epu8(bytes_before<2>(input, prev), _mm256_set1_epi8(0xE0 - 0x80));
  const __m256i fourth = _mm256_subs_epu8(bytes_before<3>(input, prev), _mm256_set1_epi8(0xF0 - 0x80));
  const __m256i must_continue =
      _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(static_cast<char>(0x80)));
  return _mm256_xor_si256(must_continue, special);
}

// The UTF-8 check of the 64-byte block v0 v1 at q, after the 32 bytes `prev`. Errors go
// into `err`; a sequence left open at the block's end needs a continuation byte right
// after it (the block after is then non-ASCII and checked against this one).
// Out of line, so that the plain blocks' loop keeps its registers.
__attribute__((target("avx2"), noinline)) void utf8_block(__m256i v0, __m256i v1, __m256i prev, const char* q,
                                                          const char* end, __m256i& err, bool& bad) {
  const __m256i e0 = utf8_errors(v0, prev), e1 = utf8_errors(v1, v0);
  if (end - q < 64) [[unlikely]] {
    // The input ends with a line feed inside this block: nothing after it counts.
    const __m256i zero = _mm256_setzero_si256();
    const uint64_t flagged = ~join(_mm256_cmpeq_epi8(e0, zero), _mm256_cmpeq_epi8(e1, zero));
    if (flagged & ((uint64_t{1} << (end - q)) - 1)) bad = true;
    return;
  }
  err = _mm256_or_si256(err, _mm256_or_si256(e0, e1));
  const __m256i open_max = _mm256_setr_epi8(
      -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
      -1, -1, -1, static_cast<char>(0xF0 - 1), static_cast<char>(0xE0 - 1), static_cast<char>(0xC0 - 1));
  const __m256i open = _mm256_subs_epu8(v1, open_max);
  if (!_mm256_testz_si256(open, open) && (end - q <= 64 || static_cast<unsigned char>(q[64]) < 0x80)) bad = true;
}

// Reads up to 64 bytes past end (kReadSlack covers it) and up to 66 bytes before p (from
// the 64-byte boundary at or below p, Gap more); what stands there does not count. The
// marker's two probe bytes are Gap apart: a candidate is found where the second stands.
template <int Gap>
__attribute__((target("avx2"))) MarkerLine next_marker_line_gap(const char* p, const char* end, const Marker& m) {
  const size_t n = m.text.size();
  const size_t probe_b = m.probe_b;
  const MarkerMatch match(m);
  const __m256i a = _mm256_set1_epi8(m.text[m.probe_a]);
  const __m256i b = _mm256_set1_epi8(m.text[m.probe_b]);
  const __m256i high = _mm256_set1_epi8(static_cast<char>(0x80));
  __m256i err = _mm256_setzero_si256();
  __m256i prev = _mm256_setzero_si256();  // the 32 bytes before the block (ASCII before p)
  bool bad = false;
  MarkerLine r;
  unsigned from = 0;
  __m256i v0, v1;
  // Blocks on 64-byte boundaries, which this kind of processor loads faster; the bytes
  // of the first block before p read as zero (ASCII, no marker byte).
  const char* q = p - (reinterpret_cast<uintptr_t>(p) & 63);
  {
    alignas(64) static constexpr char kKeep[128] = {
        0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,
        0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,
        0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  -1, -1,
        -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
        -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
        -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    const char* keep = kKeep + 64 - (p - q);
    v0 = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(q)),
                          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(keep)));
    v1 = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + 32)),
                          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(keep + 32)));
  }
  goto loaded;
  for (; q < end; prev = v1, q += 64) {
    v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
    v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + 32));
  loaded:
    // The first probe byte from a second load Gap bytes back (the line's own bytes, or
    // the bytes before it, whose candidates are dropped below).
    const __m256i w0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q - Gap));
    const __m256i w1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + 32 - Gap));
    const __m256i h0 = _mm256_and_si256(_mm256_cmpeq_epi8(v0, b), _mm256_cmpeq_epi8(w0, a));
    const __m256i h1 = _mm256_and_si256(_mm256_cmpeq_epi8(v1, b), _mm256_cmpeq_epi8(w1, a));
    // Candidates are 0xFF bytes, so one test of the high bits covers them and the
    // non-ASCII bytes.
    const __m256i data = _mm256_or_si256(v0, v1);
    if (_mm256_testz_si256(_mm256_or_si256(_mm256_or_si256(h0, h1), data), high)) continue;
    if (!_mm256_testz_si256(data, high)) utf8_block(v0, v1, prev, q, end, err, bad);
    for (uint64_t bits = join(h0, h1); bits; bits &= bits - 1) {
      const unsigned j = static_cast<unsigned>(__builtin_ctzll(bits));
      const char* start = q + j - probe_b;
      if (start < p || start + n > end) continue;
      if (match.at(start)) {
        r.hit = start;
        from = j;
        goto found;
      }
    }
  }
  r.bad = bad || !_mm256_testz_si256(err, err);
  return r;

found:
  // The line feed after the marker: end follows one, so it is met before end.
  for (const __m256i lf = _mm256_set1_epi8('\n');;) {
    const uint64_t feeds = join(_mm256_cmpeq_epi8(v0, lf), _mm256_cmpeq_epi8(v1, lf)) & (~uint64_t{0} << from);
    if (feeds) {
      r.line_end = q + __builtin_ctzll(feeds);
      r.bad = bad || !_mm256_testz_si256(err, err);
      return r;
    }
    prev = v1;
    q += 64;
    from = 0;
    v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
    v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + 32));
    if (!_mm256_testz_si256(_mm256_or_si256(v0, v1), high)) utf8_block(v0, v1, prev, q, end, err, bad);
  }
}

MarkerLine next_marker_line_avx2(const char* p, const char* end, const Marker& m) {
  if (m.probe_a < m.probe_b && m.probe_b < m.text.size() && m.probe_b <= 32) {
    switch (m.probe_b - m.probe_a) {
      case 1: return next_marker_line_gap<1>(p, end, m);
      case 2: return next_marker_line_gap<2>(p, end, m);
      case 3: return next_marker_line_gap<3>(p, end, m);
      default: break;
    }
  }
  return next_marker_line_plain(p, end, m);
}

#endif  // BV_LOG_SCAN_X86

std::vector<KernelVariant> pick_kernels() {
  std::vector<KernelVariant> v{{"plain", find_marker_plain, string_end_plain, next_marker_line_plain}};
#ifdef BV_LOG_SCAN_X86
  v.push_back({"sse2", find_marker_sse2, string_end_sse2, next_marker_line_plain});
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2"))
    v.push_back({"avx2", find_marker_avx2, string_end_avx2, next_marker_line_avx2});
#endif
  return v;
}

const std::vector<KernelVariant> variants = pick_kernels();
const KernelVariant kernels = variants.back();

}  // namespace

size_t escape_length(const char* q, const char* end) {
  if (q >= end) return 0;
  switch (*q) {
    case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
      return 1;
    case 'u':
      if (end - q < 5) return 0;
      for (int k = 1; k <= 4; ++k)
        if (!is_hex(static_cast<unsigned char>(q[k]))) return 0;
      return 5;
    default:
      return 0;
  }
}

std::span<const KernelVariant> kernel_variants() { return variants; }

const char* find_marker(const char* p, const char* end, const Marker& marker) {
  return kernels.find_marker(p, end, marker);
}

const char* string_end(const char* p, const char* end, bool& escaped) {
  return kernels.string_end(p, end, escaped);
}

MarkerLine next_marker_line(const char* p, const char* end, const Marker& marker) {
  return kernels.next_marker_line(p, end, marker);
}

}  // namespace bv::log_scan
