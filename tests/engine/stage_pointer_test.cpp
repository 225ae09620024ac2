// The stage's pointer handling with birds showing real pictures: clicks on opaque and
// transparent pixels, the first bird winning, "tap" and "rest", and the hover check with
// its 14 pt margin, 0.7 s wait and at most 20 retries, all on virtual time.
#include "engine/choreo/pair_player.hpp"
#include "tests/engine/support/parent_stage_fixture.hpp"

namespace zephrane {
namespace {

using nlohmann::json;
using platform::Point;

// At scale 1 a bird drawn at x with either facing is opaque from x + 15 to x + 25 and from
// 10 pt under its ground line to 50 pt over it; its head box spans 35 to 45 pt over it.
ExtentsRow birdRow() {
    ExtentsRow row(Extents::rowLength, -1.f);
    row[0] = 30, row[1] = 49;  // feet
    row[2] = 30, row[3] = 49;  // body
    row[4] = 0;
    row[6] = 30, row[7] = 49;  // head columns
    row[8] = 10, row[9] = 30;  // head rows
    for (int j = 0; j < Extents::bands; ++j) {
        row[static_cast<std::size_t>(10 + 2 * j)] = 30;
        row[static_cast<std::size_t>(11 + 2 * j)] = 49;
    }
    return row;
}

// A stage point and the bird it should reach, if any.
struct PointCase {
    const char* what;
    Point at;
    const char* cat;
};

class StagePointer : public testing::ParentStageFixture {
protected:
    static void SetUpTestSuite() {
        clips_ = new testclips::TempDir;
        testclips::ClipRequest r;
        r.width = 80;
        r.height = 120;
        r.frames = 12;
        r.fps = 24;
        r.paint = testclips::paintSolid(255, 255, 255, 255);
        ASSERT_TRUE(testclips::makeClip(movie(), r));
    }
    static void TearDownTestSuite() { delete clips_; }
    static std::filesystem::path movie() { return *clips_ / ("walk." + testclips::clipExtension()); }

    void SetUp() override {
        ParentStageFixture::SetUp();
        for (const char* cat : {"isane", "emane"}) writeSheet(cat, {{"walk", movie()}}, {80, 120, 100, 2});
        load({"isane", "emane"});
        fake.runUntilIdle();  // the clips are measured; the tests set their own extents
        place(100, 20, 380);  // scale 1; child frame (560, 866, 460, 72); ground line at 14
        ASSERT_TRUE(stage->running);
    }
    // Shows both birds: their x and facing.
    void show(double xIsane, double xEmane, double facingIsane = 1, double facingEmane = 1) {
        for (auto& brain : stage->brains) {
            brain->cat->extents["walk"] = ExtentsTable(12, birdRow());
            const bool first = brain->name == "isane";
            brain->cat->play("walk", 0, first ? xIsane : xEmane, first ? facingIsane : facingEmane);
        }
        fake.runUntilIdle();
        stage->engine().offlineTick(fake.mediaTime());
        for (auto& brain : stage->brains) ASSERT_TRUE(brain->cat->shownClip()) << brain->name;
    }
    // A stage point as a screen point.
    Point screen(double x, double y) const { return {560 + x, 866 + y}; }

    static testclips::TempDir* clips_;
};

testclips::TempDir* StagePointer::clips_ = nullptr;

TEST_F(StagePointer, ClicksHitOpaquePixelsAndTheFirstBirdWins) {
    show(100, 200);
    const PointCase cases[] = {
        {"isane's body", {120, 40}, "isane"},
        {"emane's body", {220, 40}, "emane"},
        {"beside isane", {128, 40}, nullptr},
        {"above isane", {120, 66}, nullptr},
        {"between them", {160, 40}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        events.clear();
        child->pressAt(screen(c.at.x, c.at.y));
        if (c.cat) {
            // The stage's own event; the bird's planner answers the click after it.
            EXPECT_EQ(eventsOf("clicked"), (std::vector<json>{{{"t", "clicked"}, {"cat", c.cat}}}));
            ASSERT_EQ(eventsOf("clickAnswer").size(), 1u);
            EXPECT_EQ(eventsOf("clickAnswer")[0]["cat"], c.cat);
        } else {
            EXPECT_TRUE(events.empty());
        }
    }
    EXPECT_EQ(logOf("click"), (std::vector<json>{{{"t", "click"}, {"cat", "isane"}, {"x", 120}, {"y", 40}},
                                                 {{"t", "click"}, {"cat", "emane"}, {"x", 220}, {"y", 40}}}));

    // Both birds under the point: the first one in the list takes it.
    show(100, 102);
    events.clear();
    child->pressAt(screen(121, 40));
    EXPECT_EQ(eventsOf("clicked"), (std::vector<json>{{{"t", "clicked"}, {"cat", "isane"}}}));
    EXPECT_FALSE(stage->playIntent("emane", "tap"));  // emane's head lies under isane
    EXPECT_TRUE(stage->playIntent("isane", "tap"));
}

TEST_F(StagePointer, ClicksCountOnlyOnAVisibleRunningStage) {
    show(100, 200);
    const Point opaque = screen(120, 40);
    stage->wantVisible = false;
    stage->applyVisibility();
    events.clear();
    child->pressAt(opaque);
    EXPECT_TRUE(events.empty());
    stage->wantVisible = true;
    stage->applyVisibility();
    events.clear();
    child->pressAt({opaque.x, opaque.y + 72});  // the same column above the window
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(stage->clickTest({120, 40}), "isane");  // the hit test itself does not look at the window
}

TEST_F(StagePointer, TapAndRestAimAtTheHead) {
    show(100, 200, 1, -1);
    events.clear();
    EXPECT_TRUE(stage->playIntent("emane", "tap"));
    EXPECT_EQ(eventsOf("clicked"), (std::vector<json>{{{"t", "clicked"}, {"cat", "emane"}}}));

    // Facing right the probe lies 6 pt right of the head (x 131), facing left 6 pt left (x 209).
    EXPECT_TRUE(stage->playIntent("isane", "rest"));
    EXPECT_EQ(stage->hoverCandidate, "isane");
    EXPECT_TRUE(stage->playIntent("emane", "rest"));
    EXPECT_EQ(stage->hoverCandidate, "emane");
    // The probe stays at its point: a bird that walks off before the check is not hovered,
    // and the check turns into a retry.
    stage->brains[1]->cat->translate(100);
    fake.advance(0.7);
    EXPECT_FALSE(stage->hoverCandidate);
    EXPECT_TRUE(stage->hoverCheck);
    EXPECT_EQ(stage->hoverRetries, 1);
}

TEST_F(StagePointer, HoverWaitsThenConfirmsTheSameBird) {
    show(100, 200);
    const PointCase cases[] = {
        {"8 pt right of isane", {133, 40}, "isane"},
        {"13 pt above emane", {220, 77}, "emane"},  // 5 pt above the window, within the margin
        {"15 pt right of isane", {140.5, 40}, nullptr},
        {"far outside", {220, 120}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        child->moveTo(screen(c.at.x, c.at.y));
        if (c.cat) {
            EXPECT_EQ(stage->hoverCandidate, c.cat);
        } else {
            EXPECT_FALSE(stage->hoverCandidate);
        }
    }

    // Over isane, then over emane within 0.7 s: only emane's check is pending.
    child->moveTo(screen(120, 40));
    fake.advance(0.5);
    child->moveTo(screen(220, 40));
    fake.advance(0.5);
    EXPECT_TRUE(stage->hoverCheck);  // isane's would have fired by now
    EXPECT_EQ(stage->hoverCandidate, "emane");
    fake.advance(0.2);
    EXPECT_FALSE(stage->hoverCheck);  // confirmed: nothing more is scheduled
    EXPECT_EQ(stage->hoverCandidate, "emane");

    // Moving again over the same bird while its check is pending keeps that check.
    child->moveTo(screen(221, 40));
    fake.advance(0.4);
    child->moveTo(screen(222, 40));
    fake.advance(0.3);
    EXPECT_FALSE(stage->hoverCheck);

    // A check that finds another bird under the pointer reschedules as a retry.
    child->moveTo(screen(120, 40));
    child->pointer = screen(220, 40);  // the pointer moved on without news
    fake.advance(0.7);
    EXPECT_FALSE(stage->hoverCandidate == "isane");
    EXPECT_EQ(stage->hoverCandidate, "emane");
    EXPECT_TRUE(stage->hoverCheck);
}

TEST_F(StagePointer, RetriesStopAfterTwentyOrOnceThePointerLeaves) {
    show(100, 200);
    child->moveTo(screen(170, 40));  // inside, beside both birds
    for (int i = 0; i < 30; ++i) fake.advance(0.7);
    EXPECT_EQ(stage->hoverRetries, 20);
    EXPECT_FALSE(stage->hoverCheck);

    child->moveTo(screen(170, 40));
    EXPECT_EQ(stage->hoverRetries, 1);
    child->pointer = screen(170, 200);  // gone from the stage
    fake.advance(0.7);
    EXPECT_FALSE(stage->hoverCheck);
    EXPECT_EQ(stage->hoverRetries, 1);

    // A bird walking under a resting pointer is found by a retry.
    child->moveTo(screen(170, 40));
    stage->brains[0]->cat->translate(50);  // isane now covers 165 to 175
    fake.advance(0.7);
    EXPECT_EQ(stage->hoverCandidate, "isane");
}

TEST_F(StagePointer, NothingReachesTheBirdsWhileAPairClipIsUnderWay) {
    // A pair sheet seating both birds: with two birds the stage makes a pair player.
    writeSheet("paar", {{"duet", movie()}}, {80, 120, 100, 2});
    std::ifstream in(dir / "sprites" / "paar" / "sprite.json");
    json sheet = json::parse(in);
    const json seat{{"rest", {{"clip", "walk"}}}, {"bodyPx", {30, 49}}, {"footRow", 100}};
    sheet["clips"]["duet"]["pair"] = {{"cats", {{"isane", seat}, {"emane", seat}}}};
    std::ofstream(dir / "sprites" / "paar" / "sprite.json") << sheet.dump();
    fresh();
    load({"isane", "emane"});
    fake.runUntilIdle();
    place(100, 20, 380);
    ASSERT_TRUE(stage->pair);
    show(100, 200);

    using Phase = choreo::PairPlayer::Phase;
    for (Phase phase : {Phase::arming, Phase::playing, Phase::ending}) {
        SCOPED_TRACE(std::string(choreo::PairPlayer::rawValue(phase)));
        stage->pair->phase = phase;
        events.clear();
        child->pressAt(screen(120, 40));
        EXPECT_TRUE(eventsOf("clicked").empty());
        EXPECT_FALSE(stage->playIntent("isane", "tap"));
        child->moveTo(screen(120, 40));
        EXPECT_FALSE(stage->hoverCandidate);
        const int checks = stage->faceChecks;
        stage->checkFaces();
        EXPECT_EQ(stage->faceChecks, checks + (phase == Phase::arming ? 1 : 0));
    }
    stage->pair->phase = Phase::idle;
    events.clear();
    child->pressAt(screen(120, 40));
    EXPECT_EQ(eventsOf("clicked").size(), 1u);
    EXPECT_TRUE(stage->statsReport().contains("pair"));

    // "pair:" goes to the player, whose refusal reaches the page through the sink.
    events.clear();
    EXPECT_FALSE(stage->playIntent("isane", "pair:nosuch"));
    ASSERT_EQ(eventsOf("unavailable").size(), 1u);
    EXPECT_FALSE(eventsOf("unavailable")[0].contains("src"));
    EXPECT_EQ(logOf("unavailable").back()["src"], "pair");
}

TEST_F(StagePointer, FaceStatisticsCountOverlapsAndCoveredHeads) {
    show(100, 104);  // the engine's tick checks once
    stage->checkFaces();
    EXPECT_EQ(stage->faceChecks, 2);
    EXPECT_EQ(stage->bodyOverlapMaxPt, 6);  // 115..125 against 119..129
    EXPECT_EQ(stage->headHiddenFrames, 2);
    EXPECT_EQ(stage->headHiddenMaxPt, 6);
    show(100, 140);  // apart: no overlap recorded, no head hidden
    stage->checkFaces();
    EXPECT_EQ(stage->faceChecks, 4);
    EXPECT_EQ(stage->bodyOverlapMaxPt, 6);
    EXPECT_EQ(stage->headHiddenFrames, 2);
    stage->brains[0]->cat->gateOff = true;
    stage->checkFaces();
    EXPECT_EQ(stage->faceChecks, 4);
}

TEST_F(StagePointer, OneBirdIsNeverFaceChecked) {
    fresh();
    load({"isane"});
    place(100, 20, 300);
    stage->checkFaces();
    EXPECT_EQ(stage->faceChecks, 0);
}

TEST_F(StagePointer, TeardownRemovesThePointerMonitors) {
    EXPECT_EQ(child->pointerMonitorCount(), 1);
    stage->teardown();
    EXPECT_EQ(child->pointerMonitorCount(), 0);
    stage.reset();
}

}  // namespace
}  // namespace zephrane
