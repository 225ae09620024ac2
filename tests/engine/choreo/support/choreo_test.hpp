// The base of the planner tests: a fake platform installed first, built-in settings and an
// empty environment before and after every case, and a stage to put birds on.
#pragma once

#include "tests/engine/choreo/support/choreo_fixture.hpp"

#include <gtest/gtest.h>

namespace zephrane::choreo::testing {

class ChoreoTest : public ::testing::Test {
protected:
    ChoreoTest() { useEnvironment({}); }
    ~ChoreoTest() override { resetSettings(); }

    // The environment the settings see, as name -> value.
    void useEnvironment(std::map<std::string, std::string> vars) {
        resetSettings();
        setEnvironmentLookup([vars = std::move(vars)](std::string_view n) -> std::optional<std::string> {
            const auto it = vars.find(std::string(n));
            if (it == vars.end()) return std::nullopt;
            return it->second;
        });
    }
    // Starts a clip and ticks until its first picture is on screen.
    void show(Choreographer& p, const std::string& clip, double x, double facing, int frame = 0) {
        p.cat->play(clip, frame, x, facing);
        for (int i = 0; i < 20 && !p.cat->shownClip(); ++i) stage.tick();
        ASSERT_TRUE(p.cat->shownClip()) << clip;
    }

    // The events the stage received of that type, in order.
    std::vector<Event> eventsOf(const std::string& t) const {
        std::vector<Event> out;
        for (const auto& e : stage.events) {
            if (e.value("t", "") == t) out.push_back(e);
        }
        return out;
    }

    platform::FakePlatform fake{100.0};
    platform::ScopedPlatform scoped{fake};
    TestStage stage{fake};
};

}  // namespace zephrane::choreo::testing
