/*
 * Turns raw random words into unbiased whole numbers and seconds. Live, seeded and replayed
 * sources differ in where draw() gets its number; uniform() builds on draw(), so replaying the
 * same calls in the same order repeats the results.
 */
#include "engine/choreo/random_source.hpp"

#include <limits>
#include <string>

namespace zephrane::choreo {
namespace {

// Uniform in 0 ... upper by rejection, from a generator of full 64-bit words.
template <class Next>
std::uint64_t bounded(std::uint64_t upper, Next next) {
    // Here upper + 1 would wrap to 0 and the remainder below would divide by zero.
    if (upper == std::numeric_limits<std::uint64_t>::max()) return next();
    const std::uint64_t span = upper + 1;
    // Cuts off the uneven tail. If the largest word were 15 and span 6, limit would be 12: 0 to 11
    // give each remainder twice, and 12 to 15 are drawn again.
    const std::uint64_t limit = std::numeric_limits<std::uint64_t>::max() - std::numeric_limits<std::uint64_t>::max() % span;
    for (;;) {
        const std::uint64_t v = next();
        if (v < limit) return v % span;
    }
}

}  // namespace

double RandomSource::uniform(SecondsRange range) {
    const std::uint64_t k = draw(kTwo53);
    if (k == kTwo53) return range.upper;
    return range.lower + (range.upper - range.lower) * static_cast<double>(k) * 0x1p-53;
}

std::uint64_t SystemRandom::draw(std::uint64_t upper) {
    return bounded(upper, [this] {
        return (static_cast<std::uint64_t>(device_()) << 32) ^ static_cast<std::uint64_t>(device_());
    });
}

std::uint64_t SeededRandom::draw(std::uint64_t upper) {
    const std::uint64_t v = bounded(upper, [this] { return engine_(); });
    // Recorded after rejection, so playback needs one entry per draw however many words it took.
    draws_.push_back({upper, v});
    return v;
}

std::uint64_t PlaybackRandom::draw(std::uint64_t upper) {
    if (next_ >= draws_.size()) throw std::runtime_error("replay ran past its recorded draws");
    const Draw d = draws_[next_++];
    if (d.upper != upper) {
        throw std::runtime_error("replay drew up to " + std::to_string(upper) + " where the recording drew up to " +
                                 std::to_string(d.upper));
    }
    return d.value;
}

std::shared_ptr<RandomSource> systemRandom() {
    static const auto source = std::make_shared<SystemRandom>();
    return source;
}

}  // namespace zephrane::choreo
