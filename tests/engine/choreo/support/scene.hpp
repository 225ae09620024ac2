// Two birds on the test stage over virtual time: a small perch, a sheet with walks, a sit
// action, lying down and (for the first bird) a one-clip exit, the hooks the stage's tick
// relies on, every event kept with its media time, and an in-order matcher for scripts.
#pragma once

#include "tests/engine/choreo/support/choreo_fixture.hpp"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zephrane::choreo::testing {

// The sheet of a scene bird; with `exitClip` it also has "sitIdle" joined into "exitRight".
// With `joined` every clip declares a join into every clip, as a named world needs.
BirdShape sceneBird(const std::string& name, bool exitClip, bool joined = false);

class Scene {
public:
    // Birds "vido" (home 0.29, facing right, with the exit clip) and "duvedo" (0.71, left)
    // on a perch from 0, `width` wide; both draw from `random`.
    Scene(platform::FakePlatform& fake, TestStage& stage, std::shared_ptr<RandomSource> random, double width = 200,
          bool joined = false);

    Choreographer& vido() { return *birds[0]; }
    Choreographer& duvedo() { return *birds[1]; }

    // Both birds come into the room.
    void enter();
    // Ticks of the stage for that long; `until` stops it early, and it answers whether it did.
    bool run(double seconds, const std::function<bool()>& until = {});

    // An intent from the pages to a bird; its answer.
    bool ask(Choreographer& p, const std::string& intent) { return p.handle(intent); }

    // Finds each pattern (every key of it equal in the event) in order from event `from` on;
    // the index after the last one found, or none with a test failure naming the pattern.
    std::optional<std::size_t> expectInOrder(const std::vector<Event>& patterns, std::size_t from = 0) const;
    // The media time of the first event at or after `from` matching the pattern.
    std::optional<double> timeOf(const Event& pattern, std::size_t from = 0) const;
    // One JSON line per event: {"now": media time, "event": {...}}.
    std::vector<std::string> lines() const;

    std::vector<std::shared_ptr<Choreographer>> birds;
    std::vector<std::pair<double, Event>> log;

private:
    platform::FakePlatform& fake_;
    TestStage& stage_;
};

// Writes the lines to the file BV_SCENARIO_EVENTS names, when the test's environment sets it.
void writeScenarioEvents(const std::vector<std::string>& lines);

}  // namespace zephrane::choreo::testing
