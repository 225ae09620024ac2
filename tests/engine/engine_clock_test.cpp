// The engine's frame clock on the fake view and platform: intervals, hitches and missed
// ticks, tick durations and slow-tick notes, the display link, still redraws, delivery of
// events and notes after the tick, one transaction per tick, and the frame-number marks.
#include "engine/core/engine.hpp"
#include "engine/core/layer_renderer.hpp"
#include "engine/core/tick_guard.hpp"
#include "engine/platform/fake/fake_platform.hpp"
#include "engine/platform/fake/fake_view.hpp"
#include "tests/engine/support/clip_maker.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace zephrane {
namespace {

namespace fs = std::filesystem;
using platform::FakePlatform;
using platform::FakeView;
using platform::ScopedPlatform;
using testclips::TempDir;

// Drives the engine's clock by hand and checks what it counts, logs and delivers. A tick's target
// time is the argument of offlineTick or of the fake view's frame, while its measured duration
// comes from the fake platform's clock, which the tests move with advance; the two are
// independent. Work that a tick queues waits until runUntilIdle, so the tests drain the queue
// before a tick to have pictures ready and after it to see events and notes. The fixture shares
// one engine, view and log per test, and reads the log file back as JSON.
TEST(FrameClockRules, durationBucketsAndIntervalKeys) {
    struct Bucket {
        double ms;
        int bucket;
    };
    // Buckets are 0.05 ms wide: 0.07 / 0.05 = 1.4 lands in bucket 1 and 24.99 in 499. From 25 ms
    // up all durations share bucket 500, and negative or NaN input falls into bucket 0 rather than
    // giving a bad index.
    for (const auto& k : {Bucket{0.07, 1}, Bucket{0.0, 0}, Bucket{0.049, 0}, Bucket{24.99, 499}, Bucket{25.0, 500},
                          Bucket{30.0, 500}, Bucket{-1, 0}, Bucket{std::numeric_limits<double>::quiet_NaN(), 0}})
        EXPECT_EQ(frameclock::tickBucket(k.ms), k.bucket) << k.ms;
    struct Key {
        double dt;
        long long key;
    };
    // The key is the interval in tenths of a millisecond, rounded: 0.016666 s is 166.66 tenths, so
    // 167. It is capped at 864000000 tenths, one day, so that a huge interval cannot overflow the
    // integer.
    for (const auto& k : {Key{0.016666, 167}, Key{0.0166, 166}, Key{0.0333, 333}, Key{1e300, 864000000}})
        EXPECT_EQ(frameclock::intervalKey(k.dt), k.key) << k.dt;
}

class EngineClockTest : public ::testing::Test {
protected:
    // The clip is encoded once for the suite; its 4 frames at 30 fps must agree with the ClipInfo
    // that makeCat fills in by hand.
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        testclips::ClipRequest r;
        r.frames = 4;
        r.fps = 30;
        ASSERT_TRUE(testclips::makeClip(*dir_ / "once.webm", r));
    }
    static void TearDownTestSuite() { delete dir_; }

    // Gives each cat a renderer of its own, so adding a cat to the engine adds one layer to the
    // view.
    std::shared_ptr<Cat> makeCat(const std::string& name) {
        SpriteSheet s;
        ClipInfo c;
        c.name = "once";
        c.file = *dir_ / "once.webm";
        c.frames = 4;
        c.fps = 30;
        c.width = 64;
        c.heightPx = 48;
        c.mirrorPx = 32;
        c.root = RootCurve(std::vector<double>{}, 4);
        s.clips["once"] = c;
        return std::make_shared<Cat>(name, s, std::make_shared<LayerRenderer>(2.0), 0, 0.5);
    }
    std::vector<nlohmann::json> logLines() {
        // The log holds entries back until a flush, so without this the newest lines would be
        // absent from the file.
        log_.flush();
        std::ifstream in(logPath_);
        std::vector<nlohmann::json> out;
        // A malformed line makes parse throw, which fails the calling test.
        for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
        return out;
    }
    // Rereads the whole file, so counts are running totals for the test. Lines with no "t" key are
    // passed over.
    std::vector<nlohmann::json> notes(const std::string& kind) {
        std::vector<nlohmann::json> out;
        for (auto& l : logLines())
            if (l.value("t", "") == kind) out.push_back(l);
        return out;
    }
    // Ticks at `base` plus each offset, letting queued work run between ticks.
    void tickAt(std::initializer_list<double> times) {
        // The values are absolute target times in seconds. Draining the queue after a tick also
        // brings its notes to the log before a test reads them.
        for (double t : times) {
            engine_.offlineTick(t);
            fake_.runUntilIdle();
        }
    }

    static TempDir* dir_;
    // Members are built in this order and destroyed in reverse, so the engine goes first, while
    // the platform, log and layer it was built on still exist.
    FakePlatform fake_{1024.0};
    ScopedPlatform scoped_{fake_};
    TempDir logDir_;
    fs::path logPath_ = logDir_.path() / "engine.jsonl";
    EngineLog log_{logPath_};
    FakeView view_;
    Engine engine_{view_.layer(), log_};
};

TempDir* EngineClockTest::dir_ = nullptr;

TEST_F(EngineClockTest, firstTickSetsTheStartAndMeasuresNoInterval) {
    engine_.offlineTick(1024.5);
    EXPECT_EQ(engine_.ticks(), 1);
    EXPECT_EQ(engine_.longestIntervalMs(), 0);
    EXPECT_EQ(engine_.summary()["tickIntervals"].size(), 0u);
    EXPECT_EQ(engine_.tickPercentile(0.99), 0.05);  // a duration of 0 is in bucket 0
    // The start is the target time of the first tick, 1024.5, not the platform time at which it
    // ran. At platform time 1024.25 now() is therefore negative, -0.25 s.
    fake_.advance(0.25);
    EXPECT_DOUBLE_EQ(engine_.now(), 1024.25 - 1024.5);
    engine_.offlineTick(1024.75);
    EXPECT_EQ(engine_.longestIntervalMs(), 250);
}

// Steady 1/64 s intervals (exact in binary), then one interval of the given length.
TEST_F(EngineClockTest, hitchesAndMissedTicksCompareStrictlyWithTheMedian) {
    struct Case {
        double intervalMs;
        bool hitch;
        bool missed;
    };
    // 15.625 ms, so a hitch begins above 19.53 ms and a missed tick above 23.44 ms. With t between
    // 1024 and 2048, adding 1/64 is exact, which the two boundary cases depend on.
    const double nominal = 1.0 / 64;
    const Case cases[] = {
        {nominal * 1000 * 1.2, false, false},
        {nominal * 1000 * 1.25, false, false},  // exactly 1.25 times: no hitch
        {nominal * 1000 * 1.3, true, false},
        {nominal * 1000 * 1.5, true, false},    // exactly 1.5 times: not missed
        {nominal * 1000 * 1.6, true, true},
    };
    double t = 1025;
    int hitches = 0;
    int missed = 0;
    for (const auto& k : cases) {
        // In the first round ten ticks give nine intervals, just enough for a nominal interval. In
        // later rounds the steady intervals far outnumber the odd ones, so the median stays at
        // 1/64 s.
        for (int i = 0; i < 10; ++i) tickAt({t += nominal});
        EXPECT_DOUBLE_EQ(engine_.nominalInterval(), nominal);
        tickAt({t += k.intervalMs / 1000});
        // The flags add 0 or 1 to running totals, because neither the engine nor the log is reset
        // between cases.
        hitches += k.hitch;
        missed += k.missed;
        EXPECT_EQ(engine_.missedTicks(), missed) << k.intervalMs;
        EXPECT_EQ(static_cast<int>(notes("hitch").size()), hitches) << k.intervalMs;
    }
    // The last hitch is the 1.6 case: 15.625 × 1.6 = 25 ms. The nominal 15.625 is written with two
    // decimals, and n counts ticks from zero, hence ticks() - 1.
    auto hitch = notes("hitch").back();
    EXPECT_EQ(hitch["dtMs"], 25);
    EXPECT_EQ(hitch["nominalMs"], 15.63);
    EXPECT_EQ(hitch["n"], engine_.ticks() - 1);
}

TEST_F(EngineClockTest, noHitchBeforeNineIntervalsAndNoNominalForTheCats) {
    double t = 1030;
    tickAt({t});  // the first tick measures no interval
    // Eight intervals, one of them 0.1 s, over six times the others. With no nominal interval yet
    // there is nothing to compare it with, so it counts neither as a hitch nor as missed.
    for (double dt : {0.016, 0.016, 0.1, 0.016, 0.016, 0.016, 0.016, 0.016}) tickAt({t += dt});
    EXPECT_EQ(engine_.nominalInterval(), 0);
    EXPECT_EQ(engine_.missedTicks(), 0);
    // The ninth interval makes the median available. It is 0.016 in spite of the 0.1 outlier, and
    // the earlier gap is not judged afterwards.
    tickAt({t += 0.016});
    EXPECT_NEAR(engine_.nominalInterval(), 0.016, 1e-9);
    EXPECT_TRUE(notes("hitch").empty());
}

TEST_F(EngineClockTest, slowTicksWriteANote) {
    double spend = 0;
    bool inTickAtCommit = false;
    // Advancing the fake clock inside the tick is what gives it a duration; otherwise ticks here
    // take 0 ms. The hook runs with the tick guard on, and afterTick runs once it is off.
    engine_.beforeCommit = [&] {
        inTickAtCommit = TickGuard::inTick();
        fake_.advance(spend);
    };
    bool inTickAfter = true;
    engine_.afterTick = [&] { inTickAfter = TickGuard::inTick(); };
    double t = 1040;
    // The first duration stays under the limit and writes no note; the other two exceed it.
    for (double s : {1.0 / 256, 0.00401, 0.03}) {  // 3.906 ms, 4.01 ms, 30 ms
        spend = s;
        tickAt({t += 0.05});
    }
    EXPECT_TRUE(inTickAtCommit);
    EXPECT_FALSE(inTickAfter);
    auto slow = notes("slowTick");
    ASSERT_EQ(slow.size(), 2u);
    // Ticks are numbered from zero, so the 4.01 ms tick, the second, is n 1. Time spent in
    // beforeCommit is charged to catsMs, and commitMs starts after it.
    EXPECT_EQ(slow[0]["n"], 1);
    EXPECT_EQ(slow[0]["ms"], 4.01);
    EXPECT_EQ(slow[0]["catsMs"], 4.01);
    EXPECT_EQ(slow[0]["commitMs"], 0);
    EXPECT_EQ(slow[1]["ms"], 30);
    EXPECT_NEAR(engine_.tickMsMax(), 30, 1e-6);
    // The percentile reports a bucket's upper edge, 501 × 0.05 = 25.05 for the last one, so it
    // understates longer ticks; tickMsMax keeps the real value.
    EXPECT_EQ(engine_.tickPercentile(1.0), 25.05);  // 30 ms lands in the last bucket
}

TEST_F(EngineClockTest, displayLinkTicksOnEveryNthFrameUntilStopped) {
    EXPECT_EQ(engine_.nominalInterval(), 0);
    engine_.start(view_, 30);  // every 2nd frame at 60 Hz
    engine_.start(view_, 30);  // already running: nothing
    EXPECT_DOUBLE_EQ(engine_.nominalInterval(), 2.0 / 60);  // the link's, until measured
    EXPECT_TRUE(engine_.isRunning());
    EXPECT_EQ(view_.liveLinks(), 1);
    double t = 1050;
    // Six frames with a tick on every second one make three ticks.
    for (int i = 0; i < 6; ++i) view_.frame(t += 1.0 / 60);
    EXPECT_EQ(engine_.ticks(), 3);
    const int before = engine_.ticks();
    engine_.redrawStill();  // running: nothing
    EXPECT_EQ(engine_.ticks(), before);
    engine_.stop();
    engine_.stop();
    EXPECT_FALSE(engine_.isRunning());
    EXPECT_EQ(view_.liveLinks(), 0);
    // The link is gone after stop, so a further frame from the view ticks nothing.
    view_.frame(t += 1.0 / 60);
    EXPECT_EQ(engine_.ticks(), 3);
    // A restart measures no interval across the stopped time.
    const double longest = engine_.longestIntervalMs();
    engine_.start(view_, 60);
    // At 60 the link ticks on each frame, so this one frame ticks at once. The 10 s gap since the
    // last frame must not become the longest interval.
    view_.frame(t += 10);
    EXPECT_EQ(engine_.ticks(), 4);
    EXPECT_EQ(engine_.longestIntervalMs(), longest);
}

TEST_F(EngineClockTest, stillRedrawReusesTheLastTargetTime) {
    tickAt({1060.0, 1060.5});
    // The redraw counts as a third tick but repeats target time 1060.5. It adds no zero interval
    // to the statistics, and the run still spans 0.5 s.
    engine_.redrawStill();
    EXPECT_EQ(engine_.ticks(), 3);
    EXPECT_EQ(engine_.longestIntervalMs(), 500);
    auto s = engine_.summary();
    EXPECT_EQ(s["tickIntervals"].size(), 1u);
    EXPECT_EQ(s["seconds"], 0.5);
}

TEST_F(EngineClockTest, eventsReachTheHostAfterTheTickAndLayerChangesCommitOnce) {
    auto cat = makeCat("isane");
    engine_.add(cat);
    EXPECT_EQ(view_.layer()->sublayers().size(), 1u);
    std::vector<std::vector<CatEvent>> delivered;
    engine_.onEvents = [&](const std::vector<CatEvent>& e) { delivered.push_back(e); };
    cat->play("once", 0, 0, 1);
    double t = 1070;
    view_.clearCommits();
    int ticksWithPicture = 0;
    // Twelve ticks at the clip's own rate are more than its four frames need, so the clip surely
    // ends within the loop.
    for (int i = 0; i < 12; ++i) {
        // Lets the decoder fill its queue and delivers what the previous tick queued, so that the
        // counts taken next belong to the coming tick alone.
        fake_.runUntilIdle();
        const auto commitsBefore = view_.commits().size();
        const int shown = cat->newFrames();
        const auto deliveredBefore = delivered.size();
        engine_.offlineTick(t += 1.0 / 30);
        EXPECT_EQ(delivered.size(), deliveredBefore);  // queued on the main queue, not run inside the tick
        if (cat->newFrames() > shown) {
            ++ticksWithPicture;
            EXPECT_EQ(view_.commits().size(), commitsBefore + 1);
            for (const auto& u : view_.commits().back().updates) EXPECT_TRUE(u.actionsDisabled);
        }
    }
    // Each of the clip's four frames is new exactly once; later ticks show nothing new.
    EXPECT_EQ(ticksWithPicture, 4);
    fake_.runUntilIdle();
    // Ticks without events make no call to the host, so the single batch holds just the clip's
    // end.
    ASSERT_EQ(delivered.size(), 1u);
    ASSERT_EQ(delivered[0].size(), 1u);
    EXPECT_EQ(std::get<ClipEnded>(delivered[0][0]).clip, "once");
    int tickLines = 0;
    // Switch records carry a "cat" key too, so this is a lower bound and not an exact count.
    for (auto& l : logLines()) tickLines += l.contains("cat");
    EXPECT_GE(tickLines, 4);
}

TEST_F(EngineClockTest, switchEventsAreLoggedWithTimesSinceTheFirstTick) {
    auto cat = makeCat("isane");
    engine_.add(cat);
    std::vector<CatEvent> got;
    engine_.onEvents = [&](const std::vector<CatEvent>& e) { got.insert(got.end(), e.begin(), e.end()); };
    cat->play("once", 0, 0, 1);
    double t = 1080;
    engine_.offlineTick(t);
    fake_.runUntilIdle();
    // Queued while the clip is already running, so that the change is made as a switch and leaves
    // a SwitchRecord.
    cat->queue("once", 2, 0, 0);
    for (int i = 0; i < 6; ++i) {
        fake_.runUntilIdle();
        engine_.offlineTick(t += 1.0 / 30);
    }
    fake_.runUntilIdle();
    ASSERT_FALSE(got.empty());
    // std::get throws if the first event is of another kind, so this also checks the order of
    // delivery.
    const auto& s = std::get<SwitchRecord>(got[0]);
    EXPECT_GT(s.committedAt, 1000);  // the host gets media times as they were
    bool logged = false;
    for (auto& l : logLines()) {
        if (l.value("t", "") != "switch") continue;
        logged = true;
        // The log takes off the first tick's time. The ticks span 0.2 s from 1080, so a raw media
        // time would be far above 1.
        EXPECT_LT(l["committedAt"].get<double>(), 1);
    }
    EXPECT_TRUE(logged);
}

TEST_F(EngineClockTest, notesAloneReachTheLogButNotTheHost) {
    bool called = false;
    engine_.onEvents = [&](const std::vector<CatEvent>&) { called = true; };
    engine_.offlineTick(1085);  // nothing to say: nothing queued
    EXPECT_EQ(fake_.pending(fake_.mainQueue()), 0);
    // 10 ms is above the slow-tick limit, so the next tick has a note but still no event. One
    // delivery is queued for it, and the host callback is left alone.
    engine_.beforeCommit = [&] { fake_.advance(0.01); };
    engine_.offlineTick(1086);
    EXPECT_EQ(fake_.pending(fake_.mainQueue()), 1);
    fake_.runUntilIdle();
    EXPECT_EQ(notes("slowTick").size(), 1u);
    EXPECT_FALSE(called);
}

TEST_F(EngineClockTest, deliveryFindsADestroyedEngineGone) {
    auto engine = std::make_unique<Engine>(view_.layer(), log_);
    bool called = false;
    engine->onEvents = [&](const std::vector<CatEvent>&) { called = true; };
    engine->beforeCommit = [&] { fake_.advance(0.01); };  // a slow tick: a note to deliver
    engine->offlineTick(1090);
    // The delivery is still on the main queue when the engine goes. It must notice this and do
    // nothing, so the note reaches neither the host nor the log.
    engine.reset();
    fake_.runUntilIdle();
    EXPECT_FALSE(called);
    EXPECT_TRUE(notes("slowTick").empty());
}

TEST_F(EngineClockTest, marksShowFrameNumberAndClipCode) {
    auto first = makeCat("isane");
    auto second = makeCat("emane");
    auto third = makeCat("tora");
    engine_.add(first);
    engine_.add(second);
    engine_.enableMarks({"once"});
    engine_.add(third);  // added after the marks: none of its own
    for (auto& c : {first, second, third}) c->play("once", 0, 0, 1);
    // Starts at frame 3, the clip's last, so the row still shows 3 after two ticks while the first
    // cat has moved from 0 to 1.
    second->play("once", 3, 0, 1);
    double t = 1100;
    for (int i = 0; i < 2; ++i) {
        fake_.runUntilIdle();
        engine_.offlineTick(t += 1.0 / 30);
    }
    // Reads a row as text, a red value above 0.5 being white. Square 0 is white in all the
    // expected patterns, the frame number follows from square 1 with its lowest bit first, squares
    // 10 to 12 hold the clip code and square 13 closes the row.
    auto colours = [&](std::size_t row) {
        std::string bits;
        // The mark squares follow the three renderer layers, 14 to a row.
        const auto& layers = view_.layer()->sublayers();
        for (std::size_t j = 0; j < 14; ++j) {
            // Two renderer layers came before the marks, so row 0 starts at index 2 and row 1 at
            // 16. The third cat's layer, added later, does not shift them.
            const auto& sq = layers[2 + row * 14 + j];
            bits += sq->backgroundColor()->red > 0.5 ? '1' : '0';
        }
        return bits;
    };
    EXPECT_EQ(colours(0), "11000000000001");  // frame 1 (bit 0 leftmost), code 0
    EXPECT_EQ(colours(1), "11100000000001");  // frame 3
    EXPECT_EQ(view_.layer()->sublayers().size(), 3u + 28u);
    const auto& sq = view_.layer()->sublayers()[2];
    EXPECT_TRUE(sq->actionsDisabled("backgroundColor"));
    EXPECT_EQ(sq->bounds().size.width, 8);
    EXPECT_EQ(sq->position().x, 8);
    EXPECT_EQ(sq->position().y, view_.layer()->bounds().size.height - 16);
}

TEST_F(EngineClockTest, clipsOutsideTheMarkListShowCodeSeven) {
    auto cat = makeCat("isane");
    engine_.add(cat);
    // With an empty list "once" has no position to use as its code, unlike in the test above,
    // where it is first and gets code 0.
    engine_.enableMarks({});
    cat->play("once", 0, 0, 1);
    fake_.runUntilIdle();
    engine_.offlineTick(1110);
    std::string bits;
    // With a single cat the squares start at index 1, after its renderer layer.
    for (std::size_t j = 0; j < 14; ++j) bits += view_.layer()->sublayers()[1 + j]->backgroundColor()->red > 0.5 ? '1' : '0';
    EXPECT_EQ(bits, "10000000001111");  // frame 0; squares 10 to 12 white for code 7, 13 the end
}

}  // namespace
}  // namespace zephrane
