// Multiplying colour by alpha in BGRA pictures, in place: each colour byte c of a pixel
// with alpha a becomes (c × a + 127) ÷ 255; alpha stays. Vector kernels where the CPU has them.
#pragma once

#include "engine/platform/pixel_buffer.hpp"

#include <cstdint>

namespace zephrane {

// Premultiplies `height` rows of `width` pixels, `bytesPerRow` apart.
void premultiplyBgra(std::uint8_t* data, int width, int height, int bytesPerRow);

// The same result by a plain per-pixel loop (the yardstick for the fast kernel).
void premultiplyBgraPlain(std::uint8_t* data, int width, int height, int bytesPerRow);

// The decoder's premultiplication step; a null buffer is left alone.
void premultiplyPixelBuffer(platform::PixelBuffer* buffer);

}  // namespace zephrane
