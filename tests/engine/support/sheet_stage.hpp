// A stage on the fake platform over sprite roots written in a temporary folder: sheets whose
// clips share one small real movie (or a file that is no movie), the page's events kept,
// the engine log in the folder, and extents measured with a cache file there.
#pragma once

#include "engine/choreo/settings.hpp"
#include "engine/platform/fake/fake_platform.hpp"
#include "engine/platform/fake/fake_stage_window.hpp"
#include "engine/stage/stage.hpp"
#include "tests/engine/support/clip_maker.hpp"

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zephrane::testing {

// One clip entry of a sheet; `movie` false gives it a file that fails to decode.
struct SheetClip {
    std::string name;
    bool loop = false;
    std::optional<std::string> startsIn = std::nullopt;
    std::optional<std::string> endsIn = std::nullopt;
    bool movie = true;
};

// walk, sitDown (stand to sit) and a seated loop "sitLoop".
std::vector<SheetClip> restingClips();

class SheetStage {
public:
    SheetStage();
    ~SheetStage();

    // Writes <root>/<cat>/sprite.json (100 × 80 px, foot row 70, 2 px per point, mirror 50).
    void writeSheet(const std::string& cat, const std::vector<SheetClip>& clips);
    // A "paar" sheet whose clips are pair clips seating `a` and `b` on their "sitLoop",
    // plus one clip without a pair description.
    void writePairSheet(const std::vector<std::string>& pairClips, const std::string& a, const std::string& b);
    // A new stage (the old one torn down first) with the cats loaded.
    Stage& load(const std::vector<std::string>& cats);
    // Runs every queued item: the measuring, its completions, decoding.
    void settle() { fake.runUntilIdle(); }
    std::vector<nlohmann::json> eventsNamed(const std::string& t) const;
    // The engine log's lines so far (flushes it).
    std::vector<nlohmann::json> logLines();

    platform::FakePlatform fake;
    platform::ScopedPlatform scope{fake};
    // Work made while this is current never runs: decoders that never catch up.
    platform::FakePlatform frozen;
    platform::FakeStageWindows windows;
    testclips::TempDir dir;
    int parent = 0;
    std::vector<nlohmann::json> events;
    std::shared_ptr<Stage> stage;
    int measureCalls = 0;
};

}  // namespace zephrane::testing
