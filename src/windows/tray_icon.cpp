// The gauge picture computed pixel by pixel in float arithmetic: each layer is blended
// over the bytes already there, so the layers stack the same way on every machine.
#include "windows/tray_icon.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace bv {
namespace {

using Rgb = std::array<float, 3>;

constexpr Rgb kGreen{52, 199, 120};
constexpr Rgb kAmber{235, 190, 45};
constexpr Rgb kRed{224, 56, 56};
constexpr Rgb kNeutral{150, 150, 160};
constexpr Rgb kDisc{26, 26, 32};
constexpr Rgb kTrack{96, 96, 108};
constexpr Rgb kWhite{255, 255, 255};

constexpr float kCentre = 22.0f;
constexpr float kDegPerRad = 57.29578f;
constexpr float kRadPerDeg = 0.017453292f;

float clamp_byte(float v) { return std::trunc(std::clamp(v, 0.0f, 255.0f)); }

Rgb blend(const Rgb& from, const Rgb& to, float t) {
  Rgb out{};
  for (std::size_t i = 0; i < 3; ++i) out[i] = clamp_byte(from[i] + (to[i] - from[i]) * t);
  return out;
}

// Green when well ahead, amber around even, red when running out; no value is neutral.
Rgb gauge_colour(std::optional<float> u) {
  if (!u) return kNeutral;
  if (std::isnan(*u)) return kRed;
  const float b = std::clamp(*u, -1.0f, 1.0f);
  if (b <= -0.25f) return kGreen;
  if (b <= 0.0f) return blend(kGreen, kAmber, (b + 0.25f) / 0.25f);
  return blend(kAmber, kRed, b);
}

// Colour c at opacity a over the straight RGBA pixel.
void paint(std::uint8_t* px, const Rgb& c, float a) {
  const float pa = static_cast<float>(px[3]) / 255.0f;
  const float na = a + pa * (1.0f - a);
  if (!(na > 0.0f)) return;
  for (std::size_t i = 0; i < 3; ++i)
    px[i] = static_cast<std::uint8_t>(
        clamp_byte((static_cast<float>(px[i]) * pa * (1.0f - a) + c[i] * a) / na));
  px[3] = static_cast<std::uint8_t>(clamp_byte(na * 255.0f));
}

float band(float v) { return std::min(std::max(v, -0.5f), 0.5f) + 0.5f; }

// Each pixel centre's distance from the centre and its angle (degrees, 0 at the top,
// growing clockwise): the same for every picture, so worked out once.
struct PixelPolar {
  float x, y, d, a;
};
const std::vector<PixelPolar>& pixel_polar() {
  static const std::vector<PixelPolar> table = [] {
    std::vector<PixelPolar> t(static_cast<std::size_t>(kGaugeImageSide) * kGaugeImageSide);
    for (int r = 0; r < kGaugeImageSide; ++r) {
      for (int c = 0; c < kGaugeImageSide; ++c) {
        const float x = static_cast<float>(c) + 0.5f - kCentre;
        const float y = static_cast<float>(r) + 0.5f - kCentre;
        t[static_cast<std::size_t>(r) * kGaugeImageSide + c] = {
            x, y, std::sqrt(x * x + y * y), std::fmod(std::atan2(x, -y) * kDegPerRad + 360.0f, 360.0f)};
      }
    }
    return t;
  }();
  return table;
}

}  // namespace

std::vector<std::uint8_t> render_tray_icon(bool has_level, std::uint8_t level,
                                           std::optional<float> pace, bool used, bool grey,
                                           std::optional<float> mark) {
  const float share = static_cast<float>(std::min<int>(level, 100)) / 100.0f;
  const float fill = has_level ? (used ? 1.0f - share : share) : 0.0f;

  Rgb colour = kNeutral;
  if (!grey) {
    std::optional<float> u = pace;
    if (!u && has_level) u = 1.0f - 2.0f * share;
    colour = gauge_colour(u);
  }
  const bool emphasis = pace && !grey && *pace >= 0.5f;

  // fmin/fmax let a mark that is not a number sit at the top instead of spreading NaN.
  const std::optional<float> theta =
      mark ? std::optional<float>(std::fmin(std::fmax(*mark, 0.0f), 100.0f) / 100.0f * 360.0f *
                                  kRadPerDeg)
           : std::nullopt;
  const float sin_t = theta ? std::sin(*theta) : 0.0f;
  const float cos_t = theta ? std::cos(*theta) : 0.0f;

  std::vector<std::uint8_t> out(kGaugeImageBytes, 0);
  const std::vector<PixelPolar>& polar = pixel_polar();
  for (std::size_t i = 0; i < polar.size(); ++i) {
    {
      std::uint8_t* px = &out[i * 4];
      const auto [x, y, d, a] = polar[i];

      const float disc = band(15.5f - d);
      if (disc > 0.0f) paint(px, kDisc, disc * 0.92f);

      const float ring = band(std::min(d - 15.0f, 21.5f - d));
      if (ring > 0.0f) {
        if (fill >= a / 360.0f)
          paint(px, colour, ring);
        else if (emphasis)
          paint(px, colour, ring * 0.6f);
        else
          paint(px, kTrack, ring * 0.62f);
      }

      if (theta) {
        const float along = x * sin_t - y * cos_t;
        if (along > 11.0f && along < 22.0f) {
          const float across = std::fabs(x * cos_t + y * sin_t);
          const float tick = std::min(std::max(1.7f - across, 0.0f), 1.0f);
          if (tick > 0.0f) paint(px, kWhite, tick);
        }
      }
    }
  }
  return out;
}

}  // namespace bv
