// Synthetic birds for planner tests: clips and sheets built in code, extents rows drawn from
// a body shape, one tiny real movie per distinct frame count and rate, and a small stage that
// owns the engine, installs the planners' hooks and hands walking birds their switches.
#pragma once

#include "engine/choreo/choreographer.hpp"
#include "engine/core/engine.hpp"
#include "engine/platform/fake/fake_platform.hpp"
#include "engine/platform/fake/fake_view.hpp"
#include "tests/engine/support/clip_maker.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zephrane::choreo::testing {

// Picture columns (sprite pixels, 0 … 63 of a 64 px wide picture) of one picture's bands;
// a negative left end leaves the band empty.
struct Body {
    float feetL = 24, feetR = 39;
    float bodyL = 16, bodyR = 47;
    float headL = -1, headR = -1;  // the head box; it sits in the top three of the twelve bands
    float crownL = -2, crownR = -2;  // those three bands' columns; -2: the head's
};

// The 34-value extents row of a picture with that shape.
ExtentsRow extentsRow(const Body& b);

struct ClipSpec {
    std::string name;
    int frames = 10;
    double fps = 50;
    bool loop = false;
    std::optional<std::string> startsIn = std::nullopt;
    std::optional<std::string> endsIn = std::nullopt;
    double slidePx = 0;        // root travel per frame
    bool turns = false;        // ends facing the other way
    std::optional<int> joinIn = std::nullopt;
    std::optional<int> joinOut = std::nullopt;
    std::optional<int> walkFrameAfter = std::nullopt;
};

// A clip of a 64 × 48 px picture, mirror column 32, 2 px per point; its movie is made on
// first use (one per frame count and rate) and shared by every clip like it.
ClipInfo makeClipInfo(const ClipSpec& s);

// A bird's sheet and cat: scale 2, so one sprite pixel is one point. Every clip is
// measured with the same body in every picture unless `bodies` says otherwise.
struct BirdShape {
    std::string name = "vido";
    std::vector<ClipSpec> clips = {};
    Body body = {};
    std::map<std::string, std::function<Body(int frame)>> bodies = {};
    std::set<std::string> unmeasured = {};
    // Changes to the sheet's clips (joins, shifts ...) before the cat is made.
    std::function<void(std::map<std::string, ClipInfo>&)> edit = {};
};
std::shared_ptr<Cat> makeBird(const BirdShape& bird);

// The clips a seated bird walks with: sitUp, walk (loop, 2 px a frame), turn, standLook,
// sitDown and a breathing loop "sitBreathe".
std::vector<ClipSpec> walkingClips(int walkFrames = 30);

// The kinds of walk plans, in their order.
std::vector<std::string> kinds(const std::vector<Choreographer::WalkPlan>& plans);

class TestStage {
public:
    explicit TestStage(platform::FakePlatform& fake);
    ~TestStage();

    // Makes the planner of a bird, puts its cat into the engine and installs the hooks.
    std::shared_ptr<Choreographer> add(std::shared_ptr<Cat> cat, double home, double facing);
    // Perch from left, width wide; homes at home × width + left.
    void layout(double left, double width);
    // One engine tick 1/50 s after the last, then the queued work; switches of a walking bird
    // go to its walk.
    void tick();
    void ticks(int n) {
        for (int i = 0; i < n; ++i) tick();
    }

    std::vector<Event> events;
    std::vector<std::shared_ptr<Choreographer>> planners;
    std::vector<CatEvent> catEvents;
    std::vector<bool> clipped;
    std::optional<std::size_t> frontBird;
    Engine& engine() { return *engine_; }

private:
    platform::FakePlatform& fake_;
    testclips::TempDir logDir_;
    std::unique_ptr<EngineLog> log_;
    platform::FakeView view_;
    std::unique_ptr<Engine> engine_;
    double t_ = 0;
};

}  // namespace zephrane::choreo::testing
