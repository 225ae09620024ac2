// A teal disc with a light ring inside and a dark notch at the top right: the same
// round gauge the status item shows, small enough to read at 32 pixels.
#include "config/window_icon.hpp"

#include <array>

namespace bv {
namespace {

constexpr int kN = kWindowIconSize;

constexpr std::array<std::uint8_t, kN * kN * 4> draw() {
  std::array<std::uint8_t, kN * kN * 4> px{};
  // Distances in half pixels from the centre, squared, so pixel centres fall on integers.
  for (int y = 0; y < kN; ++y) {
    for (int x = 0; x < kN; ++x) {
      int dx = 2 * x + 1 - kN;
      int dy = 2 * y + 1 - kN;
      int d2 = dx * dx + dy * dy;
      std::uint8_t r = 0, g = 0, b = 0, a = 0;
      if (d2 <= 30 * 30) {  // the disc
        r = 22, g = 122, b = 128, a = 255;
        bool ring = d2 >= 18 * 18 && d2 <= 24 * 24;
        bool notch = dx > 0 && dy < 0;  // the used part of the gauge
        if (ring) {
          r = notch ? 12 : 226, g = notch ? 64 : 246, b = notch ? 68 : 244;
        }
      }
      auto* p = &px[static_cast<std::size_t>((y * kN + x) * 4)];
      p[0] = r, p[1] = g, p[2] = b, p[3] = a;
    }
  }
  return px;
}

constexpr auto kIcon = draw();
static_assert(kIcon.size() == 4096);

}  // namespace

std::span<const std::uint8_t> default_window_icon() { return kIcon; }

}  // namespace bv
