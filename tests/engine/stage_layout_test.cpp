// The stage's layout over its parent, the settle pass, visibility with its events and log
// lines, and the statistics report, on the fake platform and a fake parent window.
#include "tests/engine/support/parent_stage_fixture.hpp"

#include <array>
#include <cmath>

namespace zephrane {
namespace {

using nlohmann::json;
using platform::Rect;

// Checks where a stage puts its window and birds, and when it runs, by changing a fake parent
// window and reading back the result. Tests load birds and call place(left, top, width) to give
// the line relative to the parent's content; top counts downward while screen y grows upward. A
// stage lays out and shows only once it has both a line and a content area, so what happens before
// place is tested apart. Delayed work waits until a test moves the fake clock on.
class StageLayout : public testing::ParentStageFixture {};

TEST_F(StageLayout, WorkedFrameAndPerchPlacement) {
    // Content from screen x 500 to 900 with its top at y 900.
    child->parentContent = Rect{{500, 600}, {400, 300}};
    load({"isane"});
    place(100, 20, 300);
    const double scale = 300.0 / 380;  // before measuring the line's width alone sizes the birds
    EXPECT_DOUBLE_EQ(stage->brains[0]->cat->scale, scale);
    EXPECT_DOUBLE_EQ(stage->room.above, 58);
    EXPECT_DOUBLE_EQ(stage->room.below, 14);
    EXPECT_DOUBLE_EQ(stage->room.side, 40);
    // The line's left end on the screen: x is 500 + 100, y is the content's top 900 minus 20.
    EXPECT_EQ(stage->edgeScreen.x, 600);
    EXPECT_EQ(stage->edgeScreen.y, 880);
    EXPECT_EQ(stage->contentHeight, 300);
    // The frame grows from that point by the room: x 600 - 40, y 880 - 14, width 300 + 2 * 40,
    // height 58 + 14.
    EXPECT_EQ(child->frame(), (Rect{{560, 866}, {380, 72}}));
    EXPECT_EQ(child->view().layer()->bounds().size, (platform::Size{380, 72}));
    const auto& brain = *stage->brains[0];
    EXPECT_EQ(brain.cat->groundY, 14);  // the line runs `below` points over the bottom edge
    EXPECT_EQ(brain.panelLeft, 40);     // and `side` points in from the left
    EXPECT_EQ(brain.panelWidth, 300);
    EXPECT_EQ(brain.cat->feetLimits, (HostRange{40, 340}));
    // The shape holds neither the line's top nor a screen position, so a change of those alone
    // does not count as a new shape.
    EXPECT_EQ(stage->lastShape, (std::vector<double>{300, 40, stage->brains[0]->cat->scale, 300}));

    // A perch 60 pt lower and 50 pt further right; an unknown perch id stands on "top".
    stage->setPerches(json::array({{{"id", "shelf"}, {"left", 150}, {"top", 80}, {"width", 120}}}));
    // Assigning the id lays nothing out, so relayout() has to follow. The later setPerches call
    // lays out by itself.
    stage->brains[0]->perchId = "shelf";
    stage->relayout();
    // The window stays with the line, not the perch. The perch is at screen y 820 and the window
    // starts at 866, so the ground is at -46, under the window's bottom edge; its left is 500 +
    // 150 - 560 = 90.
    EXPECT_EQ(brain.cat->groundY, (900 - 80) - 866);
    EXPECT_EQ(brain.panelLeft, 90);
    EXPECT_EQ(brain.panelWidth, 120);
    stage->setPerches(json::array());
    EXPECT_EQ(brain.panelLeft, 40);
    EXPECT_EQ(brain.panelWidth, 300);
    // Falling back to "top" does not overwrite the bird's own choice of perch.
    EXPECT_EQ(brain.perchId, "shelf");
}

TEST_F(StageLayout, FrameValuesRoundHalvesAwayFromZero) {
    struct Case {
        double contentX, contentTop, left, width;
        Rect frame;  // no cats: room (8, 4, 0)
    };
    // The sums are rounded, not their parts: 1.4 + 0.2 gives 2, where rounding each first would
    // give 1. Halves go outward on both sides of zero: -0.5 becomes -1 and 2.5 becomes 3. For y,
    // the 4 points of room below come off first, so a top of 3.5 gives -0.5 and then -1, and 100.5
    // gives 96.5 and then 97.
    const Case cases[] = {
        {-0.5, 100, 0, 300, {{-1, 96}, {300, 12}}},
        {2.5, 100, 0, 300, {{3, 96}, {300, 12}}},
        {1.4, 100, 0.2, 300, {{2, 96}, {300, 12}}},
        {0, 3.5, 0, 300, {{0, -1}, {300, 12}}},
        {0, 100.5, 10.25, 300.5, {{10, 97}, {301, 12}}},
        {0, 100, 0, 299.4, {{0, 96}, {299, 12}}},
    };
    for (const auto& c : cases) {
        // The content is 50 high, so its origin is set 50 under the wanted top.
        child->parentContent = Rect{{c.contentX, c.contentTop - 50}, {400, 50}};
        place(c.left, 0, c.width);
        EXPECT_EQ(child->frame(), c.frame) << c.contentX << " " << c.contentTop << " " << c.left;
    }
}

TEST_F(StageLayout, NoCatsMakeAWindowAsWideAsTheLineAndTwelveHigh) {
    place(100, 20, 300);
    EXPECT_EQ(stage->room.above, 8);
    EXPECT_EQ(stage->room.below, 4);
    EXPECT_EQ(stage->room.side, 0);
    // Without birds the room is fixed: y is 880 - 4, the height 8 + 4, and nothing is added at the
    // sides.
    EXPECT_EQ(child->frame(), (Rect{{600, 876}, {300, 12}}));
    EXPECT_FALSE(stage->running);  // nothing to show without birds
    EXPECT_TRUE(events.empty());
}

TEST_F(StageLayout, NothingHappensWithoutALineOrAContentArea) {
    load({"isane"});
    // Birds alone do not place the window; the frame is first set when a line is given.
    EXPECT_EQ(child->frameSets(), 0);
    child->parentContent.reset();
    place(100, 20, 300);
    EXPECT_EQ(child->frameSets(), 0);
    EXPECT_TRUE(stage->lastShape.empty());
    EXPECT_FALSE(stage->running);
}

// A bird's spot is dropped only when the shape changes. Each case starts from the same placed
// stage, changes one thing, and lays out a second time.
TEST_F(StageLayout, OnlyShapeChangesRehomeAndEnteredBirdsMoveWithTheirPanel) {
    struct Case {
        const char* what;
        double top, width, contentX;
        bool spotKept;
        double panelLeft;
    };
    const Case cases[] = {
        {"same again", 20, 300, 500, true, 40},
        {"height only", 60, 300, 500, true, 40},
        {"parent moved", 20, 300, 530, true, 40},  // the window moves with it: the panel stays
        // Narrower birds need less room beside the line: 37.3 pt, the window starts at 563.
        {"width", 20, 280, 500, false, 37},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        child->parentContent = Rect{{500, 600}, {400, 300}};
        load({"isane"});
        place(100, 20, 300);
        auto& brain = *stage->brains[0];
        // The bird is marked as entered and given a spot by hand, after the first layout, so that
        // only the second layout can clear the spot or move the bird.
        brain.entered = true;
        brain.spot = choreo::Choreographer::Spot{120, 1};
        const double x = brain.cat->x();
        child->parentContent = Rect{{c.contentX, 600}, {400, 300}};
        place(100, c.top, c.width);
        EXPECT_EQ(brain.spot.has_value(), c.spotKept);
        EXPECT_EQ(brain.panelLeft, c.panelLeft);
        // The panel's left is counted from the rounded window origin: in the "width" case it is
        // 600 - 563 = 37, so the bird moves by -3.
        EXPECT_EQ(brain.cat->x() - x, c.panelLeft - 40);  // an entered bird moves with its panel
    }
}

// Unlike a moved parent, a moved perch leaves the window where it is, so the panel shifts inside
// it and an entered bird has to be shifted too. Only the exact value "1" of the variable turns the
// carrying off; "1 " with a space does not.
TEST_F(StageLayout, APerchMovedWithinTheWindowCarriesAnEnteredBird) {
    struct Case {
        const char* d1Old;
        double moved;
    };
    for (const Case c : {Case{nullptr, 30}, Case{"0", 30}, Case{"1 ", 30}, Case{"1", 0}}) {
        SCOPED_TRACE(c.d1Old ? c.d1Old : "unset");
        env.clear();
        // Set before fresh(), so the new stage starts with this case's value and not the last
        // one's.
        if (c.d1Old) env["ZEPHID_D1_OLD"] = c.d1Old;
        fresh();
        load({"isane"});
        stage->setPerches(json::array({{{"id", "a"}, {"left", 100}, {"top", 20}, {"width", 200}}}));
        stage->brains[0]->perchId = "a";
        place(100, 20, 300);
        auto& brain = *stage->brains[0];
        const double x = brain.cat->x();
        stage->setPerches(json::array({{{"id", "a"}, {"left", 110}, {"top", 20}, {"width", 200}}}));
        EXPECT_EQ(brain.cat->x(), x);  // not in the room yet: nothing to carry
        brain.entered = true;
        stage->setPerches(json::array({{{"id", "a"}, {"left", 140}, {"top", 20}, {"width", 200}}}));
        // Only the step from 110 to 140 counts. The first step, from 100 to 110, came before the
        // bird had entered and is not made up for later.
        EXPECT_EQ(brain.cat->x() - x, c.moved);
        // The panel moves with the perch even when the bird is not carried: 500 + 140 - 560 = 80.
        EXPECT_EQ(brain.panelLeft, 80);
    }
}

TEST_F(StageLayout, ClipLayersCutAtThePanelOnlyWhenAsked) {
    load({"isane", "emane"});
    place(100, 20, 300);
    stage->clipOn[1] = true;
    // Setting clipOn changes no layer until this call.
    stage->updateClipLayers();
    EXPECT_EQ(stage->clips[0]->bounds(), (Rect{{-100000, -100000}, {200000, 200000}}));
    EXPECT_EQ(stage->clips[0]->position(), (platform::Point{0, 0}));
    // The cut is at the sides only, from 40 to 340; the height stays practically unlimited, so a
    // bird is not cut above or below. The position is the middle of the bounds, 40 + 300 / 2 = 190
    // and -100000 + 200000 / 2 = 0.
    EXPECT_EQ(stage->clips[1]->bounds(), (Rect{{40, -100000}, {300, 200000}}));
    EXPECT_EQ(stage->clips[1]->position(), (platform::Point{190, 0}));
}

TEST_F(StageLayout, ContentsScaleAndStackingFollowTheParent) {
    child->backingScale = 2;
    place(100, 20, 300);
    EXPECT_EQ(child->view().layer()->contentsScale(), 2);
    EXPECT_EQ(child->restacks(), 1);
}

// ---- Visibility.

TEST_F(StageLayout, LiveHiddenAndBackWithTheirReasons) {
    load({"isane"});
    place(100, 20, 300);
    ASSERT_TRUE(stage->running);
    EXPECT_TRUE(stage->engine().isRunning());
    // One event, although the log has a "hide" line before it: the stage was not running yet, so
    // that hide changed nothing to report.
    EXPECT_EQ(events, (std::vector<json>{{{"t", "state"}, {"running", true}}}));

    struct Step {
        const char* what;
        bool want, shown, uncovered;
        bool running, attached;
        json event;  // null: none
    };
    const json stop = {{"t", "state"}, {"running", false}};
    const auto stopped = [&](const char* why) {
        json e = stop;
        e["why"] = why;
        return e;
    };
    const json start = {{"t", "state"}, {"running", true}};
    // The steps build on each other, so their order matters. Only the page's wish detaches the
    // window; a closed or covered parent stops the engine but leaves the window attached.
    const Step steps[] = {
        {"page hides", false, true, true, false, false, stopped("page")},
        {"page hides again", false, true, true, false, false, nullptr},
        {"page shows", true, true, true, true, true, start},
        {"panel closed", true, false, true, false, true, stopped("panel hidden")},
        {"panel back", true, true, true, true, true, start},
        {"covered", true, true, false, false, false, stopped("panel hidden")},
        {"uncovered", true, true, true, true, true, start},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        events.clear();
        stage->wantVisible = s.want;
        child->parentShown = s.shown;
        child->parentUncovered = s.uncovered;
        child->fireOcclusion();  // the parent's news, or the page's call below: either applies
        stage->applyVisibility();
        EXPECT_EQ(stage->running, s.running);
        EXPECT_EQ(stage->engine().isRunning(), s.running);
        EXPECT_EQ(child->attached(), s.attached);
        if (s.event.is_null()) {
            EXPECT_TRUE(events.empty());
        } else {
            // Visibility was applied twice in this step, so a single event also shows that
            // applying an unchanged state again sends nothing.
            EXPECT_EQ(events, std::vector<json>{s.event});
        }
    }
    // Seven steps give six lines here after the first two, because hiding an already hidden page
    // logs nothing.
    std::vector<json> expected = {{{"t", "hide"}, {"why", "not shown yet"}}, {{"t", "show"}},
                                  {{"t", "hide"}, {"why", "page"}},          {{"t", "show"}},
                                  {{"t", "hide"}, {"why", "panel hidden"}},  {{"t", "show"}},
                                  {{"t", "hide"}, {"why", "panel hidden"}},  {{"t", "show"}}};
    std::vector<json> seen;
    for (auto& l : logLines()) {
        const std::string t = l.value("t", "");
        if (t == "show" || t == "hide") seen.push_back(l);
    }
    EXPECT_EQ(seen, expected);
}

TEST_F(StageLayout, ClosingTheParentHidesWithItsReason) {
    load({"isane"});
    place(100, 20, 300);
    events.clear();
    child->fireClose();
    EXPECT_FALSE(stage->running);
    EXPECT_EQ(events, (std::vector<json>{{{"t", "state"}, {"running", false}, {"why", "parent closed"}}}));
    EXPECT_EQ(logOf("hide").back(), (json{{"t", "hide"}, {"why", "parent closed"}}));
}

TEST_F(StageLayout, StillModeStopsTheEngineAndShowsWhenItCan) {
    load({"isane"});
    place(100, 20, 300);
    events.clear();
    EXPECT_TRUE(stage->playIntent("isane", "motion:still"));
    EXPECT_FALSE(stage->running);
    EXPECT_FALSE(stage->engine().isRunning());
    // Still differs from hidden: the engine stops and running is false, but the window stays
    // attached with a picture in it.
    EXPECT_TRUE(stage->stillShown);
    EXPECT_TRUE(child->attached());
    EXPECT_EQ(events, (std::vector<json>{{{"t", "state"}, {"running", false}, {"why", "still"}}}));
    // Asking again is accepted but changes nothing, so the log below still has a single "still"
    // line.
    EXPECT_TRUE(stage->playIntent("isane", "motion:still"));
    EXPECT_EQ(logOf("still"), (std::vector<json>{{{"t", "still"}, {"on", true}}}));
    EXPECT_EQ(logOf("hide").back(), (json{{"t", "hide"}, {"why", "still"}}));

    // Hidden while still: the page hides, then the still picture comes back without the engine.
    events.clear();
    stage->wantVisible = false;
    stage->applyVisibility();
    // Hiding the still picture sends an event although running was false already, this time with
    // the page as the reason. Its return below sends none, since running stays false.
    EXPECT_EQ(events, (std::vector<json>{{{"t", "state"}, {"running", false}, {"why", "page"}}}));
    EXPECT_FALSE(stage->stillShown);
    events.clear();
    stage->wantVisible = true;
    stage->applyVisibility();
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(stage->stillShown);
    EXPECT_FALSE(stage->running);
    EXPECT_TRUE(child->attached());

    EXPECT_TRUE(stage->playIntent("isane", "motion:live"));
    EXPECT_TRUE(stage->running);
    EXPECT_FALSE(stage->stillShown);
    EXPECT_EQ(events, (std::vector<json>{{{"t", "state"}, {"running", true}}}));
    EXPECT_EQ(logOf("still").back(), (json{{"t", "still"}, {"on", false}}));
}

// The wish is kept while there is no line. When place makes showing possible, the stage goes
// straight to the still picture, and as it never ran there is no event.
TEST_F(StageLayout, StillAskedWhileHiddenShowsOnlyOnceTheStageCan) {
    load({"isane"});
    stage->playIntent("isane", "motion:still");
    EXPECT_TRUE(stage->still);
    EXPECT_FALSE(stage->stillShown);
    place(100, 20, 300);
    EXPECT_TRUE(stage->stillShown);
    EXPECT_FALSE(stage->running);
    EXPECT_TRUE(events.empty());
}

TEST_F(StageLayout, BirdsWaitingToFadeInFadeAfterFourTenths) {
    load({"isane"});
    stage->brains[0]->fadeInOnShow = true;
    auto* renderer = dynamic_cast<LayerRenderer*>(stage->brains[0]->cat->renderer().get());
    place(100, 20, 300);
    // The flag is used up at the moment of showing, before the fade itself starts, so a later show
    // does not fade the bird in again.
    EXPECT_FALSE(stage->brains[0]->fadeInOnShow);
    // Stops just short of 0.4 s, then just past it, to pin the delay from both sides.
    fake.advance(0.39);
    EXPECT_FALSE(renderer->layer()->fade());
    fake.advance(0.02);
    ASSERT_TRUE(renderer->layer()->fade());
    EXPECT_EQ(renderer->layer()->fade()->to, 1);
    EXPECT_EQ(renderer->layer()->fade()->duration, 0.5);
    EXPECT_TRUE(stage->fadeIns.empty());
}

TEST_F(StageLayout, SettleRunsAQuarterSecondAfterTheLastChange) {
    load({"isane"});
    fake.runUntilIdle();  // measuring done: its own layout passes are over
    place(100, 20, 300);
    child->parentContent = Rect{{500, 600}, {400, 300}};
    child->fireGeometry();
    fake.advance(0.2);
    child->parentContent = Rect{{520, 600}, {400, 300}};  // moved without a signal yet
    // Restarts the quarter second at 0.2, so the pass is due at 0.45. Were the first signal's
    // timer kept, the pass would run at 0.25 and the check at 0.44 would already find the last
    // position.
    child->fireGeometry();
    child->parentContent = Rect{{540, 600}, {400, 300}};  // and again, silently
    fake.advance(0.24);
    // 520 + 100 - 40: the parent's silent move to 540 is not picked up until the settle pass reads
    // it, which then gives 600.
    EXPECT_EQ(child->frame().origin.x, 580);  // only the signal's own layout so far
    EXPECT_TRUE(stage->settleWork);
    fake.advance(0.02);
    EXPECT_EQ(child->frame().origin.x, 600);
    EXPECT_FALSE(stage->settleWork);
    // A mouse-up asks for the same pass.
    child->parentContent = Rect{{560, 600}, {400, 300}};
    child->releaseAt({0, 0});
    fake.advance(0.25);
    EXPECT_EQ(child->frame().origin.x, 620);
}

// ---- Statistics.

TEST_F(StageLayout, ReportOfAStageWithoutCats) {
    place(100, 20, 300);
    const json r = stage->statsReport();
    EXPECT_EQ(r["running"], false);
    EXPECT_EQ(r["brains"], json::array());
    EXPECT_FALSE(r.contains("pair"));
    const json& w = r["window"];
    // The whole object is compared, so a key added to or dropped from the window report fails
    // here. The CG frames count y from the top of a 1080 high screen to the window's upper edge:
    // 876 + 12 = 888 gives 192. The parent's frame reaches 28 points above its content, to 928. A
    // perch's last number is 1 when shown.
    const json expected = {
        {"frame", {600, 876, 300, 12}},
        {"frameCG", {600, 1080 - 888, 300, 12}},
        {"parentCG", {500, 1080 - 928, 400, 328}},
        {"parentVisible", true},
        {"parentOcclusionVisible", true},
        {"number", 8},
        {"visible", true},
        {"isChild", true},
        {"parentNumber", 7},
        {"scale", 0},
        {"overlapShare", 0},
        {"faceToFace", false},
        {"headHiddenFrames", 0},
        {"headHiddenMaxPt", 0},
        {"bodyOverlapMaxPt", 0},
        {"faceChecks", 0},
        {"facing", json::array()},
        {"scales", json::array()},
        {"perches", {{"top", {100, 20, 300, 1}}}},
        {"catPerch", json::object()},
        {"room", {8, 4, 0}},
        {"panel", json::array()},
        {"measured", false},
        {"allMeasured", false},
    };
    EXPECT_EQ(w, expected);
    // The engine's own statistics are the base.
    const json base = stage->engine().summary();
    // Only the presence of the engine's keys is checked, since the stage may put its own values
    // under them.
    for (const auto& item : base.items()) EXPECT_TRUE(r.contains(item.key())) << item.key();
}

TEST_F(StageLayout, ReportWithTwoCats) {
    load({"isane", "emane"});
    place(100, 20, 300);
    // No bird stands on "low", so it appears among the perches, with 0 for not shown, without
    // moving anyone.
    stage->setPerches(json::array({{{"id", "low"}, {"left", 0}, {"top", 200}, {"width", 90}, {"shown", false}}}));
    stage->brains[1]->spot = choreo::Choreographer::Spot{200, 1};
    const json r = stage->statsReport();
    EXPECT_EQ(r["running"], true);
    EXPECT_EQ(r["brains"].size(), 2u);
    const json& w = r["window"];
    const double scale = stage->brains[0]->cat->scale;
    EXPECT_DOUBLE_EQ(scale, 300.0 / 380);
    EXPECT_EQ(w["scale"], scale);
    EXPECT_EQ(w["overlapShare"], stage->brains[0]->overlapShareNow);
    // Built with json::array because nlohmann would turn a braced list of string and value pairs
    // into an object. The four-element rows below are not pairs and stay arrays.
    EXPECT_EQ(w["facing"], json::array({json::array({"isane", 1}), json::array({"emane", 1})}));  // the spot's facing wins
    EXPECT_EQ(w["scales"], json({{"isane", scale, 0, 0}, {"emane", scale, 0, 0}}));  // stand-in clips: no sit picture
    EXPECT_EQ(w["perches"], json({{"low", {0, 200, 90, 0}}, {"top", {100, 20, 300, 1}}}));
    EXPECT_EQ(w["catPerch"], json({{"emane", "top"}, {"isane", "top"}}));
    ASSERT_EQ(w["room"].size(), 3u);
    // The room is worked out from the scale 300 / 380, so it is compared with a tolerance.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(w["room"][i].get<double>(), (std::array{58, 14, 40})[i], 1e-9);
    // The panel is reported as its left and right edges, 40 and 40 + 300, not as left and width.
    EXPECT_EQ(w["panel"], json({40, 340}));
    EXPECT_EQ(w["frame"], json({560, 866, 380, 72}));
}

}  // namespace
}  // namespace zephrane
