// Call synthesis: each call is a list of notes (start, length, start and end pitch), each a
// sine with a quieter octave, shaped by a quick rise and an exponential fall.
#include "tools/sprites/chirp.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace bv::art {

// Turns a call kind, a seed and a base pitch into 16-bit samples. `synthesise` starts a `Random`
// from the seed, lets `notes_of` lay the notes out in seconds and hertz, adds the notes into one
// floating-point mix and converts that to integers at the end. The generator's state moves on with
// every draw, so the order of the draws in `notes_of` is part of the result: reordering them
// changes the sound of an unchanged seed.
std::uint64_t Random::next() {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Keeps the top 53 bits, as many as a double holds exactly.
double Random::uniform(double lo, double hi) {
  return lo + (hi - lo) * static_cast<double>(next() >> 11) / static_cast<double>(1ull << 53);
}

std::uint64_t name_seed(std::string_view name) {
  std::uint64_t h = 0xCBF29CE484222325ull;
  // Bytes are read as unsigned, so a name beyond ASCII hashes alike whether plain `char` is signed
  // or not.
  for (unsigned char c : name) h = (h ^ c) * 0x100000001B3ull;
  return h;
}

namespace {

struct Note {
  double at, length, from, to, gain;
};

std::vector<Note> notes_of(Call call, Random& rng, double seconds, double pitch) {
  std::vector<Note> notes;
  double at = 0.02;
  switch (call) {
    case Call::chirp:
      for (int i = 0, n = 2 + static_cast<int>(rng.next() % 2); i < n; ++i) {
        const double len = rng.uniform(0.06, 0.11);
        // Braces evaluate left to right, which fixes the order of the two draws.
        notes.push_back({at, len, pitch * rng.uniform(0.9, 1.1), pitch * rng.uniform(1.3, 1.6), 0.8});
        at += len + rng.uniform(0.04, 0.09);
      }
      break;
    case Call::trill:
      for (int i = 0; i < 7; ++i) {
        notes.push_back({at, 0.035, pitch * 1.2, pitch * 1.05, 0.6});
        at += 0.05;
      }
      break;
    case Call::yawn:
      // Half the clip at most: the 0.5 s cap applies from 1 s upward.
      notes.push_back({at, std::min(0.5, seconds * 0.5), pitch * 0.8, pitch * 0.55, 0.5});
      break;
    case Call::sleepy:
      notes.push_back({at, 0.25, pitch * 0.7, pitch * 0.62, 0.3});
      notes.push_back({at + 0.4, 0.25, pitch * 0.66, pitch * 0.6, 0.25});
      break;
    case Call::happy:
      for (int i = 0; i < 4; ++i) {
        const double len = rng.uniform(0.05, 0.08);
        const double up = i % 2 == 0 ? 1.5 : 1.1;
        notes.push_back({at, len, pitch, pitch * up, 0.75});
        at += len + 0.03;
      }
      break;
  }
  return notes;
}

}  // namespace

std::vector<std::int16_t> synthesise(Call call, std::uint64_t seed, double seconds, double pitch) {
  Random rng{seed};
  const auto notes = notes_of(call, rng, seconds, pitch);
  double end = 0.05;
  for (const auto& n : notes) end = std::max(end, n.at + n.length + 0.05);
  end = std::min(end, seconds);
  std::vector<double> mix(static_cast<std::size_t>(end * kSoundRate), 0.0);
  for (const auto& n : notes) {
    double phase = 0;
    const auto first = static_cast<std::size_t>(n.at * kSoundRate);
    const auto count = static_cast<std::size_t>(n.length * kSoundRate);
    for (std::size_t i = 0; i < count && first + i < mix.size(); ++i) {
      const double u = static_cast<double>(i) / static_cast<double>(count);
      const double f = n.from + (n.to - n.from) * u;
      // Summing the phase sample by sample keeps the wave continuous while the pitch glides.
      phase += 2 * std::numbers::pi * f / kSoundRate;
      // Full level comes at u = 1/12; the fall ends near exp(-3), about 0.05.
      const double shape = std::min(1.0, u * 12) * std::exp(-3 * u);
      mix[first + i] += n.gain * shape * (std::sin(phase) + 0.25 * std::sin(2 * phase));
    }
  }
  std::vector<std::int16_t> out(mix.size());
  for (std::size_t i = 0; i < mix.size(); ++i) {
    // Clamping first bounds the result to ±32000, inside the 16-bit range.
    out[i] = static_cast<std::int16_t>(std::lround(std::clamp(mix[i] * 0.6, -1.0, 1.0) * 32000));
  }
  return out;
}

}  // namespace bv::art
