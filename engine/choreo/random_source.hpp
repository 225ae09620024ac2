// The planner's one source of randomness: every uniform draw, shuffle, random element and
// even chance comes from whole numbers drawn here, so a recorded run plays back exactly.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

#include "engine/choreo/settings.hpp"

namespace zephrane::choreo {

class RandomSource {
public:
    virtual ~RandomSource() = default;
    // A whole number uniform in 0 ... upper, both ends included.
    virtual std::uint64_t draw(std::uint64_t upper) = 0;

    static constexpr std::uint64_t kTwo53 = std::uint64_t{1} << 53;

    // k uniform in 0 ... 2^53: k = 2^53 gives upper, else lower + (upper - lower) k 2^-53.
    double uniform(SecondsRange range);
    // An index below count (count > 0).
    std::size_t index(std::size_t count) { return static_cast<std::size_t>(draw(count - 1)); }
    bool coin() { return draw(1) == 1; }
    template <class T>
    std::optional<T> element(const std::vector<T>& from) {
        if (from.empty()) return std::nullopt;
        return from[index(from.size())];
    }
    template <class T>
    void shuffle(std::vector<T>& v) {
        for (std::size_t i = v.size(); i > 1; --i) std::swap(v[i - 1], v[index(i)]);
    }
};

// The system's entropy, never seeded.
class SystemRandom final : public RandomSource {
public:
    std::uint64_t draw(std::uint64_t upper) override;

private:
    std::random_device device_;
};

// One recorded draw: its upper end and the number drawn.
struct Draw {
    std::uint64_t upper = 0;
    std::uint64_t value = 0;
};

// A seeded generator that records what it draws.
class SeededRandom final : public RandomSource {
public:
    explicit SeededRandom(std::uint64_t seed) : engine_(seed) {}
    std::uint64_t draw(std::uint64_t upper) override;
    const std::vector<Draw>& draws() const { return draws_; }

private:
    std::mt19937_64 engine_;
    std::vector<Draw> draws_;
};

// Plays recorded draws back in order; a draw asked with another upper end, or past the
// recording, is a broken replay and throws.
class PlaybackRandom final : public RandomSource {
public:
    explicit PlaybackRandom(std::vector<Draw> draws) : draws_(std::move(draws)) {}
    std::uint64_t draw(std::uint64_t upper) override;
    std::size_t used() const { return next_; }

private:
    std::vector<Draw> draws_;
    std::size_t next_ = 0;
};

// The source new planners take: the system one.
std::shared_ptr<RandomSource> systemRandom();

}  // namespace zephrane::choreo
