// Vector kernels of the conversation-log scan, with the choice of instruction set made
// once at start-up.
#include "refresh/log_scan_simd.hpp"

#include <cstdint>
#include <cstring>
#include <vector>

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

__attribute__((target("avx2"))) const char* string_end_avx2(const char* p, const char* end,
                                                             bool& escaped) {
  constexpr uint64_t kEven = 0x5555555555555555ULL;
  uint64_t carried_escape = 0;  // bit 0: the block starts with an escaped byte
  uint64_t carried_hex = 0;     // positions that a \u of the block before needs as hex
  while (p < end) {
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
      if (bad & upto) return nullptr;
      if (m.backslash & upto) escaped = true;
      return p + pos;
    }
    if ((bad & live) || avail <= 64) return nullptr;
    if (m.backslash) escaped = true;
    carried_escape = carry ? 1 : 0;
    carried_hex = (u >> 63) | (u >> 62) | (u >> 61) | (u >> 60);
    p += 64;
  }
  return nullptr;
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

#endif  // BV_LOG_SCAN_X86

std::vector<KernelVariant> pick_kernels() {
  std::vector<KernelVariant> v{{"plain", find_marker_plain, string_end_plain}};
#ifdef BV_LOG_SCAN_X86
  v.push_back({"sse2", find_marker_sse2, string_end_sse2});
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) v.push_back({"avx2", find_marker_avx2, string_end_avx2});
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

}  // namespace bv::log_scan
