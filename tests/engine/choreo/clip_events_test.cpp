// Clip switch and end reports: the events they send, the pose they leave and the step report.
#include "tests/engine/choreo/support/choreo_test.hpp"

namespace zephrane::choreo::testing {
namespace {

// Apart from the first test, these call clipSwitched, clipEnded, reached or reachedSoon directly
// instead of letting the engine play a clip, so a case can use frames and positions that would be
// hard to reach by ticking. The result is read from stage.events and from the bird's fields.
class ClipEvents : public ChoreoTest {
protected:
    std::shared_ptr<Choreographer> bird() {
        auto clips = walkingClips();
        clips.push_back({.name = "step", .frames = 10, .startsIn = "sit", .endsIn = "sit", .slidePx = 1});
        // "step" starts and ends sitting, so leaving it changes no pose; its travel is set in the
        // edit. at() throws if the clip is not in the sheet, where [] would quietly add an empty
        // one.
        auto p = stage.add(makeBird({.name = "vido",
                                     .clips = clips,
                                     .edit = [](auto& all) { all.at("step").travelNetPx = 10; }}),
                           0.29, 1);
        stage.layout(0, 380);
        return p;
    }
    // Returns copies, so a result stays valid after stage.events.clear(). value() with a default
    // lets an event without "t" pass as no match.
    std::vector<Event> of(const std::string& t) const {
        std::vector<Event> out;
        for (const auto& e : stage.events) {
            if (e.value("t", "") == t) out.push_back(e);
        }
        return out;
    }
    // The fixed values come back in the expectations: waitTicks 2 in "started", and facingAfter 1
    // as the second number of a step's spot.
    static SwitchRecord rec(std::string from, std::string to, int fromFrame, int toFrame, double x = 50) {
        SwitchRecord r;
        r.cat = "vido";
        r.from = std::move(from);
        r.to = std::move(to);
        r.fromFrame = fromFrame;
        r.toFrame = toFrame;
        r.waitTicks = 2;
        r.xAfter = x;
        r.facingAfter = 1;
        return r;
    }
};

// A clip that runs out is reported once, with "holding"; the switch that leaves it says it was held.
TEST_F(ClipEvents, anEndIsReportedOnceAndTheNextSwitchSaysHeld) {
    const auto p = bird();
    show(*p, "sitDown", 100, 1);
    // Stops at the tick that reports the end. The bound of 60 makes a missing report fail the size
    // check below instead of looping for ever.
    for (int i = 0; i < 60 && !p->endedReported; ++i) stage.tick();
    const auto ended = of("finished");
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0]["clip"], "sitDown");
    EXPECT_EQ(ended[0]["holding"], true);
    EXPECT_EQ(p->endedReported, std::optional<std::string>("sitDown"));
    EXPECT_EQ(p->pose, "sit");

    stage.events.clear();
    ASSERT_TRUE(p->cat->queue("sitBreathe", 10, 0, 0));
    stage.ticks(5);
    EXPECT_TRUE(of("finished").empty());
    const auto started = of("started");
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0]["from"], "sitDown");
    EXPECT_EQ(started[0]["fromHeld"], true);
    EXPECT_EQ(started[0]["pose"], "sit\u2192sit");
    // The switch clears the mark that kept "finished" from being sent a second time, so the new
    // clip's end can be reported in its turn.
    EXPECT_FALSE(p->endedReported);
}

TEST_F(ClipEvents, heldAndPoseAreWorkedOutFromTheRecord) {
    struct Case {
        const char* what;
        SwitchRecord r;
        bool held;
        std::string pose;  // after the switch; the bird stood before
        std::string poses;
    };
    // Two frames decide two things. Leaving "standLook" at 10 counts as held, at 9 it does not.
    // Entering "sitDown" at 5 already makes the pose "sit", while entering at 0 leaves "stand";
    // the loop case is not held either and still keeps "stand", so the pose does not follow from
    // the hold.
    const std::vector<Case> cases{
        {"left at its last frame", rec("standLook", "sitDown", 10, 0), true, "stand", "stand\u2192sit"},
        {"left before it", rec("standLook", "sitDown", 9, 5), false, "sit", "stand\u2192sit"},
        {"a loop never holds", rec("walk", "sitDown", 400, 0), false, "stand", "stand\u2192sit"},
        {"unknown clips", rec("nope", "gone", 50, 0), false, "stand", "?\u2192?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new bird for each case, because the switch changes the pose and the end mark of the
        // one it is called on.
        const auto p = bird();
        p->pose = "stand";
        stage.events.clear();
        p->clipSwitched(c.r);
        const auto started = of("started");
        ASSERT_EQ(started.size(), 1u);
        EXPECT_EQ(started[0]["fromHeld"], c.held);
        EXPECT_EQ(started[0]["pose"], c.poses);
        EXPECT_EQ(p->pose, c.pose);
        EXPECT_EQ(of("pose").size(), c.pose == "stand" ? 0u : 1u);
        // No end was reported before this switch, so the switch itself sends "finished" for the
        // clip it leaves, even for a loop or an unknown name.
        ASSERT_EQ(of("finished").size(), 1u);
        EXPECT_EQ(of("finished")[0]["clip"], c.r.from);
        stage.planners.clear();
    }
}

TEST_F(ClipEvents, startedHasNineKeysOrElevenWithFrames) {
    const auto p = bird();
    p->clipSwitched(rec("sitDown", "sitBreathe", 10, 3));
    ASSERT_EQ(of("started").size(), 1u);
    const Event plain = of("started")[0];
    EXPECT_EQ(plain.size(), 9u);
    for (const char* k : {"t", "cat", "clip", "from", "pose", "waitTicks", "fromHeld", "x", "facing"}) {
        EXPECT_TRUE(plain.contains(k)) << k;
    }
    EXPECT_EQ(plain["waitTicks"], 2);
    EXPECT_EQ(plain["x"], 50.0);

    World w;
    w.name = "garden";
    // Adds "frame" (toFrame) and "fromFrame" to the nine keys, which makes eleven. The bird is the
    // same one, so the world is looked up at the switch, not when the bird is built.
    w.reportFrames = true;
    setCurrentWorld(w);
    stage.events.clear();
    p->clipSwitched(rec("sitBreathe", "sitDown", 7, 3));
    const Event framed = of("started").at(0);
    EXPECT_EQ(framed.size(), 11u);
    EXPECT_EQ(framed["frame"], 3);
    EXPECT_EQ(framed["fromFrame"], 7);
}

// Leaving a travelling clip reports the step and where the bird will sit, outside the built-in world.
TEST_F(ClipEvents, stepsAreReportedOutsideTheBuiltInWorld) {
    const auto p = bird();
    p->layoutHomeX = 100;
    p->clipSwitched(rec("step", "sitBreathe", 10, 0, 101.4));
    EXPECT_TRUE(of("stepped").empty());  // the built-in world has no steps
    EXPECT_EQ(p->stepsDone, 0);

    World w;
    w.name = "garden";
    setCurrentWorld(w);
    struct Case {
        double x;
        bool keeps;
    };
    // The limit is 1.5 pt from layoutHomeX on either side: 101.4 is 1.4 away and clears the spot,
    // 101.5 is exactly 1.5 and keeps one, 98.4 is 1.6 away to the left and keeps one.
    for (const auto& c : std::vector<Case>{{101.4, false}, {101.5, true}, {98.4, true}}) {
        SCOPED_TRACE(c.x);
        stage.events.clear();
        // An old spot that matches no case, so the reported one must come from the record and not
        // be left over.
        p->spot = Choreographer::Spot{7, -1};
        p->clipSwitched(rec("step", "sitBreathe", 10, 0, c.x));
        const auto st = of("stepped");
        ASSERT_EQ(st.size(), 1u);
        EXPECT_EQ(st[0]["clip"], "step");
        EXPECT_NEAR(st[0]["homeOffPt"].get<double>(), c.x - 100, 1e-9);
        EXPECT_EQ(p->spot.has_value(), c.keeps);
        if (c.keeps) {
            EXPECT_EQ(st[0]["spot"], Event::array({c.x, 1.0}));
        } else {
            EXPECT_EQ(st[0]["spot"], Event::array());
        }
    }
    EXPECT_EQ(p->stepsDone, 3);
    // A rehome waiting clears the spot wherever the step ends; a step to the same clip is none.
    p->needsRehome = true;
    // At 140 the bird is 40 pt from home, which would otherwise keep a spot. The step still
    // counts, taking stepsDone from 3 to 4.
    p->clipSwitched(rec("step", "sitBreathe", 10, 0, 140));
    EXPECT_FALSE(p->spot);
    p->clipSwitched(rec("step", "step", 10, 0, 140));
    EXPECT_EQ(p->stepsDone, 4);
}

TEST_F(ClipEvents, aPlanStepThatBeginsIsDropped) {
    const auto p = bird();
    p->plan = {"sitDown", "sitBreathe"};
    // "turn" is not the plan's first entry, so the plan stays whole; only a switch to that entry
    // removes it.
    p->clipSwitched(rec("standLook", "turn", 10, 0));
    EXPECT_EQ(p->plan, (std::vector<std::string>{"sitDown", "sitBreathe"}));
    p->clipSwitched(rec("turn", "sitDown", 10, 0));
    EXPECT_EQ(p->plan, std::vector<std::string>{"sitBreathe"});
}

TEST_F(ClipEvents, awayBirdsOnlyRecordEndsAndKeepTheirPose) {
    const auto p = bird();
    p->away = true;
    p->pose = "away";
    p->clipEnded("walk");
    EXPECT_EQ(p->endedReported, std::optional<std::string>("walk"));
    EXPECT_TRUE(stage.events.empty());
    p->reached("sit");
    EXPECT_EQ(p->pose, "away");
    EXPECT_TRUE(stage.events.empty());
}

TEST_F(ClipEvents, reachingTheHeldPoseSendsNoPoseEvent) {
    const auto p = bird();
    p->pose = "sit";
    p->reached("sit");
    EXPECT_TRUE(of("pose").empty());
    p->reached("lie");
    ASSERT_EQ(of("pose").size(), 1u);
    EXPECT_EQ(of("pose")[0]["pose"], "lie");
    // The flag marks a dispatch under way, so it must be down again once reached returns.
    EXPECT_FALSE(p->inReached);
}

// An end during a walk that is not the one-clip exit abandons the walk before the bird goes on.
TEST_F(ClipEvents, anEndDuringAWalkAbandonsIt) {
    const auto p = bird();
    p->walking = true;
    p->walkMode = "room";
    p->clipEnded("standLook");
    EXPECT_FALSE(p->walking);
    ASSERT_FALSE(stage.events.empty());
    // Index 0 checks the order: the walk is given up before any other event goes out.
    EXPECT_EQ(stage.events[0]["t"], "walkAborted");
    EXPECT_EQ(stage.events[0]["why"], "standLook ended with nothing queued");
    EXPECT_EQ(of("finished").at(0)["holding"], true);
}

TEST_F(ClipEvents, aDeferredDispatchWaitsForTheRunningOneAndNeedsItsPlanner) {
    const auto p = bird();
    p->inReached = true;
    p->reachedSoon("lie");
    // Still the pose of a new bird: reachedSoon has only put the dispatch off until the loop runs.
    EXPECT_EQ(p->pose, "none");
    p->inReached = false;
    fake.runUntilIdle();
    EXPECT_EQ(p->pose, "lie");

    // Kept out of the stage, so reset() drops the test's only reference while the dispatch still
    // waits. Nothing is expected afterwards; the test is that the late dispatch does not touch the
    // destroyed bird.
    auto lone = std::make_shared<Choreographer>(makeBird({.name = "lone", .clips = walkingClips()}), 0.3, 1);
    lone->inReached = true;
    lone->reachedSoon("lie");
    lone.reset();
    fake.runUntilIdle();
}

}  // namespace
}  // namespace zephrane::choreo::testing
