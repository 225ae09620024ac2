// Two-bird clips: the "pair" objects of the pair sheet's clip entries, read into PairClip
// values with the texts of what could not be read, and the measure of how well a clip's
// seats match where the two birds actually sit.
#pragma once

#include "engine/choreo/settings.hpp"
#include "engine/core/cat.hpp"
#include "engine/core/sprite_sheet.hpp"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zephrane::choreo {

// How the two birds drawn in a pair picture would land on the real ones (points).
struct PairFit {
    std::vector<double> residuals;  // sideways jump of each measured seat
    double originX = 0;             // host x of the pair picture's pixel column 0
    double shift = 0;               // the largest jump, sideways or up and down
    double sizeDiff = 0;            // the largest body-width difference
};

struct PairClip {
    // One bird's place in the pair picture.
    struct Seat {
        std::string cat;
        std::string rest;  // the bird's own clip it must show at the take-over
        int restFrame = 0;
        double facing = 1;
        std::pair<double, double> bodyPx;  // first and last body column, inclusive
        double footRow = 0;
    };

    std::string name;
    ClipInfo info;
    std::vector<Seat> seats;  // two, by bird name; none for a chain-only clip
    std::string scaleOf;
    double tolPt = 0.4;
    bool chainOnly = false;
    int entryFrame = 0;
    std::optional<NameSet> moods;

    // `bodies` in seat order: each seated bird's body range at its rest picture.
    PairFit fit(const std::vector<HostRange>& bodies, double ptPerPx) const;
};

struct PairClipsRead {
    std::map<std::string, PairClip> clips;
    std::vector<std::string> errors;
};

// Reads paar/sprite.json under each root in order; the first root that describes a clip
// wins. Only clips the loaded sheet holds are taken. Never throws.
PairClipsRead parsePairClips(const SpriteSheet& sheet, const std::vector<std::filesystem::path>& roots);

}  // namespace zephrane::choreo
