// Short synthesised bird calls: a few rising and falling whistles with a soft harmonic,
// seeded so that the same name always gives the same samples.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace bv::art {

inline constexpr int kSoundRate = 24000;

enum class Call { chirp, trill, yawn, sleepy, happy };

// Mono 16-bit samples at kSoundRate, `seconds` long at most.
std::vector<std::int16_t> synthesise(Call call, std::uint64_t seed, double seconds, double pitch);

// A small deterministic random source (splitmix64), the same on every platform.
struct Random {
  std::uint64_t state;
  std::uint64_t next();
  double uniform(double lo, double hi);
};

std::uint64_t name_seed(std::string_view name);

}  // namespace bv::art
