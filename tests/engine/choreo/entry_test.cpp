// The first entry: walk-in lengths, the sit-down fallback, appearing at home and the errors.
#include "tests/engine/choreo/support/choreo_test.hpp"

#include <algorithm>

namespace zephrane::choreo::testing {
namespace {

class Entry : public ChoreoTest {
protected:
    std::shared_ptr<Choreographer> bird(int walkFrames, double homeX = 110) {
        auto p = stage.add(makeBird({.name = "vido", .clips = walkingClips(walkFrames)}), 0.29, 1);
        stage.layout(0, 380);
        p->layoutHomeX = homeX;
        return p;
    }
    Event started() const {
        for (const auto& e : stage.events) {
            if (e.value("t", "") == "started") return e;
        }
        return Event::object();
    }
};

TEST_F(Entry, theWalkInIsTheLongestThatIsShorterThanTheCycle) {
    struct Case {
        int walkFrames;
        int walkIn;
    };
    for (const auto& c : std::vector<Case>{{30, 24}, {20, 16}, {9, 8}}) {
        SCOPED_TRACE(c.walkFrames);
        const auto p = bird(c.walkFrames);
        p->enterRoom();
        EXPECT_TRUE(p->entered);
        const Event e = started();
        EXPECT_EQ(e["clip"], "walk");
        EXPECT_EQ(e["intent"], "enter");
        EXPECT_EQ(e["walkFrames"], c.walkIn);
        EXPECT_EQ(p->pose, "stand");
        EXPECT_TRUE(p->cat->hasPending());  // the sit-down behind the walk
        stage.events.clear();
        stage.planners.clear();
    }
}

// The walk-in ends with the sit-down, which brings the bird to its home seated.
TEST_F(Entry, theQueuedSitDownBringsTheBirdHome) {
    const auto p = bird(30);
    p->enterRoom();
    stage.ticks(60);
    EXPECT_EQ(p->pose, "sit");
    EXPECT_TRUE(std::any_of(stage.events.begin(), stage.events.end(),
                            [](const Event& e) { return e["t"] == "started" && e["clip"] == "sitDown"; }));
    EXPECT_NEAR(p->cat->x(), 110, 1.0);  // the breathing that follows keeps the place
}

TEST_F(Entry, withoutAWalkInTheBirdSitsDownFromTheFirstFrameThatFits) {
    const auto p = bird(8);
    p->enterRoom();
    Event e = started();
    EXPECT_EQ(e["clip"], "sitDown");
    EXPECT_EQ(e["fromFrame"], 0);
    EXPECT_EQ(e["fits"], true);
    EXPECT_EQ(e["noWalkRoom"], "");

    // Off the perch nothing fits: the last picture, with the first refusal kept.
    stage.events.clear();
    stage.planners.clear();
    const auto off = bird(8, -200);
    off->enterRoom();
    e = started();
    EXPECT_EQ(e["fromFrame"], 9);
    EXPECT_EQ(e["fits"], false);
    EXPECT_NE(e["noWalkRoom"], "");
    EXPECT_FALSE(e["why"].get<std::string>().empty());
}

TEST_F(Entry, aBirdWithoutHomeOrClipsOrEnteredAlreadyOnlyGetsTheError) {
    const auto p = bird(30);
    p->layoutHomeX.reset();
    p->enterRoom();
    ASSERT_EQ(stage.events.size(), 1u);
    EXPECT_EQ(stage.events[0]["t"], "error");
    EXPECT_EQ(stage.events[0]["error"], "no walk or sit-down clip, or no home");
    const auto names = stage.events[0]["clips"].get<std::vector<std::string>>();
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_EQ(names.size(), p->cat->sheet().clips.size());
    EXPECT_FALSE(p->entered);
    EXPECT_FALSE(p->cat->currentClip());

    // A spot stands in for the missing home.
    p->spot = Choreographer::Spot{150, -1};
    p->enterRoom();
    EXPECT_TRUE(p->entered);
    EXPECT_EQ(started()["facing"], -1.0);
    stage.events.clear();
    p->enterRoom();
    ASSERT_EQ(stage.events.size(), 1u);
    EXPECT_EQ(stage.events[0]["t"], "error");
}

TEST_F(Entry, appearingIsForNamedWorldsOnly) {
    World w;
    w.entry = "appear";
    setCurrentWorld(w);  // the built-in world ignores the style
    const auto walker = bird(30);
    walker->enterRoom();
    EXPECT_EQ(started()["clip"], "walk");

    w.name = "garden";
    setCurrentWorld(w);
    stage.events.clear();
    stage.planners.clear();
    const auto p = bird(30);
    p->enterRoom();
    Event e = started();
    EXPECT_EQ(e["appear"], true);
    EXPECT_EQ(e["frame"], 0);
    EXPECT_EQ(e["x"], 110.0);
    EXPECT_EQ(p->pose, "sit");
    p->appearAtHome();
    EXPECT_EQ(stage.events.back()["error"], "no rest clip, or no home");

    // No room at home: shown seated on the sit-down's last picture.
    stage.events.clear();
    stage.planners.clear();
    const auto off = bird(30, -200);
    off->enterRoom();
    EXPECT_EQ(started()["frame"], 9);
}

}  // namespace
}  // namespace zephrane::choreo::testing
