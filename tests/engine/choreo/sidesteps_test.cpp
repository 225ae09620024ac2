// Sidesteps: the gate, the asked and own-accord kinds, the early stops and a step that is taken.
#include "tests/engine/choreo/support/choreo_test.hpp"

namespace zephrane::choreo::testing {
namespace {

// Gives every case a world named garden in which vido may breathe in a seat and has two sidestep
// clips to choose from. The world is a global setting, so a case that needs other rules copies it,
// edits the copy and sets it again.
class Sidesteps : public ChoreoTest {
protected:
    Sidesteps() {
        World w;
        w.name = "garden";
        w.breaths["vido"] = {"sitBreathe"};
        w.sidestep["vido"] = {"stepLeft", "stepRight"};
        // Both ends of the gap are equal, so the drawn wait is exactly 60 s and cases can compare
        // stepDueAt to the digit.
        w.stepGap = {60, 60};
        setCurrentWorld(w);
    }
    // With bothWays false, stepLeft slides right as well, so the bird has two step clips but none
    // that leads left.
    std::shared_ptr<Choreographer> bird(bool bothWays = true) {
        auto clips = walkingClips();
        clips.push_back({.name = "stepRight", .frames = 10, .startsIn = "sit", .endsIn = "sit", .slidePx = 1});
        clips.push_back(
            {.name = "stepLeft", .frames = 10, .startsIn = "sit", .endsIn = "sit", .slidePx = bothWays ? -1.0 : 1.0});
        auto p = stage.add(makeBird({.name = "vido",
                                     .clips = clips,
                                     .edit =
                                         [](auto& all) {
                                             // The breathing loop leaves from its last picture, 19
                                             // of 0 to 19, into picture 0 of a step; a step
                                             // returns from its last picture, 9. Without these
                                             // joins there would be no direct way between the seat
                                             // and the steps.
                                             for (const char* s : {"stepLeft", "stepRight"}) {
                                                 all.at("sitBreathe").joins[s] = {19, 0};
                                                 all.at(s).joins["sitBreathe"] = {9, 0};
                                             }
                                         }}),
                           0.29, 1);
        stage.layout(0, 380);
        // A fixed seed makes the planner's draws repeat from run to run.
        p->random = std::make_shared<SeededRandom>(7);
        p->entered = true;
        p->pose = "sit";
        p->mood = "ready";
        return p;
    }
};

TEST_F(Sidesteps, theGateDropsTheAskedWordSilently) {
    const auto p = bird();
    const std::vector<std::function<void(Choreographer&)>> closed{
        [](Choreographer& c) { c.mood = "free"; },   [](Choreographer& c) { c.want = Choreographer::Want::sleep; },
        [](Choreographer& c) { c.walking = true; },  [](Choreographer& c) { c.peek = true; },
        [](Choreographer& c) { c.away = true; },     [](Choreographer& c) { c.sittingSleep = true; },
    };
    // Every condition gets a fresh bird, so exactly one thing closes the gate at a time. A closed
    // gate still uses up the wanted word, and it leaves stepDueAt at 0, so no wait begins while
    // the gate is shut.
    for (std::size_t i = 0; i < closed.size(); ++i) {
        SCOPED_TRACE(i);
        const auto q = bird();
        closed[i](*q);
        q->stepWanted = "left";
        EXPECT_FALSE(q->startSidestep(fake.mediaTime(), 0));
        EXPECT_FALSE(q->stepWanted);
        EXPECT_EQ(q->stepDueAt, 0);
    }
    EXPECT_TRUE(stage.events.empty());
    // The first open call draws when the bird's own steps are due.
    const double now = fake.mediaTime();
    // Here stepDueAt is still 0, so the call just sets the first due time: now, plus the 0.5
    // passed in, plus the 60 s gap.
    EXPECT_FALSE(p->startSidestep(now, 0.5));
    EXPECT_DOUBLE_EQ(p->stepDueAt, now + 0.5 + 60);
    EXPECT_TRUE(stage.events.empty());
}

TEST_F(Sidesteps, anAskedStepGoesTheAskedWay) {
    for (const std::string way : {"left", "right"}) {
        SCOPED_TRACE(way);
        const auto p = bird();
        show(*p, "sitBreathe", 150, 1);
        p->stepWanted = way;
        ASSERT_TRUE(p->startSidestep(fake.mediaTime(), 0));
        const Event& e = stage.events.back();
        EXPECT_EQ(e["t"], "queued");
        EXPECT_EQ(e["kind"], "step");
        EXPECT_EQ(e["asked"], way);
        EXPECT_EQ(e["clip"], way == "left" ? "stepLeft" : "stepRight");
        EXPECT_EQ(e["dir"], way == "left" ? -1.0 : 1.0);
        EXPECT_EQ(e["route"], Event::array({e["clip"]}));
        ASSERT_TRUE(p->stepping);
        EXPECT_EQ(p->stepping->clip, e["clip"]);
        EXPECT_NEAR(e["to"].get<double>(), p->stepping->x, 1e-9);
        EXPECT_TRUE(p->pendingIsAction);
        EXPECT_GT(p->actingUntil, fake.mediaTime());
        EXPECT_FALSE(p->stepWanted);
        // The bird of the first pass must leave the stage, or its body would be an obstacle for
        // the second one.
        stage.events.clear();
        stage.planners.clear();
    }
}

TEST_F(Sidesteps, requestsThatNeedNoMoveEndWithoutAnEvent) {
    const auto p = bird();
    show(*p, "sitBreathe", 110.2, 1);  // home is 0.29 × 380 = 110.2
    p->stepWanted = "home";
    EXPECT_FALSE(p->startSidestep(fake.mediaTime(), 0));
    // The bird stands where its feet are: here their middle is 142.2.
    const auto& feet = *p->cat->shownFeet();
    ASSERT_NEAR((feet.lower + feet.upper) / 2, 142.2, 1e-6);
    p->stepWanted = "toward:0.3795";  // 144.2, within 4 pt
    EXPECT_FALSE(p->startSidestep(fake.mediaTime(), 0));
    EXPECT_TRUE(stage.events.empty());
    EXPECT_FALSE(p->stepWanted);
    // A fraction that is no number and a partner not shown: any way.
    for (const char* word : {"toward:half", "partner"}) {
        // The step started for the first word is still queued; it has to go before the second word
        // can be tried from rest.
        p->cat->cancelQueued();
        p->stepWanted = word;
        EXPECT_TRUE(p->startSidestep(fake.mediaTime(), 0)) << word;
    }
}

TEST_F(Sidesteps, ownAccordAtHomeNeedsBothWays) {
    const auto p = bird(false);
    show(*p, "sitBreathe", 150, 1);
    World w = currentWorld();
    w.stepMoods = {"ready"};
    setCurrentWorld(w);
    // A due time of 0 would count as not drawn yet; 1 lies well before the fake clock, which
    // starts at 100.
    p->stepDueAt = 1;  // due
    const double now = fake.mediaTime();
    // An own-accord step that can't go both ways is dropped quietly: no refusal event, just a new
    // wait of 60 s.
    EXPECT_FALSE(p->startSidestep(now, 0));
    EXPECT_DOUBLE_EQ(p->stepDueAt, now + 60);
    EXPECT_TRUE(stage.events.empty());
    // Away from home it goes back toward home, a mood that is no step mood notwithstanding.
    stage.planners.clear();
    const auto q = bird();
    show(*q, "sitBreathe", 150, 1);
    // The spot at 150 lies right of home at 110.2, so the step toward home is the left one.
    q->spot = Choreographer::Spot{150, 1};
    q->mood = "low";
    q->stepDueAt = 1;
    ASSERT_TRUE(q->startSidestep(fake.mediaTime(), 0));
    EXPECT_EQ(stage.events.back()["clip"], "stepLeft");
    EXPECT_EQ(stage.events.back()["asked"], "");
}

TEST_F(Sidesteps, noFitIsARefusalWithTheTriedList) {
    const auto p = bird();
    // The body would cover about -134 to -102, far left of the perch that starts at 0, and a step
    // of some ten points either way can't bring it back.
    show(*p, "sitBreathe", -150, 1);
    p->stepWanted = "left";
    const double now = fake.mediaTime();
    EXPECT_FALSE(p->startSidestep(now, 0));
    const Event& e = stage.events.back();
    EXPECT_EQ(e["t"], "refused");
    EXPECT_EQ(e["intent"], "step");
    EXPECT_EQ(e["why"], "no sidestep fits here now");
    // Left was asked, yet both step clips are listed as tried.
    EXPECT_EQ(e["tried"].size(), 2u);
    EXPECT_EQ(p->stepRefusals, 1);
    // After a refusal the next try comes 20 to 40 s later, sooner than the usual 60 s gap.
    EXPECT_GE(p->stepDueAt, now + 20);
    EXPECT_LE(p->stepDueAt, now + 40);
}

}  // namespace
}  // namespace zephrane::choreo::testing
