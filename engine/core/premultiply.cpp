// Premultiplication kernels. (x + 1 + (x >> 8)) >> 8 equals x ÷ 255 for every
// x = c × a + 127 that 8-bit values give, so the vector path is exact.
#include "engine/core/premultiply.hpp"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace zephrane {

namespace {

inline std::uint8_t mul255(unsigned c, unsigned a) {
    // For c = 200 and a = 128, x is 25727 and (25727 + 1 + 100) >> 8 gives 100. The largest sum,
    // from 255 × 255, is 65407, which still fits the unsigned 16-bit lanes of the vector path.
    unsigned x = c * a + 127;
    return static_cast<std::uint8_t>((x + 1 + (x >> 8)) >> 8);
}

void plainRow(std::uint8_t* p, int width) {
    for (int x = 0; x < width; ++x, p += 4) {
        unsigned a = p[3];
        p[0] = mul255(p[0], a);
        p[1] = mul255(p[1], a);
        p[2] = mul255(p[2], a);
    }
}

#if defined(__x86_64__)
// Eight pixels per step: widen to 16 bits, multiply by alpha copied across each pixel
// (255 in the alpha lane, which leaves alpha as it was), divide by 255, narrow.
__attribute__((target("avx2"))) inline __m256i premultiplyHalf(__m256i v) {
    // Indices 6, 7 and 14, 15 pick the 16-bit alpha of each pixel in a 128-bit half; -1 writes
    // zero, leaving the alpha lane free for the 255 put in below.
    const __m256i spread = _mm256_setr_epi8(6, 7, 6, 7, 6, 7, -1, -1, 14, 15, 14, 15, 14, 15, -1, -1,
                                            6, 7, 6, 7, 6, 7, -1, -1, 14, 15, 14, 15, 14, 15, -1, -1);
    const __m256i alphaLane = _mm256_setr_epi16(0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255);
    __m256i m = _mm256_or_si256(_mm256_shuffle_epi8(v, spread), alphaLane);
    __m256i x = _mm256_add_epi16(_mm256_mullo_epi16(v, m), _mm256_set1_epi16(127));
    x = _mm256_add_epi16(_mm256_add_epi16(x, _mm256_set1_epi16(1)), _mm256_srli_epi16(x, 8));
    // The shift must be the logical one: sums above 32767 would count as negative in an arithmetic
    // shift.
    return _mm256_srli_epi16(x, 8);
}

__attribute__((target("avx2"))) void avx2Row(std::uint8_t* p, int width) {
    const __m256i zero = _mm256_setzero_si256();
    int x = 0;
    // p advances with x, so the rest of the row starts at p. A width of 19 takes two steps here
    // and leaves 3 pixels to plainRow.
    for (; x + 8 <= width; x += 8, p += 32) {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        // Unpacking works within each 128-bit half, so lo holds pixels 0, 1, 4, 5 and hi 2, 3, 6,
        // 7. The pack below works by halves too, which restores the order.
        __m256i lo = premultiplyHalf(_mm256_unpacklo_epi8(v, zero));
        __m256i hi = premultiplyHalf(_mm256_unpackhi_epi8(v, zero));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm256_packus_epi16(lo, hi));
    }
    plainRow(p, width - x);
}

bool haveAvx2() {
    // The CPU is asked once. avx2Row may run only after a yes, as other processors lack its
    // instructions.
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
}
#endif

}  // namespace

void premultiplyBgraPlain(std::uint8_t* data, int width, int height, int bytesPerRow) {
    for (int y = 0; y < height; ++y) {
        // The row offset is widened before multiplying, so a large picture cannot overflow int.
        std::uint8_t* p = data + static_cast<std::ptrdiff_t>(y) * bytesPerRow;
        for (int x = 0; x < width; ++x) {
            unsigned a = p[x * 4 + 3];
            // A real division, independent of the shift formula, so the fast kernels can be
            // compared with it.
            for (int c = 0; c < 3; ++c) p[x * 4 + c] = static_cast<std::uint8_t>((p[x * 4 + c] * a + 127) / 255);
        }
    }
}

void premultiplyBgra(std::uint8_t* data, int width, int height, int bytesPerRow) {
    if (!data || width <= 0 || height <= 0) return;
#if defined(__x86_64__)
    if (haveAvx2()) {
        for (int y = 0; y < height; ++y) avx2Row(data + static_cast<std::ptrdiff_t>(y) * bytesPerRow, width);
        return;
    }
#endif
    for (int y = 0; y < height; ++y) plainRow(data + static_cast<std::ptrdiff_t>(y) * bytesPerRow, width);
}

void premultiplyPixelBuffer(platform::PixelBuffer* buffer) {
    if (buffer && buffer->data()) premultiplyBgra(buffer->data(), buffer->width(), buffer->height(), buffer->bytesPerRow());
}

}  // namespace zephrane
