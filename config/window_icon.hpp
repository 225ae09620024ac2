// The default window icon: a 32 x 32 picture of RGBA pixels drawn at compile time.
#pragma once
#include <cstdint>
#include <span>

namespace bv {

inline constexpr int kWindowIconSize = 32;

// 4096 bytes, rows from the top, straight (not premultiplied) alpha.
std::span<const std::uint8_t> default_window_icon();

}  // namespace bv
