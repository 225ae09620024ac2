// The cat on real clips and decoders on the fake platform: starting and switching clips,
// the per-tick advance (due pictures, repeats, slip, glide, holds, freezes, the end of a
// clip), placement along the root curve, the feet check and the guards against bad numbers.
#include "engine/core/cat.hpp"
#include "engine/core/layer_renderer.hpp"
#include "engine/platform/fake/fake_platform.hpp"
#include "tests/engine/support/clip_maker.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zephrane {
namespace {

namespace fs = std::filesystem;
using platform::FakePlatform;
using platform::ScopedPlatform;
using testclips::TempDir;

constexpr double kFps = 24;
constexpr double kDt = 1.0 / kFps;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

class CatTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        auto make = [](const std::string& name, int frames, double fps) {
            testclips::ClipRequest r;
            r.frames = frames;
            r.fps = fps;
            ASSERT_TRUE(testclips::makeClip(file(name), r));
        };
        make("walk", 12, kFps);
        make("once", 6, kFps);
        make("turn", 4, kFps);
        make("thirty", 12, 30);
        make("twenty", 12, 20);
    }
    static void TearDownTestSuite() { delete dir_; }
    static fs::path file(const std::string& name) { return *dir_ / (name + "." + testclips::clipExtension()); }

    static ClipInfo clip(const std::string& name, int frames, double fps, bool loop, double slidePx = 2) {
        ClipInfo c;
        c.name = name;
        c.file = file(name);
        c.frames = frames;
        c.fps = fps;
        c.loop = loop;
        c.width = 64;
        c.heightPx = 48;
        c.footRow = 40;
        c.mirrorPx = 32;
        c.pxPerPt = 2;
        std::vector<double> slide(static_cast<std::size_t>(frames), slidePx);
        c.root = RootCurve(slide, frames);
        return c;
    }
    static SpriteSheet sheet() {
        SpriteSheet s;
        s.name = "isane";
        s.width = 64;
        s.height = 48;
        for (auto c : {clip("walk", 12, kFps, true), clip("once", 6, kFps, false), clip("thirty", 12, 30, true),
                       clip("twenty", 12, 20, true)})
            s.clips[c.name] = c;
        ClipInfo turn = clip("turn", 4, kFps, false, 0);
        turn.endsFacingRight = false;
        turn.shiftPx = 6;
        s.clips["turn"] = turn;
        return s;
    }

    void SetUp() override { makeCat(sheet()); }
    void makeCat(SpriteSheet s, double ahead = 0.5) {
        renderer_ = std::make_shared<LayerRenderer>(2.0);
        cat_ = std::make_unique<Cat>("isane", std::move(s), renderer_, 10, ahead);
    }

    std::optional<TickRecord> tick(double dt = kDt, bool fill = true, double nominal = 0) {
        if (fill) fake_.runUntilIdle();
        ts_ += dt;
        return cat_->advanceTick(tickNo_++, events_, ts_, dt, nominal);
    }
    // Ticks until a picture is presented (at most `limit` ticks).
    std::optional<TickRecord> tickToPicture(int limit = 5) {
        for (int i = 0; i < limit; ++i) {
            auto r = tick();
            if (r && r->isNew) return r;
        }
        return std::nullopt;
    }
    int shownNumber() const {
        const auto& b = renderer_->shown();
        if (!b) return -2;
        return testclips::readFrameNumber(b->data(), b->width(), b->height(), b->bytesPerRow());
    }
    ClipDecoder& decoder(const std::string& key) { return *cat_->decoders().at(key); }

    FakePlatform fake_;
    ScopedPlatform scoped_{fake_};
    std::shared_ptr<LayerRenderer> renderer_;
    std::unique_ptr<Cat> cat_;
    std::vector<CatEvent> events_;
    int tickNo_ = 0;
    double ts_ = 0;
    static TempDir* dir_;
};

TempDir* CatTest::dir_ = nullptr;

TEST_F(CatTest, waitsForTheFirstPictureThenPlaysInOrderAcrossTheLoop) {
    cat_->play("walk", 10, 100, 1);
    EXPECT_EQ(cat_->currentOrStartV(), 9);
    auto waiting = tick(kDt, false);
    ASSERT_TRUE(waiting);
    EXPECT_EQ(waiting->frame, -1);
    EXPECT_FALSE(waiting->isNew);
    EXPECT_EQ(cat_->mediaClock(), 0);  // the clock stands while waiting

    std::vector<int> frames, painted;
    for (int i = 0; i < 6; ++i) {
        auto r = tick();
        ASSERT_TRUE(r && r->isNew) << i;
        frames.push_back(r->frame);
        painted.push_back(shownNumber());
        EXPECT_EQ(r->pass, i < 2 ? 0 : 1);
    }
    EXPECT_EQ(frames, (std::vector<int>{10, 11, 0, 1, 2, 3}));
    EXPECT_EQ(painted, frames);
    EXPECT_EQ(cat_->currentOrStartV(), 15);
    EXPECT_EQ(cat_->newFrames(), 6);
    EXPECT_EQ(cat_->sequenceErrors(), 0);
    EXPECT_EQ(cat_->lateFrames(), 0);
    EXPECT_EQ(renderer_->faults(), 0);
    // x follows the root curve: 2 px per frame at 0.5 pt per px.
    EXPECT_DOUBLE_EQ(cat_->x(), 100 + 5);
}

TEST_F(CatTest, pictureMayBeTakenTwoMillisecondsEarlyButNotThree) {
    cat_->play("walk", 0, 0, 1);
    auto first = tickToPicture();
    ASSERT_TRUE(first);
    // The first picture is due when taken; the next one is due at its own time after it.
    const double origin = cat_->mediaClock() - first->pts;
    auto next = decoder("walk").peek();
    ASSERT_TRUE(next);
    const double due = next->pts + origin;
    auto early = tick(due - cat_->mediaClock() - 0.003);
    ASSERT_TRUE(early);
    EXPECT_FALSE(early->isNew);
    auto withinTolerance = tick(0.0011);  // now 1.9 ms before due
    ASSERT_TRUE(withinTolerance);
    EXPECT_TRUE(withinTolerance->isNew);
    EXPECT_EQ(withinTolerance->frame, 1);
    EXPECT_DOUBLE_EQ(cat_->mediaClock(), due);  // snapped to the due time
    EXPECT_FALSE(withinTolerance->late);
}

TEST(CatRules, slipPullsALateClockBackByWholePictures) {
    struct Case {
        double clock, due, duration, slip;
    };
    const double d = 1.0 / 30;
    const Case cases[] = {
        {0.1, 0, d, 0.1},       // next = 0.0313; floor(0.0687 / 0.0333) + 1 = 3 pictures
        {d - 0.002, 0, d, d},   // at the next picture's tolerance: one picture
        {d - 0.0021, 0, d, 0},  // short of it
        {0.5, 0.5, d, 0},       // on time
        {1.0, 0, 0, 0},         // a picture without a length never slips
        {1.0, 0, std::numeric_limits<double>::infinity(), 0},
        {kNaN, 0, d, 0},
    };
    for (const auto& k : cases) EXPECT_NEAR(Cat::slip(k.clock, k.due, k.duration), k.slip, 1e-12) << k.clock;
}

TEST(CatRules, glideDropsFastAndRecoversSlowly) {
    EXPECT_EQ(Cat::glideTarget(std::nullopt), 1.0);
    EXPECT_EQ(Cat::glideTarget(0.6), 1.0);
    EXPECT_DOUBLE_EQ(Cat::glideTarget(0.3), 0.75);
    EXPECT_DOUBLE_EQ(Cat::glideTarget(0.0), 0.5);
    struct Case {
        double glide, target, next;
    };
    const Case cases[] = {
        {1.0, 0.75, 0.9375},
        {0.9375, 0.75, 0.890625},
        {0.890625, 1.0, 0.890625 + 0.109375 * 0.05},  // 5 % of the gap back up
        {0.99, 1.0, 0.9905},
        {0.995, 1.0, 1.0},  // 0.99525 snaps to 1
    };
    for (const auto& k : cases) EXPECT_DOUBLE_EQ(Cat::glideStep(k.glide, k.target), k.next) << k.glide;
}

TEST_F(CatTest, lateClockSlipsAndCountsTheLatePicture) {
    cat_->play("thirty", 0, 0, 1);
    auto first = tickToPicture();
    ASSERT_TRUE(first);
    const double due = decoder("thirty").peek()->pts + cat_->mediaClock() - first->pts;
    auto r = tick(due - cat_->mediaClock() + 0.1);
    ASSERT_TRUE(r && r->isNew);
    EXPECT_NEAR(r->lagMs, 100, 1e-6);
    EXPECT_GT(r->slipMs, 60);  // whole pictures of about 33 ms
    EXPECT_TRUE(r->late);
    EXPECT_EQ(cat_->lateFrames(), 1);
    EXPECT_NEAR(cat_->slipMsTotal(), r->slipMs, 1e-9);
    EXPECT_GE(cat_->mediaClock(), due - 0.002);
    EXPECT_LT(cat_->mediaClock(), due + 0.034);

    // A picture a whole nominal interval late is late without slipping.
    makeCat(sheet());
    cat_->play("thirty", 0, 0, 1);
    first = tickToPicture();
    ASSERT_TRUE(first);
    const double dueB = decoder("thirty").peek()->pts + cat_->mediaClock() - first->pts;
    auto lateOne = tick(dueB - cat_->mediaClock() + 0.0166, true, 0.0166 + 0.002);
    ASSERT_TRUE(lateOne && lateOne->isNew);
    EXPECT_EQ(lateOne->slipMs, 0);
    EXPECT_TRUE(lateOne->late);
}

TEST_F(CatTest, repeatedTickGivesBackItsMediaTime) {
    cat_->play("walk", 0, 0, 1);
    ASSERT_TRUE(tickToPicture());
    // Take every ready picture without letting the decoder refill (the glide slows the clock
    // meanwhile, so not every tick takes one).
    int shown = 1;
    for (int i = 0; i < 100 && decoder("walk").depth() > 0; ++i) {
        auto r = tick(kDt, false);
        ASSERT_TRUE(r);
        EXPECT_FALSE(r->repeated);
        shown += r->isNew;
    }
    ASSERT_EQ(decoder("walk").depth(), 0);
    // Two picture lengths per tick make the next picture due even at the slowest glide.
    for (int i = 1; i <= 3; ++i) {
        const double clock = cat_->mediaClock();
        auto r = tick(2 * kDt, false);
        ASSERT_TRUE(r);
        EXPECT_TRUE(r->repeated);
        EXPECT_EQ(cat_->mediaClock(), clock);
        EXPECT_EQ(cat_->repeatedTicks(), i);
    }
    EXPECT_EQ(cat_->maxRepeatRun(), 3);
    auto resumed = tickToPicture();
    ASSERT_TRUE(resumed);
    EXPECT_EQ(resumed->frame, shown % 12);  // no picture skipped
    EXPECT_EQ(cat_->sequenceErrors(), 0);
    EXPECT_TRUE(events_.empty());
}

// A low queue slows the clock: fast down, slowly back up, snapping to 1 above 0.995.
TEST_F(CatTest, glideFollowsTheDecodersFill) {
    cat_->play("twenty", 0, 0, 1);  // 0.5 s ahead at 20 fps: room for 10 pictures
    ASSERT_TRUE(tickToPicture());
    auto& d = decoder("twenty");
    fake_.runUntilIdle();
    while (d.depth() > 3) d.pop();  // fill 0.3: target 0.75
    const double expected[] = {0.9375, 0.890625};
    for (double g : expected) {
        auto r = tick(0.0001, false);
        ASSERT_TRUE(r && !r->isNew);
        EXPECT_DOUBLE_EQ(r->glide, g);
        EXPECT_DOUBLE_EQ(cat_->glide(), g);
    }
    EXPECT_EQ(cat_->glideTicks(), 1);
    double previous = cat_->glide();
    fake_.runUntilIdle();
    auto up = tick(0.0001);
    EXPECT_DOUBLE_EQ(up->glide, previous + (1 - previous) * 0.05);
    int ticks = 0;
    while (cat_->glide() < 1 && ticks < 200) {
        previous = cat_->glide();
        tick(0.0001);
        ++ticks;
        if (cat_->glide() < 1) {
            EXPECT_GT(cat_->glide(), previous);
        }
    }
    EXPECT_EQ(cat_->glide(), 1.0);
    EXPECT_GT(previous + (1 - previous) * 0.05, 0.995);
}

TEST_F(CatTest, queuedSwitchFiresAtItsTriggerAndKeepsTheGround) {
    cat_->play("walk", 0, 100, 1);
    ASSERT_TRUE(tickToPicture());
    ASSERT_TRUE(cat_->queue("once", 5, 2, 0));
    EXPECT_TRUE(cat_->hasPending());
    auto expectedPlace = cat_->handOver(cat_->sheet().clips.at("once"), 5);
    ASSERT_TRUE(expectedPlace);
    std::vector<int> painted;
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(tick()->isNew);
        painted.push_back(shownNumber());
    }
    EXPECT_EQ(painted, (std::vector<int>{1, 2, 3, 4, 2, 3}));  // walk 1-4, then once from 2
    EXPECT_EQ(cat_->currentClip(), "once");
    EXPECT_EQ(cat_->switches(), 1);
    ASSERT_EQ(events_.size(), 1u);
    const auto& s = std::get<SwitchRecord>(events_[0]);
    EXPECT_EQ(s.from, "walk");
    EXPECT_EQ(s.to, "once");
    EXPECT_EQ(s.fromFrame, 5);
    EXPECT_EQ(s.toFrame, 2);
    EXPECT_EQ(s.waitTicks, 0);
    EXPECT_DOUBLE_EQ(s.xBefore, 104);  // walk's frame 4
    // The new clip goes on where the old one would have been at frame 5 (same mirror column).
    EXPECT_DOUBLE_EQ(s.xAfter, expectedPlace->x);
    EXPECT_DOUBLE_EQ(s.xAfter, 105);
    EXPECT_EQ(s.facingBefore, 1);
    EXPECT_EQ(s.facingAfter, 1);
}

TEST_F(CatTest, switchWaitsForItsDecoderAndCountsTheWait) {
    cat_->play("walk", 0, 0, 1);
    ASSERT_TRUE(tickToPicture());
    fake_.runUntilIdle();
    ASSERT_TRUE(cat_->queue("once", 1, 0, 0));  // due on the next tick, not yet decoded
    for (int i = 1; i <= 2; ++i) {
        auto r = tick(kDt, false);
        EXPECT_TRUE(r->repeated);
        EXPECT_TRUE(cat_->hasPending());
    }
    EXPECT_FALSE(cat_->decodersCaughtUp());
    auto r = tick();
    ASSERT_TRUE(r->isNew);
    EXPECT_EQ(r->clip, "once");
    EXPECT_EQ(std::get<SwitchRecord>(events_.at(0)).waitTicks, 2);
}

TEST_F(CatTest, turningClipFlipsTheFacingAtTheSwitch) {
    cat_->play("turn", 0, 50, 1);
    ASSERT_TRUE(tickToPicture());
    const auto& walk = cat_->sheet().clips.at("walk");
    auto over = cat_->handOver(walk, 4);
    ASSERT_TRUE(over);
    EXPECT_EQ(over->facing, -1);
    // Turn shift (6 + 64 - 2 × 32) px at 0.5 pt per px; the mirror columns agree.
    EXPECT_DOUBLE_EQ(over->x, 53);
    ASSERT_TRUE(cat_->queue("walk", 4, 0, 0));
    for (int i = 0; i < 4; ++i) tick();
    ASSERT_EQ(events_.size(), 1u);
    const auto& s = std::get<SwitchRecord>(events_[0]);
    EXPECT_EQ(s.facingBefore, 1);
    EXPECT_EQ(s.facingAfter, -1);
    EXPECT_DOUBLE_EQ(s.xAfter, 53);
    EXPECT_EQ(cat_->facing(), -1);
    EXPECT_FALSE(cat_->handOver(walk, 0) == std::nullopt);
    cat_->stop();
    EXPECT_EQ(cat_->handOver(walk, 0), std::nullopt);
}

TEST_F(CatTest, sameClipAlternatesBetweenItsTwoDecoders) {
    cat_->play("walk", 0, 0, 1);
    ASSERT_TRUE(tickToPicture());
    ASSERT_TRUE(cat_->queue("walk", 3, 0, 0));
    EXPECT_TRUE(cat_->decoders().contains("walk~b"));
    while (cat_->switches() == 0) ASSERT_TRUE(tick());
    ASSERT_TRUE(cat_->queue("walk", 6, 0, 0));
    while (cat_->switches() == 1) ASSERT_TRUE(tick());
    EXPECT_EQ(std::get<SwitchRecord>(events_.back()).to, "walk");
    EXPECT_EQ(cat_->decoders().size(), 2u);
    // The second switch went back to the first decoder, armed a second time.
    EXPECT_EQ(decoder("walk").snapshot().arms, 2);
    EXPECT_EQ(decoder("walk~b").snapshot().arms, 1);

    // Playing the clip that plays re-arms the same decoder at the new frame.
    cat_->play("walk", 7, 0, 1);
    EXPECT_EQ(decoder("walk").snapshot().arms, 3);
    EXPECT_EQ(tickToPicture()->frame, 7);
}

TEST_F(CatTest, queueingReplacesTheQueuedSwitchAndParkingLetsTheOldGo) {
    EXPECT_FALSE(cat_->queue("once", 3, 0, 0));  // nothing plays
    cat_->play("walk", 0, 0, 1);
    EXPECT_FALSE(cat_->queue("nosuch", 3, 0, 0));
    ASSERT_TRUE(cat_->queue("once", 3, 0, 0));
    ASSERT_TRUE(cat_->queue("turn", 3, 0, 0));
    fake_.runUntilIdle();
    EXPECT_TRUE(decoder("once").isArmed());  // replaced, still armed
    cat_->parkIdleDecoders();
    fake_.runUntilIdle();
    EXPECT_FALSE(decoder("once").isArmed());
    EXPECT_TRUE(decoder("turn").isArmed());
    EXPECT_TRUE(cat_->cancelQueued());
    EXPECT_FALSE(cat_->cancelQueued());
    fake_.runUntilIdle();
    EXPECT_FALSE(decoder("turn").isArmed());
    EXPECT_TRUE(decoder("walk").isArmed());
}

TEST_F(CatTest, clipThatRunsOutEndsOnceAndHoldsItsLastPicture) {
    cat_->play("once", 0, 0, 1);
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(tickToPicture());
    for (int i = 0; i < 3; ++i) {
        auto r = tick();
        EXPECT_FALSE(r->isNew);
        EXPECT_EQ(r->frame, 5);
        EXPECT_EQ(r->glide, 1.0);
    }
    ASSERT_EQ(events_.size(), 1u);
    EXPECT_EQ(std::get<ClipEnded>(events_[0]).clip, "once");
    EXPECT_TRUE(cat_->holdingLastPicture());
    EXPECT_EQ(shownNumber(), 5);

    // A switch with a time limit waits for it once the clip has run out.
    ASSERT_TRUE(cat_->queue("walk", 100, 0, fake_.mediaTime() + 0.5));
    EXPECT_FALSE(tick()->isNew);
    fake_.advance(0.6);
    auto r = tick();
    ASSERT_TRUE(r->isNew);
    EXPECT_EQ(r->clip, "walk");
    EXPECT_EQ(events_.size(), 2u);
}

TEST_F(CatTest, freezeOnTakesHoldAtTheRequestedShowing) {
    cat_->freezeOn = FreezePoint{"walk", 3, 1};
    cat_->play("walk", 0, 0, 1);
    int frozenAt = -1;
    for (int i = 0; i < 40 && frozenAt < 0; ++i) {
        auto r = tick();
        if (cat_->frozen()) frozenAt = r->tick;
    }
    ASSERT_GE(frozenAt, 0);
    EXPECT_EQ(cat_->frozenAtTick(), frozenAt);
    EXPECT_EQ(*cat_->currentV(), 15);  // frame 3 of the second pass
    EXPECT_FALSE(cat_->freezeOn);
    bool open = false;
    cat_->release = [&] { return open; };
    EXPECT_FALSE(tick());
    EXPECT_FALSE(tick());
    open = true;
    auto r = tick();
    ASSERT_TRUE(r);
    EXPECT_FALSE(cat_->frozen());
    cat_->unfreeze();
    EXPECT_EQ(cat_->frozenAtTick(), frozenAt);
    cat_->freeze();
    EXPECT_EQ(cat_->frozenAtTick(), -1);
}

TEST_F(CatTest, heldTicksAreSpreadEvenly) {
    struct Case {
        int held, over, budget, every;
    };
    constexpr int most = std::numeric_limits<int>::max();
    for (const auto& k : {Case{most, 20, most, 1}, Case{3, 20, 3, 5}, Case{3, 2, 3, 1}, Case{0, 20, 0, 0}, Case{-2, 20, 0, 0}}) {
        cat_->spreadHolds(k.held, k.over);
        EXPECT_EQ(cat_->holdsLeft(), k.budget) << k.held << "/" << k.over;
        EXPECT_EQ(cat_->holdEvery(), k.every) << k.held << "/" << k.over;
    }
    cat_->play("walk", 0, 0, 1);
    ASSERT_TRUE(tickToPicture());
    cat_->spreadHolds(2, 6);  // every 2nd tick held
    std::vector<bool> fresh;
    for (int i = 0; i < 6; ++i) fresh.push_back(tick()->isNew);
    EXPECT_EQ(fresh, (std::vector<bool>{true, false, true, false, true, true}));
    EXPECT_EQ(cat_->holdsLeft(), 0);
}

TEST_F(CatTest, reanchorPlacesTheNextPictureExactly) {
    cat_->play("walk", 0, 0, 1);
    ASSERT_TRUE(tickToPicture());
    cat_->reanchorAtNextPicture(300, -1);
    ASSERT_TRUE(tick()->isNew);
    EXPECT_EQ(cat_->x(), 300);
    EXPECT_EQ(cat_->facing(), -1);
    ASSERT_TRUE(tick()->isNew);
    EXPECT_EQ(cat_->x(), 299);  // walking on, mirrored
}

TEST_F(CatTest, translateMovesEverythingPlacedWithTheCat) {
    cat_->extents["walk"] = {ExtentsRow(Extents::rowLength, 10.f)};
    cat_->play("walk", 0, 0, 1);
    ASSERT_TRUE(tickToPicture());
    const auto body = *cat_->shownBody();
    for (double d : {0.0, kNaN, std::numeric_limits<double>::infinity()}) {
        cat_->translate(d);
        EXPECT_EQ(cat_->x(), 0);
        EXPECT_EQ(*cat_->shownBody(), body);
    }
    cat_->translate(10);
    EXPECT_EQ(cat_->x(), 10);
    EXPECT_EQ(cat_->shownX(), 10);
    EXPECT_EQ(cat_->shownBody()->lower, body.lower + 10);
    ASSERT_TRUE(tick()->isNew);
    EXPECT_EQ(cat_->x(), 11);  // the next picture is shown at the moved place
}

TEST_F(CatTest, stopKeepsThePictureOnScreen) {
    cat_->play("walk", 0, 0, 1);
    ASSERT_TRUE(tickToPicture());
    cat_->spreadHolds(3, 10);
    cat_->stop();
    EXPECT_FALSE(cat_->currentClip());
    EXPECT_EQ(cat_->holdsLeft(), 0);
    EXPECT_FALSE(tick());
    EXPECT_TRUE(renderer_->shown());
    EXPECT_TRUE(renderer_->layer()->contents());
    EXPECT_TRUE(cat_->decodersCaughtUp());
}

TEST_F(CatTest, feetOutsideThePanelAreCountedAndNotedUpToTwelve) {
    ExtentsRow row(Extents::rowLength, -1.f);
    row[0] = 20;  // feet columns 20 to 43: 10 to 22 pt from the picture's left edge
    row[1] = 43;
    row[2] = 0;
    row[3] = 63;
    cat_->extents["walk"] = ExtentsTable(12, row);
    cat_->feetLimits = HostRange{0, 110};
    cat_->play("walk", 0, 100, 1);
    for (int i = 0; i < 14; ++i) ASSERT_TRUE(tickToPicture());
    EXPECT_EQ(cat_->feetCheckedFrames(), 14);
    // At x 100 (+1 per frame) the feet run from x + 10 to x + 22: outside from frame 0.
    EXPECT_EQ(cat_->feetOutsideFrames(), 14);
    EXPECT_EQ(cat_->feetOutsideNotes.size(), 12u);
    EXPECT_EQ(cat_->feetOutsideNotes[0], "walk#0 x=100 feet 110…122 panel 0…110");
    EXPECT_DOUBLE_EQ(cat_->feetOverMaxPt(), 113 + 22 - 110);
    cat_->gateOff = true;
    tickToPicture();
    EXPECT_EQ(cat_->feetCheckedFrames(), 14);
}

TEST_F(CatTest, hitsAndFaceCoveringUseTheShownPicture) {
    // Bands of columns 20 to 43 (host 10 to 22 at x 0); the head of other cats below.
    ExtentsRow bands(Extents::rowLength, -1.f);
    for (int j = 0; j < Extents::bands; ++j) {
        bands[static_cast<std::size_t>(10 + 2 * j)] = 20;
        bands[static_cast<std::size_t>(11 + 2 * j)] = 43;
    }
    cat_->extents["walk"] = ExtentsTable(12, bands);
    EXPECT_FALSE(cat_->hits(12, 29));
    cat_->play("walk", 0, 0, 1);
    ASSERT_TRUE(tickToPicture());
    EXPECT_FALSE(cat_->hits(9, 29));  // 1 pt left of the band's edge: overlap 0
    EXPECT_TRUE(cat_->hits(10.5, 29));
    EXPECT_TRUE(cat_->near(7, 29, 3.5));
    EXPECT_TRUE(cat_->hits(12, 31));    // touching the top row at 30 counts
    EXPECT_FALSE(cat_->hits(12, 31.5));  // clear above it

    Cat other("emane", sheet(), std::make_shared<LayerRenderer>(2.0), 10, 0.5);
    EXPECT_EQ(cat_->coversFaceOf(other), 0);  // the other shows nothing yet
    ExtentsRow head = bands;
    head[6] = 20;  // head columns 20 to 30: host 10 to 15.5
    head[7] = 30;
    head[8] = 0;   // rows 0 to 10: host 25 to 30
    head[9] = 10;
    other.extents["walk"] = ExtentsTable(12, head);
    other.play("walk", 0, 0, 1);
    for (int i = 0; i < 3 && !other.shownClip(); ++i) {
        fake_.runUntilIdle();
        other.advanceTick(i, events_, kDt * (i + 1), kDt, 0);
    }
    ASSERT_TRUE(other.shownClip());
    EXPECT_DOUBLE_EQ(cat_->coversFaceOf(other), 5.5);
    EXPECT_EQ(other.coversFaceOf(*cat_), 0);  // this cat shows no head
    head[8] = -1;
    other.extents["walk"] = ExtentsTable(12, head);
    EXPECT_EQ(cat_->coversFaceOf(other), 0);
}

// Bad numbers from a sheet or a caller never crash nor reach undefined behaviour.
TEST_F(CatTest, guardsAgainstDegenerateClipsAndNumbers) {
    SpriteSheet s = sheet();
    ClipInfo noRate = s.clips.at("walk");
    noRate.name = "norate";
    noRate.fps = 0;
    s.clips["norate"] = noRate;
    ClipInfo noFrames = s.clips.at("walk");
    noFrames.name = "noframes";
    noFrames.frames = 0;
    noFrames.root = RootCurve{};
    s.clips["noframes"] = noFrames;
    ClipInfo noDensity = s.clips.at("walk");
    noDensity.name = "nodensity";
    noDensity.pxPerPt = 0;
    s.clips["nodensity"] = noDensity;
    makeCat(s);

    // No frame rate: the decoder fails its arming; the cat waits and reports nothing.
    cat_->play("norate", 3, 0, 1);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(tick()->frame, -1);
    EXPECT_TRUE(decoder("norate").hasFailed());
    EXPECT_TRUE(cat_->decodersCaughtUp());
    EXPECT_TRUE(events_.empty());

    // No declared frames: the movie's pictures still play.
    cat_->play("noframes", 0, 0, 1);
    auto r = tickToPicture();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->frame, 0);
    ASSERT_TRUE(tickToPicture());

    // No pixel density, then a scale of 0: nothing on screen has a size, nothing breaks.
    cat_->play("nodensity", 0, 0, 1);
    ASSERT_TRUE(tickToPicture());
    EXPECT_EQ(cat_->k(cat_->sheet().clips.at("nodensity")), 0);
    cat_->scale = 0;
    cat_->play("walk", 0, 0, 1);
    ASSERT_TRUE(tickToPicture());

    // Not-a-number and infinite places: truncated to integers safely in records and notes.
    cat_->scale = 1;
    cat_->extents["walk"] = ExtentsTable(12, ExtentsRow(Extents::rowLength, 1.f));
    cat_->feetLimits = HostRange{0, 10};
    cat_->play("walk", 0, kNaN, kNaN);
    r = tickToPicture();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->facing, 0);
    cat_->play("walk", 0, 1e300, -1e300);
    r = tickToPicture();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->facing, std::numeric_limits<int>::min());
    ASSERT_EQ(cat_->feetOutsideNotes.size(), 1u);
    EXPECT_NE(cat_->feetOutsideNotes.back().find("x=2147483647"), std::string::npos);
    cat_->feetLimits = HostRange{200, kNaN};
    cat_->play("walk", 0, 0, 1);
    ASSERT_TRUE(tickToPicture());
    ASSERT_EQ(cat_->feetOutsideNotes.size(), 2u);
    EXPECT_EQ(cat_->feetOutsideNotes.back(), "walk#0 x=0 feet 0…1 panel 200…0");
}

}  // namespace
}  // namespace zephrane
