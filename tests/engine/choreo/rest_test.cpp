// Rest changes on a real cat: lying down or not, the seated sleep, sitting down again and the
// frame a standing clip is repeated from.
#include "tests/engine/choreo/support/choreo_test.hpp"

namespace zephrane::choreo::testing {
namespace {

// Fixture whose birds have clips for standing, sitting and lying, and on request for dozing. The
// tests set pose and want by hand, call settle() or a neighbouring method directly, and read the
// outcome from the planner's fields and the stage's event log.
class Rest : public ChoreoTest {
protected:
    // Builds and lays out a bird at home near 0.29 * 380 = 110.2, facing 1. Extra clips come after
    // the standard ones. With doze set, sleeping while seated has clips of its own; without them
    // it is the sitting loop slowed down.
    std::shared_ptr<Choreographer> bird(std::vector<ClipSpec> extra = {}, bool doze = false) {
        auto clips = walkingClips();
        clips.push_back({.name = "sleepIn", .frames = 10, .startsIn = "stand", .endsIn = "lie"});
        clips.push_back({.name = "sleep", .frames = 20, .loop = true, .startsIn = "lie", .endsIn = "lie"});
        clips.push_back({.name = "wake", .frames = 10, .startsIn = "lie", .endsIn = "stand"});
        clips.push_back({.name = "sitIdle", .frames = 10, .startsIn = "sit", .endsIn = "sit"});
        if (doze) {
            clips.push_back({.name = "sitSleepIn", .frames = 10, .startsIn = "sit", .endsIn = "doze"});
            clips.push_back({.name = "sitSleep", .frames = 20, .loop = true, .startsIn = "doze", .endsIn = "doze"});
            clips.push_back({.name = "sitWake", .frames = 10, .startsIn = "doze", .endsIn = "sit"});
        }
        for (auto& c : extra) clips.push_back(std::move(c));
        auto p = stage.add(makeBird({.name = "vido", .clips = clips}), 0.29, 1);
        stage.layout(0, 380);
        // Set by hand because no entry is played here; the planner is to act as a bird already on
        // stage.
        p->entered = true;
        return p;
    }
    // Copies the events of one type in the order they came. The log is shared by all birds of the
    // stage, so tests clear it before a step whose first event they check. The default in value()
    // lets events without a "t" pass by.
    std::vector<Event> of(const std::string& t) const {
        std::vector<Event> out;
        for (const auto& e : stage.events) {
            if (e.value("t", "") == t) out.push_back(e);
        }
        return out;
    }
};

TEST_F(Rest, aSittingBirdLiesDownByItsRouteOrSleepsSittingWithoutRoom) {
    const auto p = bird();
    show(*p, "sitBreathe", 110, 1);
    p->pose = "sit";
    p->want = Choreographer::Want::sleep;
    p->settle();
    ASSERT_EQ(of("planned").size(), 1u);
    EXPECT_EQ(of("planned")[0]["clips"], Event::array({"sitUp", "sleepIn", "sleep"}));
    EXPECT_EQ(p->plan, (std::vector<std::string>{"sitUp", "sleepIn", "sleep"}));
    // The plan holds the whole route, but just its first clip goes to the cat, to follow the one
    // now playing.
    ASSERT_EQ(of("queued").size(), 1u);
    EXPECT_EQ(of("queued")[0]["clip"], "sitUp");
    EXPECT_EQ(of("queued")[0]["after"], "sitBreathe");

    // The first clip may not follow the one playing: the route starts with "sitIdle".
    WorldSettings ws;
    // Maps a clip to those that may not come straight after it. With sitUp barred after
    // sitBreathe, the planner puts sitIdle between them, since it starts and ends seated.
    ws.badJoins["sitBreathe"] = {"sitUp"};
    applyWorldSettings("garden", ws);
    stage.events.clear();
    p->settle();
    EXPECT_EQ(of("planned").at(0)["clips"], Event::array({"sitIdle", "sitUp", "sleepIn", "sleep"}));

    // Past the perch's end nothing fits: the bird sleeps sitting, slowed down.
    const auto q = bird();
    // The panel spans 0 to 380, so -60 lies beyond its left end and no lying route fits.
    show(*q, "sitBreathe", -60, 1);
    q->pose = "sit";
    q->want = Choreographer::Want::sleep;
    stage.events.clear();
    q->settle();
    const auto no = of("unavailable");
    ASSERT_EQ(no.size(), 1u);
    EXPECT_TRUE(no[0]["why"].get<std::string>().starts_with(
        "no room to lie down here (it will be asleep the next time the panel opens): "));
    for (const char* k : {"homeX", "x", "facing", "homeFacing", "shiftApplied", "overshootNowL", "overshootNowR",
                          "clip", "limits"}) {
        EXPECT_TRUE(no[0]["debug"].contains(k)) << k;
    }
    EXPECT_EQ(no[0]["debug"]["clip"], "sitBreathe");
    EXPECT_EQ(no[0]["debug"]["limits"], Event::array({0.0, 380.0}));
    EXPECT_TRUE(q->sittingSleep);
    // This bird has no doze clips, so its seated sleep is the same loop at a rate of 0.55. Waking
    // has to restore 1.0, or the loop would stay slow.
    EXPECT_EQ(q->cat->rate, 0.55);
    EXPECT_EQ(of("pose").at(0)["pose"], "sit-asleep");
    EXPECT_TRUE(q->plan.empty());
    q->wakeFromSeatedSleep();
    EXPECT_FALSE(q->sittingSleep);
    EXPECT_EQ(q->cat->rate, 1.0);
    EXPECT_EQ(of("pose").back()["pose"], "sit");
}

TEST_F(Rest, aChangeWaitsWhileTheOtherBirdWalks) {
    const auto p = bird();
    show(*p, "sitBreathe", 110, 1);
    p->pose = "sit";
    p->want = Choreographer::Want::sleep;
    // Chosen to show the rounding in the event: 4.26 s is reported to one decimal as 4.3.
    const double until = fake.mediaTime() + 4.26;
    p->otherWalkingUntil = [until] { return until; };
    p->settle();
    // A second call while the retry is pending must not report again, hence the single "deferred"
    // event below.
    p->settle();
    const auto d = of("deferred");
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0]["intent"], "sleep");
    EXPECT_EQ(d[0]["why"], "the other cat walks");
    EXPECT_DOUBLE_EQ(d[0]["seconds"].get<double>(), 4.3);
    EXPECT_TRUE(p->replanRetry);
    EXPECT_TRUE(p->plan.empty());
    // The walk ended at 4.26 s, yet the retry is still pending at 4.5 s and has run by 4.6 s: it
    // comes a little after the walk's end, not at it.
    fake.advance(4.5);
    EXPECT_TRUE(p->replanRetry);
    p->otherWalkingUntil = [] { return 0.0; };
    fake.advance(0.1);
    EXPECT_FALSE(p->replanRetry);
    EXPECT_EQ(of("planned").size(), 1u);  // the retry lies the bird down

    // Lying and wanting to sit waits too; lying and wanting to sleep does not.
    const auto q = bird();
    show(*q, "sleep", 200, 1);
    q->pose = "lie";
    // The time is captured once, here, so the answer stays fixed while the clock moves on.
    q->otherWalkingUntil = [until = fake.mediaTime() + 2] { return until; };
    stage.events.clear();
    q->want = Choreographer::Want::sleep;
    q->settle();
    EXPECT_TRUE(of("deferred").empty());
    q->want = Choreographer::Want::sit;
    q->settle();
    EXPECT_EQ(of("deferred").at(0)["intent"], "sit-idle");
}

// The delayed retry and the deferred dispatch hold the planner weakly: gone, they do nothing.
TEST_F(Rest, pendingRetriesOfAGonePlannerDoNothing) {
    // Kept off the stage so that the test holds the planner itself and can let it go with reset().
    auto lone = std::make_shared<Choreographer>(makeBird({.name = "lone", .clips = walkingClips()}), 0.3, 1);
    lone->entered = true;
    lone->pose = "sit";
    lone->want = Choreographer::Want::sleep;
    lone->otherWalkingUntil = [until = fake.mediaTime() + 1] { return until; };
    lone->settle();
    ASSERT_TRUE(lone->replanRetry);
    // The retry is still pending at this point. Advancing 2 s takes the clock past the walk's end
    // at 1 s, so its time comes with the planner gone. There is nothing to compare afterwards; the
    // test passes by getting through.
    lone.reset();
    fake.advance(2);
    fake.runUntilIdle();
}

TEST_F(Rest, theLieLoopPlayingPlansNothingAndDropsTheQueuedClip) {
    const auto p = bird();
    show(*p, "sleep", 200, 1);
    p->want = Choreographer::Want::sleep;
    // A clip left over from an earlier plan. If settle() kept it, the sleeping bird would get up
    // after the loop although it wants to sleep.
    ASSERT_TRUE(p->cat->queue("wake", 20, 0, 0));
    p->settle();
    EXPECT_TRUE(p->plan.empty());
    EXPECT_FALSE(p->cat->hasPending());
}

TEST_F(Rest, sittingDownTakesTheCandidateEndingNearestHome) {
    auto clips = walkingClips();
    // A sit-down that moves the bird 10 pt ahead; after a turn it moves it back.
    for (auto& c : clips) {
        if (c.name == "sitDown") c.slidePx = 1;
    }
    auto p = stage.add(makeBird({.name = "vido", .clips = clips}), 0.29, 1);
    stage.layout(0, 380);
    show(*p, "standLook", 200, 1);
    // From 200 facing ahead, sitting down at once ends at 210 and after a turn at 190. For a home
    // at 250 those are 40 and 60 away, so the plain clip wins; for 150 it is the other way round
    // and the turn comes first.
    p->spot = Choreographer::Spot{250, 1};
    EXPECT_EQ(Choreographer::routeName(p->sitDownSequence({})), "sitDown");
    p->spot = Choreographer::Spot{150, 1};
    const auto back = p->sitDownSequence({});
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].name, "turn");

    // Neither fits: the list comes back and one refusal joins both texts.
    show(*p, "standLook", -100, 1);
    stage.events.clear();
    // The clip passed in stands for a route so far. With no room for either way of sitting down,
    // it comes back with nothing added.
    const auto none = p->sitDownSequence({p->cat->sheet().clips.at("standLook")});
    ASSERT_EQ(none.size(), 1u);
    const auto refusals = of("unavailable");
    ASSERT_EQ(refusals.size(), 1u);
    const auto why = refusals[0]["why"].get<std::string>();
    EXPECT_TRUE(why.starts_with("no room to sit down: ")) << why;
    EXPECT_NE(why.find(" / "), std::string::npos) << why;
}

TEST_F(Rest, wakingFromTheDozePlaysTheLookOnlyWhenAskedAndPresent) {
    for (const bool hasLook : {true, false}) {
        SCOPED_TRACE(hasLook);
        std::vector<ClipSpec> extra;
        if (hasLook) extra.push_back({.name = "sitWakeLook", .frames = 10, .startsIn = "doze", .endsIn = "sit"});
        const auto p = bird(extra, true);
        show(*p, "sitSleep", 110, 1);
        p->sittingSleep = true;
        // Asked for in both rounds. Where the bird lacks the look clip, the plain sitWake takes
        // its place, and the request is used up either way.
        p->wakeWithLook = true;
        p->wakeFromSeatedSleep();
        EXPECT_EQ(p->plan, std::vector<std::string>{hasLook ? "sitWakeLook" : "sitWake"});
        EXPECT_FALSE(p->wakeWithLook);
        EXPECT_EQ(of("pose").back()["pose"], "sit");
        // Both rounds share one stage, so the first bird and its events must go before the next is
        // added; otherwise back() could read an old pose.
        stage.planners.clear();
        stage.events.clear();
    }
}

TEST_F(Rest, aStandingClipRepeatsFromItsQuietestLateFrame) {
    const auto p = bird({{.name = "longStand", .frames = 120, .fps = 30, .startsIn = "stand", .endsIn = "stand"}});
    const auto& c = p->cat->sheet().clips.at("longStand");
    p->cat->extents.erase("longStand");
    // With no extents stored for the clip there is nothing to compare, and a fixed late frame is
    // used: 90 of 120.
    EXPECT_EQ(p->quietStartFrame(c), 90);
    ExtentsTable rows(120, ExtentsRow(34, 5.0f));
    // The lowest value of all, but too early to count, so frame 60 with its 2 wins. Lowering one
    // column of a row is enough to make that frame quieter than the rows of 5.
    rows[30][5] = 1;   // before the window
    rows[60][5] = 2;
    rows[70][5] = 2;   // a tie goes to the earlier frame
    p->cat->extents["longStand"] = rows;
    EXPECT_EQ(p->quietStartFrame(c), 60);
}

TEST_F(Rest, actionRoutesFromSitting) {
    const auto p = bird({{.name = "slipOverEdge", .frames = 10, .startsIn = "stand", .endsIn = "stand"},
                         {.name = "preen", .frames = 10, .startsIn = "sit", .endsIn = "sit"}});
    EXPECT_FALSE(p->actionRoute("slipOverEdge"));  // the built-in settings leave it out for this bird
    ASSERT_TRUE(p->actionRoute("preen"));
    // A clip that starts and ends seated is a route by itself; a standing one needs sitUp before
    // it.
    EXPECT_EQ(p->actionRoute("preen")->size(), 1u);
    EXPECT_FALSE(p->actionRoute("sitBreathe"));  // loops
    EXPECT_FALSE(p->actionRoute("nope"));

    WorldSettings ws;
    ws.excluded["vido"] = {"preen"};
    // Applying these settings replaces the built-in exclusions, so preen is now refused and
    // slipOverEdge is no longer held back.
    applyWorldSettings("garden", ws);
    EXPECT_FALSE(p->actionRoute("preen"));
    EXPECT_FALSE(p->actionRoute("standLook"));  // not a stand action of this bird
    ASSERT_TRUE(p->actionRoute("slipOverEdge"));  // a stand action whatever the list says
    // The route is named after its action, not after the sitUp in front.
    EXPECT_EQ(Choreographer::routeName(*p->actionRoute("slipOverEdge")), "slipOverEdge");
    EXPECT_EQ(p->actionRoute("slipOverEdge")->front().name, "sitUp");
    ws.standActions["vido"] = {"standLook"};
    applyWorldSettings("garden", ws);
    ASSERT_TRUE(p->actionRoute("standLook"));
    EXPECT_EQ(p->actionRoute("standLook")->size(), 3u);
}

}  // namespace
}  // namespace zephrane::choreo::testing
