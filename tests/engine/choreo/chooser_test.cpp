// The action chooser on a real cat and engine over virtual time: when it does nothing, the
// spacing after the other bird, the order of what it offers, what a queued action records,
// the rest steps and the follow-up timers that bring it back.
#include "tests/engine/choreo/support/choreo_test.hpp"

#include <algorithm>

namespace zephrane::choreo::testing {
namespace {

ClipSpec sitAction(std::string name, int frames = 20) {
    return {.name = std::move(name), .frames = frames, .startsIn = "sit", .endsIn = "sit"};
}

class Chooser : public ChoreoTest {
protected:
    // A seated bird at x 110 of a 380 pt perch, breathing in "sitBreathe" (when it has it).
    std::shared_ptr<Choreographer> bird(std::vector<ClipSpec> extra = {}, const std::string& name = "duvedo",
                                        double x = 110, bool breathes = true) {
        auto clips = walkingClips();
        if (!breathes) std::erase_if(clips, [](const ClipSpec& c) { return c.name == "sitBreathe"; });
        for (auto& c : extra) clips.push_back(std::move(c));
        auto p = stage.add(makeBird({.name = name, .clips = clips}), 0.29, 1);
        stage.layout(0, 380);
        p->entered = true;
        p->pose = "sit";
        p->random = std::make_shared<SeededRandom>(7);
        show(*p, breathes ? "sitBreathe" : clips.back().name, x, 1);
        return p;
    }
    // The chooser's start time: when a clip queued now would begin.
    double startTime(const Choreographer& p) {
        const auto c = p.cat->currentClipInfo();
        const long long lead = std::max<long long>(*p.handOverFrame(std::nullopt) - *p.cat->currentOrStartV() - 1, 0);
        return fake.mediaTime() + static_cast<double>(lead) / c->fps;
    }
    std::vector<Event> of(const std::string& t) const {
        std::vector<Event> out;
        for (const auto& e : stage.events) {
            if (e.value("t", "") == t) out.push_back(e);
        }
        return out;
    }
    static std::vector<std::string> triedNames(const Event& refused) {
        std::vector<std::string> out;
        for (const auto& line : refused["tried"]) {
            const auto text = line.get<std::string>();
            out.push_back(text.substr(0, text.find(':')));
        }
        return out;
    }
    // Whether the one bird has something to go on: a queued clip or a timer still to fire.
    bool goesOn(const Choreographer& p) const { return p.cat->hasPending() || fake.timersPending() > 0; }
};

TEST_F(Chooser, doesNothingUnlessTheBirdSitsInItsOwnClipWithNothingWaiting) {
    struct Case {
        const char* what;
        std::function<void(Choreographer&)> set;
    };
    const std::vector<Case> cases{
        {"a clip that ends standing", [&](Choreographer& p) { p.cat->play("sitUp", 0, 110, 1); }},
        {"a clip that ends lying", [&](Choreographer& p) { p.cat->play("sleepIn", 0, 110, 1); }},
        {"away", [](Choreographer& p) { p.away = true; }},
        {"held for a pair clip", [](Choreographer& p) { p.pairHold = true; }},
        {"a plan under way", [](Choreographer& p) { p.plan = {"sitDown"}; }},
        {"a clip queued", [](Choreographer& p) { p.cat->queue("sitBreathe", 30, 0, 0); }},
        {"no clip at all", [](Choreographer& p) { p.cat->stop(); }},
    };
    for (const auto& c : cases) {
        const auto p = bird({{.name = "sleepIn", .frames = 10, .startsIn = "stand", .endsIn = "lie"}, sitAction("groomFace")});
        stage.events.clear();
        p->actionDue = 0.0001;
        c.set(*p);
        const bool pending = p->cat->hasPending();
        p->chooseAction();
        EXPECT_TRUE(stage.events.empty()) << c.what;
        EXPECT_EQ(p->cat->hasPending(), pending) << c.what;
        EXPECT_FALSE(p->holdTimer) << c.what;
        EXPECT_EQ(p->actionDue, 0.0001) << c.what;
        stage.planners.clear();
    }
}

TEST_F(Chooser, waitsOneAndAHalfSecondsAfterTheOtherBirdStarted) {
    const auto p = bird({sitAction("groomFace")});
    const double T = startTime(*p);
    p->otherActing = [T] { return Choreographer::OtherActing{{}, T - 0.4}; };
    p->actionDue = 0.0001;
    p->chooseAction();
    const auto refused = of("refused");
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0], (Event{{"t", "refused"}, {"cat", "duvedo"}, {"why", "other cat started 0.4 s before"}}));
    EXPECT_DOUBLE_EQ(p->actionDue, T - 0.4 + 1.5);
    // It rests meanwhile: its loop goes on and the loop timer is armed.
    EXPECT_TRUE(of("queued").empty());
    EXPECT_TRUE(p->holdTimer);
}

TEST_F(Chooser, yieldsOrRestsWhenTheActionIsNotItsToPlay) {
    struct Case {
        const char* what;
        std::function<void(Choreographer&)> set;
    };
    const std::vector<Case> cases{
        {"the other bird walks past the start", [](Choreographer& p) { p.otherWalkingUntil = [] { return 1e9; }; }},
        {"the other bird wants to move", [](Choreographer& p) { p.otherWantsMove = [] { return true; }; }},
        {"it wants sleep", [](Choreographer& p) { p.want = Choreographer::Want::sleep; }},
        {"not due yet", [](Choreographer& p) { p.actionDue = 1e9; }},
    };
    for (const auto& c : cases) {
        const auto p = bird({sitAction("groomFace")});
        stage.events.clear();
        p->actionDue = 0.0001;
        c.set(*p);
        const double due = p->actionDue;
        p->chooseAction();
        EXPECT_TRUE(of("queued").empty()) << c.what;
        EXPECT_TRUE(of("refused").empty()) << c.what;
        EXPECT_EQ(p->actionDue, due) << c.what;
        EXPECT_TRUE(p->holdTimer) << c.what;  // the loop timer
        EXPECT_FALSE(p->pendingIsAction) << c.what;
        stage.planners.clear();
    }
}

// Placed far outside the perch nothing fits, so "tried" lists every candidate in order.
TEST_F(Chooser, offersWhatWasAskedThenTheMoodsChoiceInOrder) {
    const std::vector<ClipSpec> acts{sitAction("lookAtYouSit"), sitAction("happyPaw"), sitAction("groomFace"),
                                     sitAction("groomChest"),   sitAction("pawDown"),  sitAction("yawn"),
                                     sitAction("scratch")};
    // The click ladder from its second step, names already played in the series left out.
    {
        const auto p = bird(acts, "duvedo", -200);
        p->clickWanted = 2;
        p->clickSeries = {"scratch"};
        p->lookDueAt = 1e9;
        p->actionDue = 0.0001;
        p->chooseAction();
        const auto refused = of("refused");
        ASSERT_EQ(refused.size(), 1u);
        EXPECT_EQ(refused[0]["why"], "no action fits now");
        const auto tried = triedNames(refused[0]);
        ASSERT_GE(tried.size(), 6u);
        EXPECT_EQ(std::vector<std::string>(tried.begin(), tried.begin() + 3),
                  (std::vector<std::string>{"happyPaw", "groomFace", "lookAtYouSit"}));
        // Then the other sit actions and the stand actions of the bird, without the ladder's or "scratch".
        const std::vector<std::string> askedRest(tried.begin() + 3, tried.begin() + 7);
        EXPECT_EQ(askedRest, (std::vector<std::string>{"groomChest", "pawDown", "yawn", "standLook"}));
        EXPECT_EQ(p->clickWanted, 0);
        EXPECT_TRUE(p->clickAsked);
        EXPECT_TRUE(refused[0]["tried"][0].get<std::string>().starts_with("happyPaw: feet past the edge: happyPaw frame 0"))
            << refused[0]["tried"][0];
        stage.planners.clear();
        stage.events.clear();
    }
    // The mood's own choice: preferred names first; rare, special and mood-bound ones by their rules.
    struct Case {
        const char* mood;
        std::optional<double> pawDownAgo;
        std::vector<std::string> first;  // the preferred names offered, as a set
        std::vector<std::string> never;
        std::set<std::string> otherPlays = {};
    };
    const std::vector<Case> cases{
        {"ready", 300, {"groomFace", "groomChest"}, {"pawDown", "happyPaw", "lookAtYouSit"}},
        {"ready", 600, {"groomFace", "groomChest"}, {"happyPaw"}},
        {"low", 300, {"pawDown", "groomChest"}, {"yawn", "happyPaw"}},
        {"normal", std::nullopt, {"groomChest", "groomFace"}, {"happyPaw"}},
        {"normal", std::nullopt, {"groomChest"}, {"groomFace"}, {"groomFace"}},  // the other bird plays it now
    };
    for (const auto& c : cases) {
        const auto p = bird(acts, "duvedo", -200);
        p->mood = c.mood;
        p->otherActing = [&c] { return Choreographer::OtherActing{c.otherPlays, 0}; };
        p->lookDueAt = 1e9;
        if (c.pawDownAgo) p->lastRareAt["pawDown"] = startTime(*p) - *c.pawDownAgo;
        p->actionDue = 0.0001;
        p->chooseAction();
        const auto refused = of("refused");
        ASSERT_EQ(refused.size(), 1u) << c.mood;
        const auto tried = triedNames(refused[0]);
        ASSERT_GE(tried.size(), c.first.size()) << c.mood;
        std::vector<std::string> head(tried.begin(), tried.begin() + static_cast<long>(c.first.size()));
        std::sort(head.begin(), head.end());
        std::vector<std::string> want = c.first;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(head, want) << c.mood;
        for (const auto& n : c.never) EXPECT_EQ(std::count(tried.begin(), tried.end(), n), 0) << c.mood << " " << n;
        if (c.pawDownAgo == 600) {
            EXPECT_EQ(std::count(tried.begin(), tried.end(), "pawDown"), 1);
        }
        if (std::string(c.mood) != "low") {
            EXPECT_EQ(std::count(tried.begin(), tried.end(), "yawn"), 1) << c.mood;
        }
        stage.planners.clear();
        stage.events.clear();
    }
}

TEST_F(Chooser, refusalsByMoodAndTheRetryThatFollows) {
    // A quiet mood whose one preferred action does not fit: one tried line, a pause of the mood.
    {
        const auto p = bird({sitAction("holdOn"), sitAction("groomFace")}, "duvedo", -200);
        p->mood = "critical";
        p->actionDue = 0.0001;
        const double T = startTime(*p);
        p->chooseAction();
        const auto refused = of("refused");
        ASSERT_EQ(refused.size(), 1u);
        EXPECT_EQ(refused[0]["why"], "no action of the mood fits now");
        ASSERT_EQ(refused[0]["tried"].size(), 1u);
        EXPECT_TRUE(refused[0]["tried"][0].get<std::string>().starts_with("holdOn: ")) << refused[0];
        EXPECT_GE(p->actionDue, T + 5);
        EXPECT_LE(p->actionDue, T + 10);
        EXPECT_TRUE(p->holdTimer);
        stage.planners.clear();
        stage.events.clear();
    }
    // No candidate at all in the mood "ready": "tried" is an empty list; the retry timer comes
    // back, and over ten seconds the bird always has a clip queued or a timer of its own.
    const auto p = bird({}, "vido");
    p->actionDue = 0.0001;
    const double T = startTime(*p);
    p->chooseAction();
    const auto refused = of("refused");
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0], (Event{{"t", "refused"}, {"cat", "vido"}, {"why", "no action fits now"}, {"tried", Event::array()}}));
    EXPECT_GE(p->actionDue, T + 0.3);
    EXPECT_LE(p->actionDue, T + 1.0);
    ASSERT_TRUE(p->holdTimer);
    for (int i = 0; i < 500; ++i) {
        stage.tick();
        ASSERT_TRUE(goesOn(*p)) << "silent after " << i << " ticks";
    }
    EXPECT_GT(of("refused").size(), 3u);
}

TEST_F(Chooser, aQueuedActionIsRecordedAndPlaysOnTheEngine) {
    const auto p = bird({sitAction("groomFace", 25)}, "vido");  // its one action: "standLook" is left out for it
    p->lookDueAt = 1e9;
    p->actionDue = 0.0001;
    const double T = startTime(*p);
    p->chooseAction();
    const auto queued = of("queued");
    ASSERT_EQ(queued.size(), 1u);
    const Event& q = queued[0];
    EXPECT_EQ(q["clip"], "groomFace");
    EXPECT_EQ(q["after"], "sitBreathe");
    EXPECT_EQ(q["kind"], "action");
    EXPECT_EQ(q["action"], "groomFace");
    EXPECT_EQ(q["plan"], Event::array());
    EXPECT_EQ(q["refusedFirst"], Event::array());
    EXPECT_EQ(q["panel"], (Event{0, 380}));
    EXPECT_EQ(q["feet"], (Event{134, 150}));  // columns 24 … 39 of the picture placed at 110
    EXPECT_EQ(q["body"], (Event{126, 158}));
    EXPECT_TRUE(p->pendingIsAction);
    EXPECT_EQ(p->actingClip, "groomFace");
    EXPECT_DOUBLE_EQ(p->actionStartAt, T);
    EXPECT_DOUBLE_EQ(p->actingUntil, T + 25.0 / 50);
    EXPECT_GE(p->actionDue, p->actingUntil + 1);
    EXPECT_LE(p->actionDue, p->actingUntil + 3.5);
    EXPECT_TRUE(p->lastIdle.empty());  // one action only
    // It plays, then the bird breathes again until the next action is due.
    stage.events.clear();
    for (int i = 0; i < 80; ++i) stage.tick();
    ASSERT_FALSE(of("started").empty());
    EXPECT_EQ(of("started")[0]["clip"], "groomFace");
    EXPECT_FALSE(p->pendingIsAction);
    ASSERT_TRUE(std::any_of(stage.events.begin(), stage.events.end(),
                            [](const Event& e) { return e["t"] == "queued" && e["kind"] == "breathe"; }));
}

TEST_F(Chooser, standActionsPlanTheirWayBackAndRecentActionsAreRemembered) {
    std::vector<ClipSpec> acts;
    for (const char* n : {"a1", "a2", "a3", "a4", "a5", "a6", "a7"}) acts.push_back(sitAction(n));
    const auto p = bird(acts);
    p->lookDueAt = 1e9;
    // Seven sit actions and "standLook" standing: eight, so six names are kept.
    p->lastIdle = {"a1", "a2", "a3", "a4", "a5", "a6", "a7"};
    p->actionDue = 0.0001;
    p->chooseAction();
    const auto q = of("queued").at(0);
    EXPECT_EQ(q["action"], "standLook");  // the only one not played lately
    EXPECT_EQ(q["clip"], "sitUp");
    EXPECT_EQ(q["plan"], (Event{"standLook", "sitDown"}));
    EXPECT_EQ(p->plan, (std::vector<std::string>{"standLook", "sitDown"}));
    EXPECT_EQ(p->lastIdle, (std::vector<std::string>{"standLook", "a1", "a2", "a3", "a4", "a5"}));
    EXPECT_NEAR(p->actingUntil - p->actionStartAt, 3 * 10 / 50.0, 1e-9);
}

TEST_F(Chooser, restStepsWhileTheActionIsNotDue) {
    // Out of a clip that does not loop: a breath is queued and remembered.
    {
        const auto p = bird({sitAction("groomFace")});
        show(*p, "groomFace", 110, 1);
        p->actionDue = 1e9;
        p->chooseAction();
        const auto q = of("queued");
        ASSERT_EQ(q.size(), 1u);
        EXPECT_EQ(q[0], (Event{{"t", "queued"}, {"cat", "duvedo"}, {"clip", "sitBreathe"}, {"after", "groomFace"},
                               {"kind", "breathe"}}));
        EXPECT_EQ(p->lastLoops, (std::vector<std::string>{"sitBreathe"}));
        stage.planners.clear();
        stage.events.clear();
    }
    // No loop at all, in the built-in world: the clip once more from a quiet frame.
    {
        const auto p = bird({sitAction("groomFace", 100)}, "duvedo", 110, false);
        p->actionDue = 1e9;
        p->chooseAction();
        const auto q = of("queued");
        ASSERT_EQ(q.size(), 1u);
        EXPECT_EQ(q[0]["clip"], "groomFace");
        EXPECT_EQ(q[0]["kind"], "breathe");
        EXPECT_EQ(q[0]["from"], 0);  // the quietest of its last pictures: all alike, so the first
        stage.planners.clear();
        stage.events.clear();
    }
    // Elsewhere the clip repeats only through its self-join; without one the retry timer waits.
    World w;
    w.name = "garden";
    w.selfJoins["duvedo"]["groomFace"] = {15, 4};
    setCurrentWorld(w);
    {
        const auto p = bird({sitAction("groomFace", 100)}, "duvedo", 110, false);
        p->actionDue = 1e9;
        p->chooseAction();
        const auto q = of("queued");
        ASSERT_EQ(q.size(), 1u);
        EXPECT_EQ(q[0]["from"], 4);
        EXPECT_TRUE(p->cat->hasPending());
        stage.planners.clear();
        stage.events.clear();
    }
    w.selfJoins.clear();
    setCurrentWorld(w);
    const auto p = bird({sitAction("groomFace", 100)}, "duvedo", 110, false);
    p->actionDue = 1e9;
    p->chooseAction();
    EXPECT_TRUE(of("queued").empty());
    ASSERT_TRUE(p->holdTimer);
    // The retry asks again after half a second, and again finds nothing but its timer.
    stage.events.clear();
    p->actionDue = 1e9;
    fake.advance(0.5);
    EXPECT_TRUE(p->holdTimer);
}

TEST_F(Chooser, theLoopTimerComesBackWhenTheActionIsDue) {
    const auto p = bird({sitAction("groomFace")});
    p->lookDueAt = 1e9;
    p->actionDue = fake.mediaTime() + 2;
    p->chooseAction();
    ASSERT_TRUE(p->holdTimer);
    EXPECT_TRUE(of("queued").empty());
    // No ticks: the timer alone brings the chooser back, at the due time, and it queues the action.
    fake.advance(1.9);
    EXPECT_TRUE(of("queued").empty());
    fake.advance(0.2);
    ASSERT_EQ(of("queued").size(), 1u);
    EXPECT_EQ(of("queued")[0]["action"], "groomFace");
}

TEST_F(Chooser, peekLooksAndTheSittingDoze) {
    {
        // A quarter of its body inside the perch's left end.
        const auto p = bird({sitAction("lookAtYouSit", 30), sitAction("groomFace")}, "duvedo", -40);
        p->peek = true;
        p->chooseAction();
        const double T = startTime(*p);
        EXPECT_GE(p->peekLookDue, T + 3);  // the first look is drawn, not played yet
        EXPECT_LE(p->peekLookDue, T + 8);
        stage.events.clear();
        p->peekLookDue = 1;
        p->holdTimer.reset();
        p->chooseAction();
        const auto q = of("queued");
        ASSERT_EQ(q.size(), 1u);
        EXPECT_EQ(q[0], (Event{{"t", "queued"}, {"cat", "duvedo"}, {"clip", "lookAtYouSit"}, {"after", "sitBreathe"},
                               {"kind", "peekLook"}}));
        EXPECT_DOUBLE_EQ(p->actingUntil, T + 30.0 / 50);
        EXPECT_GE(p->peekLookDue, p->actingUntil + 15);
        EXPECT_LE(p->peekLookDue, p->actingUntil + 40);
        stage.planners.clear();
        stage.events.clear();
    }
    const auto p = bird({{.name = "sitSleepIn", .frames = 10, .startsIn = "sit", .endsIn = "doze"},
                         {.name = "sitSleep", .frames = 20, .loop = true, .startsIn = "doze", .endsIn = "doze"},
                         {.name = "sitWake", .frames = 10, .startsIn = "doze", .endsIn = "sit"}});
    p->sittingSleep = true;
    p->want = Choreographer::Want::sleep;
    p->chooseAction();
    const auto q = of("queued");
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0], (Event{{"t", "queued"}, {"cat", "duvedo"}, {"clip", "sitSleepIn"}, {"kind", "doze"}}));
    EXPECT_EQ(p->plan, (std::vector<std::string>{"sitSleep"}));
}

TEST_F(Chooser, aLoopThatNeverComesRoundToAHandOverIsTriedAgain) {
    const auto p = bird({{.name = "sitStill", .frames = 0, .loop = true, .startsIn = "sit", .endsIn = "sit"}}, "duvedo",
                        110, false);
    ASSERT_EQ(p->cat->currentClipInfo()->name, "sitStill");
    p->chooseAction();
    EXPECT_TRUE(stage.events.empty());
    EXPECT_TRUE(p->holdTimer);
}

// Two seated birds with heads, this one's at columns 30 … 37 and the other's at 60 … 63, each
// under a crown as wide as its body.
TEST_F(Chooser, anActionTriesInFrontOrBehindWhenFacesMeet) {
    BirdShape you{.name = "vido", .clips = walkingClips(), .body = {.headL = 60, .headR = 63, .crownL = 16, .crownR = 63}};
    const auto o = stage.add(makeBird(you), 0.55, 1);
    BirdShape me{.name = "duvedo", .clips = walkingClips(), .body = {.headL = 30, .headR = 37, .crownL = 16, .crownR = 47}};
    me.clips.push_back(sitAction("groomFace"));
    me.clips.push_back(sitAction("holdOn"));
    const auto p = stage.add(makeBird(me), 0.29, 1);
    stage.layout(0, 380);
    show(*o, "sitDown", 210, 1, 9);  // its body and crown at 226 … 274, its face at 270 … 274
    p->entered = true;
    p->pose = "sit";
    p->random = std::make_shared<SeededRandom>(5);
    p->lookDueAt = 1e9;

    // Behind, its face would go under the other's body; in front the action fits.
    show(*p, "sitBreathe", 200, 1);
    p->inFront = false;
    p->actionDue = 0.0001;
    p->chooseAction();
    const auto front = of("front");
    ASSERT_EQ(front.size(), 1u);
    EXPECT_EQ(front[0], (Event{{"t", "front"}, {"cat", "duvedo"}, {"front", true}, {"action", "groomFace"}}));
    EXPECT_EQ(stage.frontBird, std::optional<std::size_t>(1));
    EXPECT_TRUE(p->frontHeld);
    EXPECT_DOUBLE_EQ(p->frontUntil, p->actingUntil);
    // Once the action is over and another clip plays, the hold ends.
    stage.events.clear();
    p->cat->cancelQueued();
    p->pendingIsAction = false;
    fake.advance(5);
    p->holdTimer.reset();
    p->actionDue = 1e9;
    p->chooseAction();
    ASSERT_FALSE(of("front").empty());
    EXPECT_EQ(of("front").at(0), (Event{{"t", "front"}, {"cat", "duvedo"}, {"front", false}}));
    EXPECT_FALSE(p->frontHeld);
    EXPECT_FALSE(stage.frontBird);

    // In front in a quiet mood, its body would cover the other's face; behind it fits.
    stage.events.clear();
    p->cat->cancelQueued();
    show(*p, "sitBreathe", 246, 1);
    p->inFront = true;
    p->mood = "critical";
    p->actionDue = 0.0001;
    p->chooseAction();
    ASSERT_FALSE(of("front").empty());
    EXPECT_EQ(of("front").at(0),
              (Event{{"t", "front"}, {"cat", "duvedo"}, {"front", false}, {"behind", true}, {"action", "holdOn"}}));
    EXPECT_EQ(stage.frontBird, std::optional<std::size_t>(0));
    // In another mood the same cover is simply refused, with its reason.
    stage.events.clear();
    p->cat->cancelQueued();
    p->frontHeld = false;
    p->mood = "ready";
    p->actionDue = 0.0001;
    p->chooseAction();
    const auto refused = of("refused").at(0);
    EXPECT_TRUE(refused["tried"][0].get<std::string>().starts_with("groomFace: would cover the other cat's face: "))
        << refused;
}

// Outside the built-in world only clips that join the one playing, and lead back to rest, are tried.
TEST_F(Chooser, elsewhereJunctionsDecideAndTheWayHomeIsQueued) {
    World w;
    w.name = "garden";
    w.breaths["duvedo"] = {"sitBreathe"};
    setCurrentWorld(w);
    BirdShape b{.name = "duvedo", .clips = walkingClips()};
    b.clips.push_back(sitAction("groomFace"));
    b.clips.push_back(sitAction("sitTurnHead"));
    b.edit = [](std::map<std::string, ClipInfo>& cs) {
        cs["sitBreathe"].joins["sitTurnHead"] = {19, 0};
        cs["sitTurnHead"].joins["sitBreathe"] = {19, 0};
        cs["groomFace"].joins["sitTurnHead"] = {19, 0};
    };
    const auto p = stage.add(makeBird(b), 0.29, 1);
    stage.layout(0, 380);
    p->entered = true;
    p->pose = "sit";
    p->random = std::make_shared<SeededRandom>(5);
    p->lookDueAt = 1e9;
    show(*p, "sitBreathe", 110, 1);
    p->gagWanted = "groomFace";
    p->actionDue = 0.0001;
    p->chooseAction();
    // "groomFace" does not join the breath; "sitTurnHead" does and is played.
    const auto q = of("queued").at(0);
    EXPECT_EQ(q["action"], "sitTurnHead");
    // The asked gag, then the same clip and the stand action of the mood's own choice.
    EXPECT_EQ(q["refusedFirst"], (Event{"groomFace: no allowed junction from sitBreathe",
                                        "groomFace: no allowed junction from sitBreathe",
                                        "sitUp: no allowed junction from sitBreathe"}));

    // Out of a clip away from the home loops, resting goes back by the way home.
    stage.events.clear();
    show(*p, "groomFace", 110, 1);
    p->pendingIsAction = false;
    p->actionDue = 1e9;
    p->chooseAction();
    EXPECT_EQ(of("queued").at(0),
              (Event{{"t", "queued"}, {"cat", "duvedo"}, {"clip", "sitTurnHead"}, {"after", "groomFace"}, {"kind", "route"}}));
}

// The other-loop timer whose switch the engine refuses leaves a retry behind, never silence.
TEST_F(Chooser, aRefusedOtherLoopLeavesARetry) {
    const auto p = bird({}, "vido");
    const auto& cs = p->cat->sheet().clips;
    ClipInfo ghost = cs.at("sitBreathe");
    ghost.name = "notInTheSheet";
    p->otherSitLoopBody({cs.at("sitBreathe"), ghost}, cs.at("sitBreathe"));
    EXPECT_FALSE(p->cat->hasPending());
    EXPECT_TRUE(goesOn(*p));
    EXPECT_GE(p->actionDue, fake.mediaTime() + 6);
}

}  // namespace
}  // namespace zephrane::choreo::testing
