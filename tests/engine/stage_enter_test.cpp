// Entering, priming and the still-picture refresh, on virtual time: decoders that catch up
// (a real clip decoded on the fake platform) and ones that never do (their work queued on a
// platform nobody runs).
#include "tests/engine/support/sheet_stage.hpp"

#include <gtest/gtest.h>

using namespace zephrane;
using zephrane::testing::SheetStage;
using nlohmann::json;

namespace {

// Two seated birds without a walk clip: every entry they are sent on fails with one
// "error" event, so the events count the entries. The page does not want the stage shown,
// so the engine never runs unless a test says so; the measuring is done.
Stage& seatedPair(SheetStage& f) {
    const std::vector<zephrane::testing::SheetClip> clips = {{"sitDown", false, "stand", "sit"}, {"sitLoop", true, "sit", "sit"}};
    f.writeSheet("vido", clips);
    f.writeSheet("isane", clips);
    Stage& s = f.load({"vido", "isane"});
    s.wantVisible = false;
    f.settle();
    return s;
}

// The first bird shows its seated loop; `frozen` keeps its decoder from ever filling.
void playLoop(SheetStage& f, Stage& s, bool frozen) {
    if (frozen) {
        platform::ScopedPlatform never(f.frozen);
        s.brains[0]->cat->play("sitLoop", 0, 100, 1);
    } else {
        s.brains[0]->cat->play("sitLoop", 0, 100, 1);
        f.settle();
    }
}

// Measured and placed, the birds sent in: priming starts.
Stage& entered(SheetStage& f, bool frozen) {
    Stage& s = seatedPair(f);
    playLoop(f, s, frozen);
    s.measured = true;
    s.edge = Stage::Edge{0, 20, 380};
    s.enterIfReady();
    return s;
}

std::vector<json> stillLines(SheetStage& f) {
    std::vector<json> out;
    for (auto& l : f.logLines()) {
        if (l["t"] == "stillRedraw") out.push_back(l);
    }
    return out;
}

}  // namespace

TEST(StageEnter, OnceMeasuredAndPlacedAndOnlyOnce) {
    SheetStage f;
    Stage& s = seatedPair(f);
    const struct {
        const char* what;
        bool measured, placed;
        std::size_t entries;
    } steps[] = {
        {"placed, not measured", false, true, 0},
        {"measured, not placed", true, false, 0},
        {"both", true, true, 2},
        {"again", true, true, 2},
    };
    for (const auto& step : steps) {
        s.measured = step.measured;
        s.edge.reset();
        if (step.placed) s.edge = Stage::Edge{0, 20, 380};
        s.enterIfReady();
        EXPECT_EQ(f.eventsNamed("error").size(), step.entries) << step.what;
        EXPECT_EQ(s.entered, step.entries > 0) << step.what;
        EXPECT_EQ(s.primeTimer != nullptr, step.entries > 0) << step.what;
    }
}

TEST(StageEnter, PrimedOneTickAfterTheEntryWhenTheDecodersAreReady) {
    SheetStage f;
    Stage& s = entered(f, false);
    f.fake.advance(0.03);
    EXPECT_TRUE(s.primed);
    EXPECT_FALSE(s.primeTimer);
    const auto primed = f.eventsNamed("primed");
    ASSERT_EQ(primed.size(), 1u);
    EXPECT_EQ(primed[0]["ms"], 30);
    ASSERT_EQ(primed[0]["presented"].size(), 2u);
    EXPECT_GE(primed[0]["presented"][0].get<int>(), 1);
    EXPECT_EQ(primed[0]["presented"][1], 0);  // nothing to show yet

    s.enterIfReady();  // a primed stage starts nothing
    EXPECT_FALSE(s.primeTimer);
}

TEST(StageEnter, PrimedAfterALittleOverFiveSecondsWhenTheDecodersLag) {
    SheetStage f;
    Stage& s = entered(f, true);
    f.fake.advance(5.0);
    EXPECT_TRUE(f.eventsNamed("primed").empty());
    f.fake.advance(0.05);
    const auto primed = f.eventsNamed("primed");
    ASSERT_EQ(primed.size(), 1u);
    EXPECT_GT(primed[0]["ms"].get<int>(), 5000);
    EXPECT_LE(primed[0]["ms"].get<int>(), 5050);
    EXPECT_TRUE(s.primed);
}

TEST(StageEnter, ARunningStageEndsPrimingWithoutDrawing) {
    SheetStage f;
    Stage& s = entered(f, true);
    s.running = true;
    f.fake.advance(0.03);
    EXPECT_FALSE(s.primeTimer);
    EXPECT_FALSE(s.primed);
    s.running = false;
    s.enterIfReady();  // stopped again: priming starts over
    EXPECT_TRUE(s.primeTimer);
    f.fake.advance(5.1);
    EXPECT_EQ(f.eventsNamed("primed").size(), 1u);
}

TEST(StageEnter, StillRefreshWaitsForTheDecoders) {
    const struct {
        const char* what;
        bool frozen;
        double run;
        std::vector<json> lines;  // "ms" checked apart
        std::vector<int> msAtLeast;
    } cases[] = {
        {"ready at the first fire", false, 0.03, {{{"t", "stillRedraw"}, {"ready", true}}}, {30}},
        {"never ready: an interim redraw after 3 s, the last after 20 s",
         true,
         20.1,
         {{{"t", "stillRedraw"}, {"interim", true}}, {{"t", "stillRedraw"}, {"ready", false}}},
         {3000, 20000}},
    };
    for (const auto& c : cases) {
        SheetStage f;
        Stage& s = seatedPair(f);
        playLoop(f, s, c.frozen);
        s.stillShown = true;
        s.primed = true;
        s.startStillRefresh();
        f.fake.advance(c.run);
        EXPECT_FALSE(s.stillTimer) << c.what;
        auto lines = stillLines(f);
        ASSERT_EQ(lines.size(), c.lines.size()) << c.what;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const int ms = lines[i]["ms"];
            EXPECT_GE(ms, c.msAtLeast[i]) << c.what;
            EXPECT_LE(ms, c.msAtLeast[i] + 40) << c.what;
            lines[i].erase("ms");
            EXPECT_EQ(lines[i], c.lines[i]) << c.what;
        }
    }
}

TEST(StageEnter, StillRefreshStopsWhenTheStillPictureGoes) {
    for (const bool running : {false, true}) {
        SheetStage f;
        Stage& s = seatedPair(f);
        playLoop(f, s, true);
        s.stillShown = true;
        s.startStillRefresh();
        f.fake.advance(1);
        if (running) {
            s.running = true;
        } else {
            s.stillShown = false;
        }
        f.fake.advance(0.03);
        EXPECT_FALSE(s.stillTimer) << running;
        f.fake.advance(25);
        EXPECT_TRUE(stillLines(f).empty()) << running;
    }
}
