// The engine summary: its keys, the tick-duration percentile, the most frequent intervals,
// listed cats only, and the per-cat and per-decoder figures from real decoders.
#include "engine/core/engine.hpp"
#include "engine/core/layer_renderer.hpp"
#include "engine/platform/fake/fake_platform.hpp"
#include "engine/platform/fake/fake_view.hpp"
#include "tests/engine/support/clip_maker.hpp"

#include <gtest/gtest.h>

namespace zephrane {
namespace {

using platform::FakePlatform;
using platform::FakeView;
using platform::ScopedPlatform;
using testclips::TempDir;

// Checks the JSON that the engine's summary returns, from an engine that has not ticked to one
// with several cats and real decoders. Target times go in through offlineTick and set the
// intervals and the total seconds, while beforeCommit advances the fake clock to set tick
// durations. The log has no path, so nothing is written to disk for it. Cats refer to a movie in
// the temporary folder that exists only where a test makes it, which lets one test see an arming
// fail.
class EngineSummaryTest : public ::testing::Test {
protected:
    std::shared_ptr<Cat> makeCat(const std::string& name) {
        SpriteSheet s;
        // Both clips use the same movie, so one encoded file serves two decoders. They loop, so
        // playback does not end during a test.
        for (const char* clipName : {"walk", "sit"}) {
            ClipInfo c;
            c.name = clipName;
            c.file = dir_ / "walk.webm";
            c.frames = 12;
            c.fps = 24;
            c.loop = true;
            c.width = 64;
            c.heightPx = 48;
            c.root = RootCurve(std::vector<double>{}, 12);
            s.clips[c.name] = c;
        }
        return std::make_shared<Cat>(name, s, std::make_shared<LayerRenderer>(2.0), 0, 0.5);
    }

    FakePlatform fake_{2048.0};
    ScopedPlatform scoped_{fake_};
    EngineLog log_{std::nullopt};
    FakeView view_;
    Engine engine_{view_.layer(), log_};
    TempDir dir_;
};

TEST_F(EngineSummaryTest, beforeTheFirstTick) {
    auto s = engine_.summary();
    // Fixes the number of keys, so a key added to the summary must be added here too.
    EXPECT_EQ(s.size(), 12u);
    EXPECT_EQ(s["t"], "summary");
    EXPECT_EQ(s["ticks"], 0);
    // With no ticks the mean is 0 and not the result of a division by zero.
    EXPECT_EQ(s["tickMsMean"], 0);
    EXPECT_EQ(s["tickMsP99"], 0);
    EXPECT_EQ(s["seconds"], 0);
    EXPECT_EQ(s["tickIntervals"], nlohmann::json::array());
    EXPECT_EQ(s["cats"], nlohmann::json::array());
}

TEST_F(EngineSummaryTest, percentileIsTheUpperEdgeOfItsBucket) {
    int n = 0;
    // The 50th tick takes 9 ms and the other 99 take 0.32 ms. 0.32 / 0.05 = 6.4 puts those in
    // bucket 6, whose upper edge is 0.35. They already make up 99 %, so the slow tick shows in the
    // maximum but not in the percentile.
    engine_.beforeCommit = [&] { fake_.advance(++n == 50 ? 0.009 : 0.00032); };
    double t = 2050;
    for (int i = 0; i < 100; ++i) engine_.offlineTick(t += 0.02);
    auto s = engine_.summary();
    EXPECT_EQ(s["ticks"], 100);
    EXPECT_EQ(s["tickMsP99"], 0.35);
    EXPECT_EQ(s["tickMsMax"], 9);
    EXPECT_EQ(s["tickMsMean"], 0.407);  // (99 × 0.32 + 9) / 100
    // Measured from the first target time to the last: 99 intervals of 0.02 s.
    EXPECT_EQ(s["seconds"], 1.98);
}

TEST_F(EngineSummaryTest, mostFrequentIntervalsFirst) {
    double t = 2100;
    engine_.offlineTick(t);
    for (int i = 0; i < 120; ++i) engine_.offlineTick(t += 0.0167);
    for (int i = 0; i < 80; ++i) engine_.offlineTick(t += 0.0166);
    for (int i = 0; i < 3; ++i) engine_.offlineTick(t += 0.0333);
    const auto want = nlohmann::json::parse(
        R"([{"ms":16.7,"count":120},{"ms":16.6,"count":80},{"ms":33.3,"count":3}])");
    EXPECT_EQ(engine_.summary()["tickIntervals"], want);
    // At most six kinds.
    for (int k = 0; k < 8; ++k) engine_.offlineTick(t += 0.02 + k * 0.001);
    EXPECT_EQ(engine_.summary()["tickIntervals"].size(), 6u);
}

TEST_F(EngineSummaryTest, catsAndTheirDecoders) {
    testclips::ClipRequest r;
    r.frames = 12;
    r.fps = 24;
    ASSERT_TRUE(testclips::makeClip(dir_ / "walk.webm", r));
    auto shown = makeCat("isane");
    auto hidden = makeCat("emane");
    auto idle = makeCat("tora");
    hidden->listed = false;
    for (auto& c : {shown, hidden, idle}) engine_.add(c);
    // Limits are written with two decimals, so these become 0.0 and 100.0.
    shown->feetLimits = HostRange{0.004, 99.996};
    shown->play("walk", 0, 0, 1);
    ASSERT_TRUE(shown->queue("sit", 1000, 0, 0));  // armed, never popped
    fake_.runUntilIdle();
    double t = 2200;
    for (int i = 0; i < 3; ++i) engine_.offlineTick(t += 1.0 / 24);
    // Popping the decoder directly lowers its depth without the engine or renderer noticing, so
    // newFrames stays at the three ticks' pictures.
    auto& walk = *shown->decoders().at("walk");
    while (walk.depth() > 3) walk.pop();  // the least depth after a pop is now 3

    auto s = engine_.summary();
    ASSERT_EQ(s["cats"].size(), 2u);
    const auto& c = s["cats"][0];
    EXPECT_EQ(c.size(), 20u);
    EXPECT_EQ(c["cat"], "isane");
    EXPECT_EQ(c["newFrames"], 3);
    EXPECT_EQ(c["rendererPresented"], 3);
    // The cat's figure comes from "walk" alone. "sit" was armed but never popped and reports -1,
    // which must not win as the minimum.
    EXPECT_EQ(c["minQueueDepth"], 3);
    EXPECT_EQ(c["feetLimits"], nlohmann::json::parse("[0.0,100.0]"));
    EXPECT_EQ(c["shownBody"], nlohmann::json::array());
    ASSERT_EQ(c["decoders"].size(), 2u);
    const auto& d = c["decoders"]["walk"];
    EXPECT_EQ(d.size(), 27u);
    EXPECT_EQ(d["arms"], 1);
    EXPECT_EQ(d["declaredFrames"], 12);
    EXPECT_EQ(d["minDepthAfterPop"], 3);
    EXPECT_EQ(c["decoders"]["sit"]["minDepthAfterPop"], -1);
    EXPECT_EQ(s["cats"][1]["cat"], "tora");
    EXPECT_EQ(s["cats"][1]["minQueueDepth"], -1);  // no decoders
    EXPECT_EQ(s["cats"][1]["decoders"], nlohmann::json::object());
}

TEST_F(EngineSummaryTest, decoderThatNeverArmedOrCounted) {
    auto cat = makeCat("isane");
    engine_.add(cat);
    cat->play("walk", 0, 0, 1);  // the movie does not exist: the arming fails
    fake_.runUntilIdle();
    // The decoder is listed although arming failed. Its times are 0, the unknown frame count is
    // -1, and the failure is kept as one error.
    const auto d = engine_.summary()["cats"][0]["decoders"]["walk"];
    EXPECT_EQ(d["armMsMean"], 0);
    EXPECT_EQ(d["armMsMax"], 0);
    EXPECT_EQ(d["actualFrames"], -1);
    EXPECT_EQ(d["decodeMsMean"], 0);
    EXPECT_EQ(d["errors"].size(), 1u);
}

}  // namespace
}  // namespace zephrane
