// Settings (environment ranges, the older-rules switch, world replacement), the planner's
// construction defaults, its predicates and sort rule, and the follow-up timer bodies.
#include "tests/engine/choreo/support/choreo_test.hpp"

#include "engine/platform/real_platform.hpp"

#include <algorithm>
#include <chrono>
#include <thread>

namespace zephrane::choreo::testing {
namespace {

using Settings_ = ChoreoTest;

TEST_F(Settings_, environmentRangesAndTheOlderRules) {
    struct Case {
        std::optional<std::string> value;
        SecondsRange want;
    };
    // Both the default and the expected result for values that are refused, so a bad variable
    // leaves the gap as it was.
    const SecondsRange builtIn{60, 180};
    // Empty and unreadable pieces are dropped, and exactly two finite numbers in rising or equal
    // order must remain. So "30,soon,45" gives 30 to 45, while " 30,45" fails because the space
    // spoils its first piece and leaves one number. Negative numbers and exponents are read as
    // they stand.
    const std::vector<Case> cases{
        {std::nullopt, builtIn}, {"", builtIn},         {"90", builtIn},          {"180,60", builtIn},
        {"1,2,3", builtIn},      {"30,45", {30, 45}},   {",,30,,45,", {30, 45}},  {"30,soon,45", {30, 45}},
        {"30,inf", builtIn},     {" 30,45", builtIn},   {"10,10", {10, 10}},      {"-5,1e1", {-5, 10}},
    };
    for (const auto& c : cases) {
        std::map<std::string, std::string> env;
        // Left out of the map for the first case, so that an unset variable is tried as well as an
        // empty one.
        if (c.value) env["ZEPHID_WALK_GAP"] = *c.value;
        useEnvironment(env);
        EXPECT_EQ(environmentSettings().walkGap, c.want) << c.value.value_or("(unset)");
        // The range has a value just when the variable was usable. Comparing with the default
        // cannot tell a fallback from a variable that spells out the same numbers, so that text is
        // allowed for separately.
        EXPECT_EQ(Choreographer::environmentRange("ZEPHID_WALK_GAP").has_value(), c.want != builtIn || c.value == "60,180");
    }
    useEnvironment({{"ZEPHID_EXIT_GAP", "10,10"}, {"ZEPHID_AWAY", "5,6"}});
    EXPECT_EQ(environmentSettings().exitGap, (SecondsRange{10, 10}));
    EXPECT_EQ(environmentSettings().awayTime, (SecondsRange{5, 6}));
    // Each range is read from its own variable: the two set above leave this one at its default.
    EXPECT_EQ(environmentSettings().walkGap, (SecondsRange{60, 180}));
    // The switch takes the exact text "1"; a leading zero or a trailing space leaves it off.
    for (const auto& [value, on] : std::vector<std::pair<std::string, bool>>{
             {"1", true}, {"yes", false}, {"01", false}, {"1 ", false}, {"", false}}) {
        useEnvironment({{"ZEPHID_D1_OLD", value}});
        EXPECT_EQ(environmentSettings().d1Old, on) << "'" << value << "'";
    }
}

TEST_F(Settings_, worldReplacement) {
    WorldSettings w;
    // One usable range and one whose ends are the wrong way round. The second is ignored, so "low"
    // keeps its built-in 1 to 3.5 below.
    w.moodFillerS = {{"ready", {4, 10}}, {"low", {9, 3}}};
    w.peekShare = 0.4;
    w.stops["kea"]["hop"] = 3;
    applyWorldSettings("zephid", w);  // the built-in world changes nothing
    EXPECT_EQ(settings().clickLadder.at("vido").size(), 4u);
    EXPECT_EQ(settings().moodFillerS.at("ready"), (SecondsRange{1, 3.5}));

    // Here the tables are replaced whole, but the mood ranges are merged mood by mood: "ready"
    // takes its new range, while "free", not mentioned in the new settings, keeps 4 to 9.
    applyWorldSettings("paar", w);
    EXPECT_TRUE(settings().clickLadder.empty());  // missing keys leave the tables empty
    EXPECT_TRUE(settings().special.empty());
    EXPECT_EQ(settings().stops.at("kea").at("hop"), 3);
    EXPECT_EQ(settings().moodFillerS.at("ready"), (SecondsRange{4, 10}));
    EXPECT_EQ(settings().moodFillerS.at("low"), (SecondsRange{1, 3.5}));
    EXPECT_EQ(settings().moodFillerS.at("free"), (SecondsRange{4, 9}));
    EXPECT_EQ(settings().lookPrefixes, (Names{"vaatab", "look"}));  // an empty list keeps them
    // A share of 0 or 0.4 is not taken and the built-in 0.33 stays; 0.25 is taken as given.
    for (const auto& [share, want] : std::vector<std::pair<double, double>>{{0.4, 0.33}, {0, 0.33}, {0.25, 0.25}}) {
        // Starts each round from the built-in share, so that a value taken in one round cannot
        // pass for the default in the next.
        resetSettings();
        w.peekShare = share;
        applyWorldSettings("paar", w);
        EXPECT_EQ(settings().peekShare, want) << share;
    }
    // Unlike an empty list, a filled one replaces the prefixes completely; "vaatab" and "look" no
    // longer count.
    w.lookPrefixes = {"peer"};
    applyWorldSettings("paar", w);
    EXPECT_EQ(settings().lookPrefixes, (Names{"peer"}));
    resetSettings();
    EXPECT_EQ(settings().peekShare, 0.33);
    EXPECT_EQ(currentWorld().name, "zephid");
}

TEST_F(Settings_, aPlannerAloneAndItsWants) {
    // Never added to a stage, so nothing connects it to another bird. The default callbacks then
    // answer as if there were none: settled, not wanting to move, walking until 0. The planner can
    // call them without checking first.
    const auto p = std::make_shared<Choreographer>(makeBird({.name = "duvedo", .clips = walkingClips()}), 0.29, 1);
    EXPECT_EQ(p->name, "duvedo");
    EXPECT_FALSE(p->layoutHomeX);
    EXPECT_EQ(p->panelLeft, 0);
    EXPECT_EQ(p->panelWidth, 380);
    EXPECT_EQ(p->pose, "none");
    EXPECT_EQ(p->lastHoverAt, -1000);
    EXPECT_TRUE(p->obstacles().empty());
    EXPECT_FALSE(p->otherCat());
    EXPECT_FALSE(p->otherNow());
    EXPECT_TRUE(p->otherSettled());
    EXPECT_FALSE(p->otherWantsMove());
    EXPECT_EQ(p->otherActing().clips.size(), 0u);
    EXPECT_EQ(p->otherWalkingUntil(), 0);
    p->emit({{"t", "x"}});  // goes nowhere
    EXPECT_EQ(Choreographer::wantFrom("sit-idle"), Choreographer::Want::sit);
    EXPECT_EQ(Choreographer::wantFrom("sleep"), Choreographer::Want::sleep);
    // Only the exact raw values are read back; "sit" is the name of the enumerator, not its text
    // "sit-idle".
    EXPECT_FALSE(Choreographer::wantFrom("sit"));
    EXPECT_EQ(Choreographer::rawValue(Choreographer::Want::sit), "sit-idle");
}

// A bare clip for the filters below, which go by name and frame rate. At the default 50 frames per
// second it does not run into the frame rate rule.
ClipInfo clipNamed(std::string name, double fps = 50) {
    ClipInfo c;
    c.name = std::move(name);
    c.fps = fps;
    c.frames = 10;
    return c;
}

TEST_F(Settings_, actionFilters) {
    const auto p = std::make_shared<Choreographer>(makeBird({.name = "duvedo"}), 0.29, 1);
    const auto one = [](const char* n) { return Clips{clipNamed(n)}; };
    const std::vector<std::string> prefs{"pawDown", "happyPaw"};
    // One call of actionAllowed. No preferred list differs from an empty one, and no lastRare
    // means that the action has not been played yet.
    struct Case {
        const char* what;
        const char* mood;
        Clips candidate;
        std::optional<std::vector<std::string>> preferred;
        std::optional<double> lastRare;
        bool allowed;
    };
    // The times are written against a moment of 1000. The gap for pawDown is 600 s, so 599 s ago
    // is too soon and 600 s is enough. Being preferred lifts both the mood rule and the gap for
    // pawDown, but it does not lift the gap for holdOn.
    const std::vector<Case> cases{
        {"rare, never played, rare mood", "ready", one("pawDown"), std::nullopt, std::nullopt, true},
        {"rare, gap not passed", "ready", one("pawDown"), std::nullopt, 1000 - 599, false},
        {"rare, gap passed exactly", "ready", one("pawDown"), std::nullopt, 1000 - 600, true},
        {"rare in a low mood, not preferred", "low", one("pawDown"), std::nullopt, std::nullopt, false},
        {"rare in a low mood, preferred", "low", one("pawDown"), prefs, 1000 - 1, true},
        {"special without a preferred list", "ready", one("happyPaw"), std::nullopt, std::nullopt, false},
        {"special, preferred", "low", one("happyPaw"), prefs, std::nullopt, true},
        {"special with a gap not passed", "ready", one("holdOn"), std::vector<std::string>{"holdOn"}, 1000 - 30, false},
        {"only in some moods, in", "normal", one("yawn"), std::nullopt, std::nullopt, true},
        {"only in some moods, out", "stale", one("yawn"), std::nullopt, std::nullopt, false},
        {"anything else", "empty", one("groomFace"), std::nullopt, std::nullopt, true},
        {"a stand action by its middle clip", "ready",
         Clips{clipNamed("sitUp"), clipNamed("happyPaw"), clipNamed("sitDown")}, std::nullopt, std::nullopt, false},
    };
    for (const auto& c : cases) {
        p->mood = c.mood;
        // The planner is shared by all cases, so a play time left from one would change the next.
        p->lastRareAt.clear();
        // Stored under the action's own name, which for a route of three clips is the middle one.
        if (c.lastRare) p->lastRareAt[Choreographer::actionName(c.candidate)] = *c.lastRare;
        // The last two arguments add up to the moment judged: 990 and 10 s more make 1000.
        EXPECT_EQ(p->actionAllowed(c.candidate, c.preferred, 990, 10), c.allowed) << c.what;
    }

    EXPECT_TRUE(Choreographer::namedIn(one("a"), std::nullopt));
    EXPECT_FALSE(Choreographer::namedIn(one("a"), std::vector<std::string>{"b"}));
    EXPECT_TRUE(p->candidateFrameRatesAllowed({}));
    EXPECT_TRUE(p->frameRateAllowed({clipNamed("anything", 60), clipNamed("sitDown", 24)}));
    // One clip at a low rate that is not exempt refuses the whole list, even beside an exempt
    // sitDown.
    EXPECT_FALSE(p->frameRateAllowed({clipNamed("sitDown", 24), clipNamed("groom", 24)}));
    WorldSettings none;
    applyWorldSettings("paar", none);
    // The exemption for sitDown came from the built-in settings and went with them, so the same
    // clip at 24 is now refused.
    EXPECT_FALSE(p->frameRateAllowed({clipNamed("sitDown", 24)}));

    // Look names fold case and accents; the prefix must start the name.
    resetSettings();
    // The accented letter is tried both as one character and as a letter with a combining mark;
    // both fold to the same prefix. "vatab" is one letter short, and "peekLook" has the word at
    // its end.
    for (const auto& [n, look] : std::vector<std::pair<std::string, bool>>{
             {"lookAtYouSit", true}, {"LOOKup", true}, {"V\u00c4ATAB", true}, {"va\u0308atab", true},
             {"peekLook", false}, {"vatab", false}}) {
        EXPECT_EQ(p->isLookName(n), look) << n;
    }
}

TEST_F(Settings_, recentPlaysSortLast) {
    const auto p = std::make_shared<Choreographer>(makeBird({.name = "duvedo"}), 0.29, 1);
    // The latest play stands first in this list.
    p->lastIdle = {"newest", "older", "oldest"};
    // Given in an order unlike the expected one, so the result has to come from the comparison.
    // The stable sort keeps candidates that compare equal in the order they have here.
    std::vector<Clips> cands{{clipNamed("older")}, {clipNamed("never")}, {clipNamed("oldest")}, {clipNamed("newest")}};
    std::stable_sort(cands.begin(), cands.end(), [&](const Clips& a, const Clips& b) { return p->lastIdleOrder(a, b); });
    std::vector<std::string> order;
    for (const auto& c : cands) order.push_back(c[0].name);
    EXPECT_EQ(order, (std::vector<std::string>{"oldest", "older", "never", "newest"}));
}

TEST_F(Settings_, entryLegsAndJunctionFilters) {
    BirdShape b{.name = "vido", .clips = walkingClips()};
    // Adds one join to the finished clip. Its second number is the frame at which sitDown is
    // entered, as the last check of this test shows.
    b.edit = [](std::map<std::string, ClipInfo>& cs) { cs["sitBreathe"].joins["sitDown"] = {3, 4}; };
    const auto p = std::make_shared<Choreographer>(makeBird(b), 0.29, 1);
    const auto& cs = p->cat->sheet().clips;
    const auto legs = p->entryLegs(3, 2, cs.at("walk"), {cs.at("turn"), cs.at("sitDown")});
    ASSERT_EQ(legs.size(), 3u);
    EXPECT_EQ(legs[0].from, 3);
    EXPECT_EQ(legs[0].to, 60);
    EXPECT_EQ(legs[1].from, 0);  // after a loop
    EXPECT_EQ(legs[2].from, 1);  // after a clip that does not loop
    EXPECT_TRUE(p->canFollow(cs.at("sitBreathe"), "anything"));  // the built-in world joins all
    World w;
    w.name = "paar";
    setCurrentWorld(w);
    // Outside the built-in world a clip needs a join to the next one: sitBreathe has one to
    // sitDown and none to walk.
    EXPECT_FALSE(p->canFollow(cs.at("sitBreathe"), "walk"));
    EXPECT_TRUE(p->canFollow(cs.at("sitBreathe"), "sitDown"));
    EXPECT_TRUE(p->canFollowAndReturn(cs.at("sitBreathe"), "sitDown"));  // the home clip itself
    EXPECT_EQ(p->entryFrame(cs.at("sitDown"), cs.at("sitBreathe")), 4);
}

TEST_F(Settings_, followUpTimers) {
    BirdShape b{.name = "vido", .clips = walkingClips()};
    // A second sitting loop, so that there is another one to change to later.
    b.clips.push_back({.name = "sitLoop2", .frames = 20, .loop = true, .startsIn = "sit", .endsIn = "sit"});
    // Puts the home at 0.25 * 400 = 100, where the bird is then shown, so no walk home gets in the
    // way.
    auto p = stage.add(makeBird(b), 0.25, 1);
    stage.layout(0, 400);
    p->entered = true;
    p->pose = "sit";
    show(*p, "sitBreathe", 100, 1);
    const auto& cs = p->cat->sheet().clips;
    // One loop only: the chooser is asked (it rests, arming its timer) and the next action's
    // time is left alone.
    const double due = fake.mediaTime() + 1000;
    // Far enough ahead that any new action time would show as a change.
    p->actionDue = due;
    p->otherSitLoopBody({cs.at("sitBreathe")}, cs.at("sitBreathe"));
    EXPECT_EQ(p->actionDue, due);
    EXPECT_FALSE(p->cat->hasPending());
    EXPECT_TRUE(p->holdTimer);
    // Two loops: the other one is queued and the next action falls 6 … 14 s from now.
    p->scheduleOtherSitLoop(0.1, p->sitLoopClips(), cs.at("sitBreathe"));
    // The 0.1 s asked for is raised to 0.5 s: nothing is queued after 0.4 s, and the other loop is
    // after 0.6 s.
    fake.advance(0.4);
    EXPECT_FALSE(p->cat->hasPending());  // never sooner than 0.5 s
    fake.advance(0.2);
    EXPECT_TRUE(p->cat->hasPending());
    // The time was drawn when the timer fired, about 0.1 s before this check, so the lower bound
    // needs some slack. The upper bound needs none, because the clock has only moved on since.
    EXPECT_GE(p->actionDue, fake.mediaTime() + 6 - 0.2);
    EXPECT_LE(p->actionDue, fake.mediaTime() + 14);
    // Held for a pair clip: nothing.
    p->cat->cancelQueued();
    p->pairHold = true;
    // A marker value: had the body gone on, it would have been overwritten with a time 6 to 14 s
    // ahead.
    p->actionDue = 7;
    p->otherSitLoopBody(p->sitLoopClips(), cs.at("sitBreathe"));
    EXPECT_EQ(p->actionDue, 7);
    // A timer whose planner is gone does nothing when it fires.
    auto lone = std::make_shared<Choreographer>(makeBird(b), 0.3, 1);
    lone->scheduleRetry();
    // Moved out so that the timer outlives the planner; left inside, it would be destroyed along
    // with it and its callback would not be put to the test.
    auto timer = std::move(lone->holdTimer);
    lone.reset();
    fake.advance(1);
}

// The planners' one-shot timers run on the real main queue too, once it is drained.
TEST(MainQueueTimer, firesOnTheRealMainQueue) {
    auto& real = platform::realPlatform();
    bool fired = false;
    const auto timer = real.makeMainTimer(0.001, 0, [&] { fired = true; });
    // Nothing else runs the main queue here, so the test drains it by hand after each short sleep.
    // It stops as soon as the callback has run and gives up after 2000 rounds, at least 2 s.
    for (int i = 0; i < 2000 && !fired; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        platform::drainMainQueue();
    }
    EXPECT_TRUE(fired);
    bool cancelled = false;
    auto later = real.makeMainTimer(0.001, 0, [&] { cancelled = true; });
    // The queue has not been drained since the timer was made, so its callback cannot have run
    // yet, even if the 1 ms is already over.
    later->cancel();
    // Twenty times the delay, so a timer still alive would be due by the drain below and would set
    // the flag.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    platform::drainMainQueue();
    EXPECT_FALSE(cancelled);
}

}  // namespace
}  // namespace zephrane::choreo::testing
