// One gauge picture of the status item: a dark disc, a ring filled clockwise from the
// top in a colour for the level or pace, and an optional white tick for the time mark.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bv {

inline constexpr int kGaugeImageSide = 44;
inline constexpr std::size_t kGaugeImageBytes =
    static_cast<std::size_t>(kGaugeImageSide) * kGaugeImageSide * 4;

// A gauge picture with the letter drawn over it (empty for an item-level picture).
struct GaugeImage {
  std::vector<std::uint8_t> rgba;  // kGaugeImageBytes, straight RGBA, rows top to bottom
  std::string letter;
};

// Levels above 100 draw as 100; a pace runs -1 (green) to 1 (red); a mark 0 to 100
// places the tick around the ring. No level and all flags off give the neutral
// picture the status item starts with.
std::vector<std::uint8_t> render_tray_icon(bool has_level, std::uint8_t level,
                                           std::optional<float> pace, bool used, bool grey,
                                           std::optional<float> mark);

}  // namespace bv
