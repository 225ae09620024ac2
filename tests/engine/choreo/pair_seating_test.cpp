// A bird's readiness for a pair clip (sixteen checks in order), its way to the rest picture
// and its seating there.
#include "tests/engine/choreo/support/pair_fixture.hpp"

namespace zephrane::choreo::testing {
namespace {

using PairSeating = PairTest;

TEST_F(PairSeating, readinessChecksInOrder) {
    // A row changes a ready bird and names the text expected back, where no value means ready.
    // moods is the scene's own list, and rest is the clip asked for.
    struct Case {
        const char* what;
        std::function<void(Choreographer&)> change;
        std::optional<std::string> why;
        std::optional<NameSet> moods = std::nullopt;
        std::string rest = "rest";
    };
    const double now = fake.mediaTime();
    // Rows with two faults pin the order, as with not entered before away. Positions in the text
    // lose their fraction: from 110.2, a home 1.5 pt further on is 111.7 and reads 111. A missing
    // home reads -1, and a wrong facing gives the same text with equal numbers. The acting clip,
    // if there is one, is named rather than the plan's first action.
    const std::vector<Case> cases{
        {"ready", [](Choreographer&) {}, std::nullopt},
        {"ready in the scene's mood", [](Choreographer&) {}, std::nullopt, NameSet{"ready"}},
        {"not entered, and away", [](Choreographer& b) { b.entered = false; b.away = true; }, "not in the room yet"},
        {"away and walking", [](Choreographer& b) { b.away = true; b.walking = true; }, "away (out of the room)"},
        {"walking", [](Choreographer& b) { b.walking = true; }, "walking"},
        {"walk asked 15 s ago", [now](Choreographer& b) { b.walkAsked = true; b.walkAskedAt = now - 15; }, "walking"},
        {"walk asked 25 s ago, then peeking",
         [now](Choreographer& b) { b.walkAsked = true; b.walkAskedAt = now - 25; b.peek = true; }, "peeking (Free)"},
        {"exit asked", [](Choreographer& b) { b.exitAsked = true; }, "walking"},
        {"mood outside the scene's", [](Choreographer& b) { b.mood = "low"; },
         "mood low (this scene plays in normal/ready)", NameSet{"ready", "normal"}},
        {"a quiet mood", [](Choreographer& b) { b.mood = "free"; }, "mood free"},
        {"wants sleep", [](Choreographer& b) { b.want = Choreographer::Want::sleep; }, "asleep or falling asleep"},
        {"dozing sitting", [](Choreographer& b) { b.sittingSleep = true; }, "asleep or falling asleep"},
        {"curled", [](Choreographer& b) { b.pose = "curl"; }, "asleep or falling asleep"},
        {"standing", [](Choreographer& b) { b.pose = "stand"; }, "not sitting (stand)"},
        {"at a walk's end", [](Choreographer& b) { b.spot = Choreographer::Spot{50, 1}; },
         "not at home (sits where a walk ended)"},
        {"being re-placed", [](Choreographer& b) { b.needsRehome = true; }, "being re-placed"},
        {"gate off", [](Choreographer& b) { b.cat->gateOff = true; }, "being re-placed"},
        {"1.5 pt off home", [](Choreographer& b) { b.layoutHomeX = b.cat->x() + 1.5; },
         "not at home (x 110 vs home 111)"},
        {"no home", [](Choreographer& b) { b.layoutHomeX.reset(); }, "not at home (x 110 vs home -1)"},
        {"facing away", [](Choreographer& b) { b.layoutFacing = -1; }, "not at home (x 110 vs home 110)"},
        {"a planned stand action", [](Choreographer& b) { b.plan = {"hop", "sitDown"}; },
         "acting (hop: a stand action)"},
        {"acting", [](Choreographer& b) { b.plan = {"hop"}; b.actingClip = "jig"; }, "acting (jig: a stand action)"},
        {"a click due", [](Choreographer& b) { b.clickWanted = 1; }, "an asked action is due"},
        {"a gag due", [](Choreographer& b) { b.gagWanted = "hop"; }, "an asked action is due"},
        {"nothing playing", [](Choreographer& b) { b.cat->stop(); }, "not in a sit clip (nothing)"},
        {"standing up", [](Choreographer& b) { b.cat->play("sitUp", 0, b.cat->x(), 1); },
         "not in a sit clip (sitUp)"},
        {"no such rest clip", [](Choreographer&) {}, "no rest clip nope (a measured sit loop)", std::nullopt, "nope"},
        {"a rest clip that is no loop", [](Choreographer&) {}, "no rest clip sitDown (a measured sit loop)",
         std::nullopt, "sitDown"},
        {"an unmeasured rest clip", [](Choreographer& b) { b.cat->extents.erase("rest"); },
         "no rest clip rest (a measured sit loop)"},
    };
    seatBirds();
    auto& b = *duvedo;
    // Kept aside because the last row erases this entry.
    const auto measuredRest = b.cat->extents.at("rest");
    for (const auto& c : cases) {
        // One bird serves all the rows, so the fields they change are put back first. A leftover
        // such as walking would be reported by an earlier check and hide the one under test.
        b.entered = true, b.away = false, b.walking = false, b.walkAsked = false, b.exitAsked = false;
        b.peek = false, b.mood = "ready", b.want = Choreographer::Want::sit, b.sittingSleep = false;
        b.pose = "sit", b.spot.reset(), b.needsRehome = false, b.cat->gateOff = false;
        b.layoutHomeX = 110.2, b.layoutFacing = 1, b.plan.clear(), b.actingClip.clear();
        b.clickWanted = 0, b.gagWanted.reset();
        b.cat->extents["rest"] = measuredRest;
        // Needed after the rows that stop the bird or start sitUp; otherwise rest just runs on.
        if (b.cat->currentClip() != "rest") showNow(b, "rest", 110.2, 1);
        c.change(b);
        EXPECT_EQ(b.pairReadiness(c.rest, c.moods), c.why) << c.what;
        // The check also changes the bird: a walk request 25 s old has lapsed and is cleared,
        // while one of 15 s still counts and is kept.
        if (std::string(c.what).starts_with("walk asked 25")) EXPECT_FALSE(b.walkAsked);
        if (std::string(c.what).starts_with("walk asked 15")) EXPECT_TRUE(b.walkAsked);
    }
}

TEST_F(PairSeating, restApproach) {
    seatBirds(20, 50);
    auto& b = *duvedo;
    // currentV keeps counting from pass to pass, so its remainder by 20 is the picture on screen.
    // Asking for that very picture means waiting a full pass, 20 / 50 = 0.4 s and not 0; a picture
    // three frames on takes 3 / 50 = 0.06 s.
    const long long V = *b.cat->currentV();
    const int n = 20;
    // Already in the rest clip: frames to go, a whole pass when the picture is on screen now.
    const auto here = b.restApproach("rest", static_cast<int>(V % n));
    ASSERT_TRUE(here);
    EXPECT_DOUBLE_EQ(here->lead, 20 / 50.0);
    EXPECT_DOUBLE_EQ(here->pass, 20 / 50.0);
    EXPECT_EQ(here->x, b.cat->x());
    EXPECT_TRUE(here->canHold);
    const auto soon = b.restApproach("rest", static_cast<int>((V + 3) % n));
    EXPECT_DOUBLE_EQ(soon->lead, 3 / 50.0);

    // From another sit loop: the hand-over comes first.
    showNow(b, "sitBreathe", 110.2, 1);
    const auto from = b.restApproach("rest", 4);
    ASSERT_TRUE(from);
    const auto h = b.handOverFrame(b.cat->sheet().clips.at("rest"));
    // The lead runs from the frame shown now to the hand-over frame, at 50 frames a second.
    EXPECT_DOUBLE_EQ(from->lead, static_cast<double>(*h - *b.cat->currentV()) / 50);
    EXPECT_TRUE(from->canHold);
    // A clip that is no sit loop cannot absorb held ticks.
    showNow(b, "sitUp", 110.2, 1);
    EXPECT_FALSE(b.restApproach("rest", 4)->canHold);

    // Frame 20 is one past the last of the 20 pictures.
    for (const auto& [rest, frame] : std::vector<std::pair<std::string, int>>{{"nope", 0}, {"rest", -1}, {"rest", 20}}) {
        EXPECT_FALSE(b.restApproach(rest, frame)) << rest << " " << frame;
    }
    // A stopped bird has no current frame to count from.
    b.cat->stop();
    EXPECT_FALSE(b.restApproach("rest", 0));
}

TEST_F(PairSeating, seatingCancelsAPendingActionFirst) {
    seatBirds();
    auto& b = *vido;
    // Puts vido in the middle of an action: the timer, the front place and the queued sitUp could
    // each disturb the seating if they were left.
    b.pendingIsAction = true;
    b.actingClip = "sitUp";
    b.actingUntil = 999;
    b.frontHeld = true;
    stage.frontBird = 1;
    b.holdTimer = fake.makeMainTimer(5, 0, [] {});
    showNow(b, "sitBreathe", *b.layoutHomeX, -1);
    ASSERT_TRUE(b.cat->queue("sitUp", *b.cat->currentV() + 5, 0, 0));
    // Cleared so that the two events counted below come from the seating alone.
    stage.events.clear();

    // Three of the arguments reappear below: frame 3 and one skipped pass in freezeOn, and 5 in
    // holdsLeft.
    ASSERT_TRUE(b.seatForPair("rest", 3, 1, 5, 60));
    EXPECT_TRUE(b.pairHold);
    EXPECT_FALSE(b.holdTimer);
    EXPECT_FALSE(b.pendingIsAction);
    EXPECT_EQ(b.actingClip, "");
    EXPECT_EQ(b.actingUntil, 0);
    EXPECT_FALSE(b.frontHeld);
    EXPECT_FALSE(stage.frontBird);
    // The front place is given up before the rest clip is queued, and the rest clip follows
    // sitBreathe in place of the cancelled sitUp.
    ASSERT_EQ(stage.events.size(), 2u);
    EXPECT_EQ(stage.events[0], (Event{{"t", "front"}, {"cat", "vido"}, {"front", false}}));
    EXPECT_EQ(stage.events[1]["t"], "queued");
    EXPECT_EQ(stage.events[1]["kind"], "pairRest");
    EXPECT_EQ(stage.events[1]["clip"], "rest");
    EXPECT_EQ(stage.events[1]["after"], "sitBreathe");
    EXPECT_EQ(stage.events[1]["atFrame"], *b.handOverFrame(b.cat->sheet().clips.at("rest")));
    ASSERT_TRUE(b.cat->freezeOn);
    EXPECT_EQ(b.cat->freezeOn->clip, "rest");
    EXPECT_EQ(b.cat->freezeOn->frame, 3);
    EXPECT_EQ(b.cat->freezeOn->skip, 1);
    EXPECT_EQ(b.cat->holdsLeft(), 5);

    // The bird then freezes on the rest picture after letting one showing pass.
    for (int i = 0; i < 200 && !b.cat->frozen(); ++i) stage.tick();
    EXPECT_TRUE(b.cat->frozen());
    EXPECT_EQ(b.cat->shownClip()->name, "rest");
    EXPECT_EQ(b.cat->shownFrame(), 3);
}

TEST_F(PairSeating, seatingInTheRestClipQueuesNothingAndAMissingClipChangesNothing) {
    seatBirds();
    auto& b = *duvedo;
    EXPECT_FALSE(b.seatForPair("nope", 0, 0, 0, 0));
    EXPECT_FALSE(b.pairHold);
    // The bird already plays rest, so it can freeze on frame 2 without a hand-over.
    ASSERT_TRUE(b.seatForPair("rest", 2, 0, 0, 0));
    EXPECT_FALSE(b.cat->hasPending());
    EXPECT_TRUE(eventsNamed("queued").empty());
    b.cat->stop();
    // pairHold is still set from the seating above. It is cleared so that the last check shows
    // that the refused call did not set it.
    b.pairHold = false;
    EXPECT_FALSE(b.seatForPair("rest", 2, 0, 0, 0));
    EXPECT_FALSE(b.pairHold);
}

}  // namespace
}  // namespace zephrane::choreo::testing
