// Walks: the planner's routes and their order, stop windows, the front retry and the final
// sit check; the walk played leg by leg on the real engine; asked walks and their lifetime,
// refusals, plan choice, abandonment, deferred intents; hand-over, out and start frames.
#include "tests/engine/choreo/support/choreo_test.hpp"

#include <cmath>

namespace zephrane::choreo::testing {
namespace {

using WalkPlan = Choreographer::WalkPlan;

BirdShape walker(const std::string& name = "vido", int walkFrames = 30) {
    BirdShape b;
    b.name = name;
    b.clips = walkingClips(walkFrames);
    return b;
}

class Walks : public ChoreoTest {
protected:
    std::shared_ptr<Choreographer> seat(BirdShape bird, double x = 100) {
        auto p = stage.add(makeBird(bird), 0.25, 1);
        stage.layout(0, 400);
        p->entered = true;
        p->pose = "sit";
        show(*p, "sitBreathe", x, 1);
        return p;
    }
};

TEST_F(Walks, routeOrderAndStopWindows) {
    const auto p = std::make_shared<Choreographer>(makeBird(walker()), 0.3, 1);
    p->panelWidth = 400;
    const auto all = p->planWalk(0, 100, 1);
    EXPECT_EQ(kinds(all), (std::vector<std::string>{"walk", "walk+look", "walk+turn", "walk+turn+look",
                                                    "walk+turn+walk", "walk+turn+walk+look", "turn", "turn+look",
                                                    "turn+walk", "turn+walk+look"}));
    for (const auto& plan : all) {
        EXPECT_TRUE(plan.ok) << plan.kind << ": " << plan.why;
        EXPECT_EQ(plan.legs.front().clip.name, "sitUp");
        EXPECT_EQ(plan.legs.back().clip.name, "sitDown");
        EXPECT_EQ(plan.startX, 0);
        EXPECT_EQ(plan.startFacing, 1);
        EXPECT_EQ(plan.look, plan.kind.ends_with("+look"));
    }
    // walk: sitUp 0..<10, walk 1..<30 (one pass, 2 px a frame), sitDown from 0 after the loop.
    const WalkPlan& walk = all[0];
    ASSERT_EQ(walk.legs.size(), 3u);
    EXPECT_EQ(walk.legs[1].from, 1);
    EXPECT_EQ(walk.legs[1].to, 30);
    EXPECT_EQ(walk.legs[2].from, 0);
    EXPECT_DOUBLE_EQ(walk.seconds, (10 + 29 + 10) / 50.0);
    EXPECT_EQ(all[3].legs[3].from, 1);  // the look after the turn, which does not loop
    EXPECT_DOUBLE_EQ(walk.moved, 58);
    EXPECT_DOUBLE_EQ(walk.endX, 158);
    EXPECT_EQ(walk.endFacing, 1);
    EXPECT_EQ(all[6].endFacing, -1);  // "turn"

    // A walk of 201 frames ends 200 past frame 1 but 201 past a turn's frame 0; 8 frames is too short.
    EXPECT_EQ(kinds(std::make_shared<Choreographer>(makeBird(walker("vido", 201)), 0.3, 1)->planWalk(0, 100, 1)),
              (std::vector<std::string>{"walk", "walk+look", "walk+turn", "walk+turn+look", "turn", "turn+look"}));
    EXPECT_EQ(kinds(std::make_shared<Choreographer>(makeBird(walker("vido", 8)), 0.3, 1)->planWalk(0, 100, 1)),
              (std::vector<std::string>{"turn", "turn+look"}));
    // Stand-up start frames are held to the clip.
    EXPECT_EQ(p->planWalk(25, 100, 1)[0].legs[0].from, 9);
    EXPECT_EQ(p->planWalk(-3, 100, 1)[0].legs[0].from, 0);
}

TEST_F(Walks, missingClipsPlanNothingOrFewerRoutes) {
    struct Case {
        const char* what;
        std::function<void(BirdShape&)> change;
        std::vector<std::string> kinds;
    };
    const std::vector<std::string> noTurn{"walk", "walk+look"};
    const std::vector<Case> cases{
        {"no walk clip", [](BirdShape& b) { b.clips[1].name = "stroll"; }, {}},
        {"walk does not loop", [](BirdShape& b) { b.clips[1].loop = false; }, {}},
        {"walk unmeasured", [](BirdShape& b) { b.unmeasured = {"walk"}; }, {}},
        {"stand-up unmeasured", [](BirdShape& b) { b.unmeasured = {"sitUp"}; }, {}},
        {"sit-down unmeasured", [](BirdShape& b) { b.unmeasured = {"sitDown"}; }, {}},
        {"a turn that does not turn", [](BirdShape& b) { b.clips[2].turns = false; }, noTurn},
        {"no look", [](BirdShape& b) { b.clips[3].name = "gaze"; },
         {"walk", "walk+turn", "walk+turn+walk", "turn", "turn+walk"}},
    };
    for (const auto& c : cases) {
        BirdShape b = walker();
        c.change(b);
        const auto p = std::make_shared<Choreographer>(makeBird(b), 0.3, 1);
        p->panelWidth = 400;
        EXPECT_EQ(kinds(p->planWalk(0, 100, 1)), c.kinds) << c.what;
    }
}

TEST_F(Walks, frontRetryAndTheSitItEndsIn) {
    // This bird's head is at columns 30 … 37; the other's at 60 … 63, so only walking behind
    // it brings this bird's head under the other's body.
    BirdShape me = walker();
    me.body.headL = 30;
    me.body.headR = 37;
    BirdShape you = walker("duvedo");
    you.body.headL = 60;
    you.body.headR = 63;
    const auto p = stage.add(makeBird(me), 0.25, 1);
    const auto o = stage.add(makeBird(you), 0.525, 1);
    stage.layout(0, 400);
    show(*o, "sitDown", 210, 1, 9);
    p->overlapAllowance = 10;
    p->inFront = false;
    // Behind, the walk refuses; in front it fits, but the sit at 208 overlaps the other's seat
    // (226 … 258 at its home 210) and its face goes behind the other's.
    const auto plans = p->planWalk(0, 150, 1);
    ASSERT_FALSE(plans.empty());
    const WalkPlan& walk = plans[0];
    EXPECT_TRUE(walk.front) << walk.why;
    EXPECT_FALSE(walk.ok);
    EXPECT_EQ(walk.why, "the sit it ends in: its face would go behind the other cat: sitDown frame 9");
    EXPECT_DOUBLE_EQ(walk.endX, 208);
    EXPECT_DOUBLE_EQ(walk.moved, 58);
    // In front now: no retry needed, and the sit check meets the other's seat.
    p->inFront = true;
    const auto ahead = p->planWalk(0, 150, 1);
    EXPECT_FALSE(ahead[0].front);
    EXPECT_EQ(ahead[0].why, "the sit it ends in: covers the other cat by 30 pt: sitDown frame 9");
    // Behind, and in front the body leaves the room: both texts.
    p->inFront = false;
    p->panelWidth = 235;
    const auto neither = p->planWalk(0, 150, 1);
    EXPECT_FALSE(neither[0].front);
    EXPECT_EQ(neither[0].endX, 0);
    EXPECT_EQ(neither[0].endFacing, 1);
    EXPECT_TRUE(neither[0].why.starts_with("its face would go behind the other cat: walk frame ")) << neither[0].why;
    EXPECT_NE(neither[0].why.find(" / in front: body past the room's end: walk frame 20 at 204\u2026236, room 0\u2026235"), std::string::npos) << neither[0].why;
}

TEST_F(Walks, anAskedWalkPlaysLegByLegOnTheEngine) {
    const auto p = seat(walker());
    p->walkAsked = true;
    p->walkAskedAt = fake.mediaTime();
    p->mood = "critical";  // no walk of its own accord in this mood, but an asked one goes
    p->deferredIntent = "sleep";
    ASSERT_TRUE(p->startWalk(fake.mediaTime(), 0));
    EXPECT_TRUE(p->walking);
    EXPECT_FALSE(p->walkAsked);
    EXPECT_TRUE(p->cat->hasPending());
    const auto walks = eventsOf("walk");
    ASSERT_EQ(walks.size(), 1u);
    EXPECT_EQ(walks[0]["mode"], "room");
    EXPECT_EQ(walks[0]["legs"][0].get<std::string>().substr(0, 6), "sitUp[");
    EXPECT_EQ(p->walkLog.size(), 1u);
    for (int i = 0; i < 200 && p->walking; ++i) stage.tick();
    EXPECT_FALSE(p->walking);
    EXPECT_EQ(p->walksDone, 1);
    // Each leg was queued at exactly the current leg's end frame; the chooser takes over after.
    std::vector<Event> queued;
    for (const auto& e : stage.events) {
        if (e["t"] == "walked") break;
        if (e["t"] == "queued") queued.push_back(e);
    }
    ASSERT_GE(queued.size(), 2u);
    for (const auto& q : queued) EXPECT_EQ(q["kind"], "walk");
    EXPECT_EQ(queued.back()["clip"], "sitDown");
    const auto walked = eventsOf("walked");
    ASSERT_EQ(walked.size(), 1u);
    ASSERT_TRUE(p->spot);  // it ended away from its home at 100
    EXPECT_EQ(walked[0]["spot"], (Event{p->spot->x, p->spot->facing}));
    // The deferred intent waits for the main queue.
    EXPECT_FALSE(p->deferredIntent);
}

TEST_F(Walks, askedWalkLifetimeAndGates) {
    struct Case {
        double askedAgo;
        bool starts;
    };
    for (const auto& c : {Case{19, true}, Case{20, true}, Case{21, false}}) {
        platform::FakePlatform local{500};
        platform::ScopedPlatform scope{local};
        TestStage s{local};
        auto p = s.add(makeBird(walker()), 0.25, 1);
        s.layout(0, 400);
        p->entered = true;
        p->pose = "sit";
        p->cat->play("sitBreathe", 0, 100, 1);
        for (int i = 0; i < 20 && !p->cat->shownClip(); ++i) s.tick();
        p->mood = "critical";
        p->walkAsked = true;
        p->walkAskedAt = local.mediaTime() - c.askedAgo;
        EXPECT_EQ(p->startWalk(local.mediaTime(), 0), c.starts) << c.askedAgo;
        EXPECT_FALSE(p->walkAsked) << c.askedAgo;
        EXPECT_EQ(s.events.size(), c.starts ? 1u : 0u) << c.askedAgo;
        if (!c.starts) {
            EXPECT_GT(p->walkDueAt, local.mediaTime());  // only scheduled
        }
    }
}

TEST_F(Walks, otherBirdWalkingOrUnsettledMeansNoWalkAndNoReport) {
    const auto p = seat(walker());
    p->walkAsked = true;
    p->walkAskedAt = fake.mediaTime();
    p->otherWalkingUntil = [this] { return fake.mediaTime() + 1; };
    EXPECT_FALSE(p->startWalk(fake.mediaTime(), 0));
    p->otherWalkingUntil = [] { return 0.0; };
    p->otherSettled = [] { return false; };
    EXPECT_FALSE(p->startWalk(fake.mediaTime(), 0));
    EXPECT_TRUE(stage.events.empty());
    EXPECT_TRUE(p->walkAsked);
    EXPECT_EQ(p->walkRefusals, 0);
}

TEST_F(Walks, refusalsCountTheirReasons) {
    auto narrow = walker();
    const auto p = seat(narrow);
    p->walkAsked = true;
    p->walkAskedAt = fake.mediaTime();
    p->panelWidth = 140;  // the seat itself is past the right end
    ASSERT_FALSE(p->startWalk(fake.mediaTime(), 0));
    auto refused = eventsOf("refused");
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0]["why"], "no walk fits here now");
    EXPECT_EQ(refused[0]["intent"], "walk");
    const int tried = refused[0]["tried"];
    EXPECT_GT(tried, 0);
    int counted = 0;
    for (const auto& [why, n] : refused[0]["whys"].items()) {
        const auto characters = std::count_if(why.begin(), why.end(), [](char c) { return (c & 0xC0) != 0x80; });
        EXPECT_LE(characters, 60);
        counted += n.get<int>();
    }
    EXPECT_EQ(counted, tried);
    EXPECT_EQ(p->walkRefusals, 1);
    EXPECT_FALSE(p->walkAsked);
    EXPECT_GE(p->walkDueAt, fake.mediaTime() + 30);
    EXPECT_LE(p->walkDueAt, fake.mediaTime() + 60);

    BirdShape noWalk = walker("duvedo");
    noWalk.clips[1].name = "stroll";
    const auto q = seat(noWalk, 300);
    q->walkAsked = true;
    q->walkAskedAt = fake.mediaTime();
    ASSERT_FALSE(q->startWalk(fake.mediaTime(), 0));
    refused = eventsOf("refused");
    ASSERT_EQ(refused.size(), 2u);
    EXPECT_EQ(refused[1]["why"], "no walk clips");
    EXPECT_EQ(refused[1]["tried"], 0);
    EXPECT_TRUE(refused[1]["whys"].empty());
}

TEST_F(Walks, planChoice) {
    const auto p = std::make_shared<Choreographer>(makeBird(walker()), 0.3, 1);
    p->random = std::make_shared<SeededRandom>(7);
    const auto plan = [](std::string kind, double endX, double facing, bool look = false) {
        WalkPlan w;
        w.kind = std::move(kind);
        w.endX = endX;
        w.endFacing = facing;
        w.look = look;
        w.ok = true;
        return w;
    };
    EXPECT_FALSE(p->chooseWalkPlan({}));
    // Away from home: nearest home with the home facing; a wrong facing costs 1000 pt.
    p->spot = Choreographer::Spot{50, 1};
    p->layoutHomeX = 100;
    const std::vector<WalkPlan> home{plan("walk", 300, 1), plan("turn", 100, -1), plan("walk+turn", 90, 1),
                                     plan("walk+look", 110, 1, true)};
    EXPECT_EQ(p->chooseWalkPlan(home)->kind, "walk+turn");  // equal cost: the earlier wins
    // An asked look wins when a look plan fits; without one the flag is cleared all the same.
    p->walkWantLook = true;
    EXPECT_EQ(p->chooseWalkPlan(home)->kind, "walk+look");
    EXPECT_FALSE(p->walkWantLook);
    p->walkWantLook = true;
    EXPECT_EQ(p->chooseWalkPlan({home[0], home[2]})->kind, "walk+turn");
    EXPECT_FALSE(p->walkWantLook);
    // Variety: the last kind is avoided unless it is all there is.
    p->spot.reset();
    p->lastWalkKind = "walk";
    for (int i = 0; i < 20; ++i) EXPECT_NE(p->chooseWalkPlan({plan("walk", 0, 1), plan("turn", 0, 1)})->kind, "walk");
    EXPECT_EQ(p->chooseWalkPlan({plan("walk", 0, 1), plan("walk", 1, 1)})->kind, "walk");
}

TEST_F(Walks, abandonmentAndTheDeferredIntent) {
    const auto p = seat(walker());
    WalkPlan w;
    w.kind = "walk";
    w.front = true;
    w.seconds = 1;
    const auto& clips = p->cat->sheet().clips;
    w.legs = {{clips.at("sitUp"), 0, 10}, {makeClipInfo({.name = "ghost", .frames = 10}), 0, 10}};
    ASSERT_TRUE(p->cat->queue("sitUp", *p->handOverFrame(clips.at("sitUp")), 0, 0));
    p->beginWalk(w, "room", fake.mediaTime());
    EXPECT_TRUE(p->frontHeld);
    EXPECT_EQ(stage.frontBird, 0u);
    p->deferredIntent = "sit-idle";
    for (int i = 0; i < 60 && p->walking; ++i) stage.tick();
    EXPECT_FALSE(p->walking);
    const auto aborted = eventsOf("walkAborted");
    ASSERT_EQ(aborted.size(), 1u);
    EXPECT_EQ(aborted[0]["why"], "ghost not queued");
    EXPECT_FALSE(p->frontHeld);
    EXPECT_FALSE(stage.frontBird);
    EXPECT_FALSE(p->deferredIntent);

    // Another clip taking over; the deferred intent goes to the main queue, not into the call.
    p->beginWalk(w, "room", fake.mediaTime());
    p->deferredIntent = "wake";
    const int before = fake.pending(fake.mainQueue());
    SwitchRecord other;
    other.cat = p->name;
    other.to = "standLook";
    EXPECT_FALSE(p->walkLegStarted(other));
    EXPECT_EQ(eventsOf("walkAborted").back()["why"], "another clip took over: standLook");
    EXPECT_EQ(fake.pending(fake.mainQueue()), before + 1);
    EXPECT_FALSE(p->deferredIntent);
    p->abortWalk("again");  // not walking: nothing
    EXPECT_EQ(eventsOf("walkAborted").size(), 2u);
    fake.runUntilIdle();
}

TEST_F(Walks, theWalkLogKeepsTwenty) {
    const auto p = std::make_shared<Choreographer>(makeBird(walker()), 0.3, 1);
    WalkPlan w;
    w.seconds = 1.25;
    for (int i = 0; i < 25; ++i) {
        w.kind = "k" + std::to_string(i);
        p->beginWalk(w, "room", 0);
        p->walking = false;
    }
    ASSERT_EQ(p->walkLog.size(), 20u);
    EXPECT_EQ(p->walkLog.front()["kind"], "k5");
    EXPECT_EQ(p->walkLog.back()["seconds"], 1.3);
    EXPECT_EQ(p->walkLog.back()["panel"], (Event{0.0, 380.0}));
}

TEST_F(Walks, outFrameHandOverAndStartFrames) {
    BirdShape b = walker("vido");
    b.clips.push_back({.name = "idle", .frames = 50, .loop = true, .startsIn = "sit", .endsIn = "sit"});
    b.clips.push_back({.name = "hop", .frames = 20, .loop = true, .startsIn = "sit", .endsIn = "sit", .joinIn = 30, .joinOut = 5});
    b.clips.push_back({.name = "once", .frames = 12, .startsIn = "sit", .endsIn = "sit", .joinOut = 40});
    b.edit = [](std::map<std::string, ClipInfo>& cs) {
        cs["hop"].joins["once"] = {30, 2};  // its out frame is past the end: ignored
        cs["once"].joins["hop"] = {3, -4};
    };
    const auto p = seat(b);
    const auto& cs = p->cat->sheet().clips;
    const ClipInfo& hop = cs.at("hop");
    const ClipInfo& once = cs.at("once");
    EXPECT_EQ(p->outFrame(cs.at("idle"), std::nullopt), 49);  // vido's stop 181, cut to the last frame
    EXPECT_EQ(p->outFrame(hop, once), 5);                      // join out past the end: joinOut
    EXPECT_EQ(p->outFrame(once, hop), 3);
    EXPECT_EQ(p->outFrame(once, std::nullopt), 11);            // joinOut past the end: last frame
    EXPECT_EQ(p->outFrame(cs.at("walk"), std::nullopt), 29);
    World w;
    w.selfJoins["vido"]["hop"] = {7, 3};
    setCurrentWorld(w);
    EXPECT_EQ(p->outFrame(hop, hop), 5);  // the built-in world has no self-joins
    w.name = "paar";
    setCurrentWorld(w);
    EXPECT_EQ(p->outFrame(hop, hop), 7);

    // Hand-over from a looping clip shown exactly at its out frame: the next pass.
    p->cat->play("hop", 6, 100, 1);
    ASSERT_EQ(p->cat->currentOrStartV(), 5);
    EXPECT_EQ(p->handOverFrame(once), 20 + 5 + 1);
    p->cat->play("hop", 3, 100, 1);
    EXPECT_EQ(p->handOverFrame(once), 6);
    p->cat->play("once", 2, 100, 1);
    EXPECT_EQ(p->handOverFrame(hop), 4);
    p->cat->play("once", 9, 100, 1);
    EXPECT_EQ(p->handOverFrame(hop), 12);

    // Start frames: self-join in a named world, then joins, then joinIn, held to the clip.
    p->cat->play("hop", 0, 100, 1);
    EXPECT_EQ(p->startFrame(hop), 3);
    EXPECT_EQ(p->startFrame(once), 2);
    EXPECT_EQ(p->startFrame(std::nullopt), 0);
    p->cat->play("once", 0, 100, 1);
    EXPECT_EQ(p->startFrame(hop), 0);  // join in -4 held to 0
    p->cat->play("sitBreathe", 0, 100, 1);
    EXPECT_EQ(p->startFrame(hop), 19);  // joinIn 30 held to the last frame
    EXPECT_EQ(p->startFrame(cs.at("walk")), 0);
    setCurrentWorld(World{});
    p->cat->play("hop", 0, 100, 1);
    EXPECT_EQ(p->startFrame(hop), 19);  // built-in world: no self-join, joinIn held
    p->cat->stop();
    EXPECT_FALSE(p->handOverFrame(hop));
}

TEST_F(Walks, clipsOfNoFramesOrNoRateNeverCrash) {
    BirdShape b = walker();
    b.clips[1].fps = 0;     // walk
    b.clips[4].frames = 0;  // sitDown
    const auto p = std::make_shared<Choreographer>(makeBird(b), 0.3, 1);
    p->panelWidth = 400;
    for (const auto& plan : p->planWalk(0, 100, 1)) {
        EXPECT_TRUE(std::isfinite(plan.seconds)) << plan.kind;
        EXPECT_TRUE(std::isfinite(plan.endX)) << plan.kind;
    }
    const auto& cs = p->cat->sheet().clips;
    EXPECT_EQ(p->entryFrame(cs.at("sitDown"), cs.at("turn")), 0);
    EXPECT_EQ(p->outFrame(cs.at("sitDown"), std::nullopt), -1);
    EXPECT_TRUE(p->lieOverhang(100, 1).left == 0);
    EXPECT_DOUBLE_EQ(p->xAtFrame(0, cs.at("sitDown"), 5), 5);
    p->panelWidth = -10;
    EXPECT_NO_THROW(p->idleReach(100, 1));
    EXPECT_NO_THROW(p->sitClipOverhangs(1, 100));
}

TEST_F(Walks, readinessAndDueTests) {
    const auto p = std::make_shared<Choreographer>(makeBird(walker()), 0.3, 1);
    EXPECT_FALSE(p->canStartAction());  // not entered
    p->entered = true;
    p->pose = "sit";
    EXPECT_TRUE(p->canStartAction());
    p->actingUntil = fake.mediaTime() + 1;
    EXPECT_FALSE(p->canStartAction());
    p->actingUntil = 0;
    p->pendingIsAction = true;
    EXPECT_FALSE(p->canStartAction());
    p->pendingIsAction = false;
    p->pose = "lie";
    EXPECT_FALSE(p->canStartAction());
    p->want = Choreographer::Want::sleep;
    EXPECT_TRUE(p->canStartAction());
    p->pose = "stand";
    EXPECT_FALSE(p->canStartAction());
    p->away = true;
    EXPECT_TRUE(p->canStartAction());

    p->awayUntil = fake.mediaTime() + 15;
    EXPECT_TRUE(p->roomMoveDue().due);
    p->awayUntil = fake.mediaTime() + 16;
    EXPECT_FALSE(p->roomMoveDue().due);
    p->away = false;
    p->want = Choreographer::Want::sit;
    p->exitAsked = true;
    EXPECT_TRUE(p->roomMoveDue().due);
    p->peek = true;
    EXPECT_FALSE(p->roomMoveDue().due);
    p->peek = false;
    p->exitAsked = false;
    p->roomMode = true;
    p->exitDueAt = fake.mediaTime();
    EXPECT_TRUE(p->roomMoveDue().due);
    EXPECT_EQ(p->roomMoveDue().now, fake.mediaTime());
}

}  // namespace
}  // namespace zephrane::choreo::testing
