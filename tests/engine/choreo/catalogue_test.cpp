// Clip lookups on synthetic sheets: pose words, preferred names and fallbacks, the sit-down
// clip's sources, look names, routes, joins and the way back home, in both kinds of world.
#include "tests/engine/choreo/support/choreo_test.hpp"

namespace zephrane::choreo::testing {
namespace {

// Keeps the order of the clips, so the comparisons below check sorting as well as membership.
std::vector<std::string> names(const Clips& cs) {
    std::vector<std::string> out;
    for (const auto& c : cs) out.push_back(c.name);
    return out;
}

// Ten frames that begin and end sitting. Tests pass loop as true where a looping clip must be told
// apart from a one-off.
ClipSpec sitSit(std::string name, bool loop = false) {
    return {.name = std::move(name), .frames = 10, .loop = loop, .startsIn = "sit", .endsIn = "sit"};
}

// The shape is taken by value, so changing a test's BirdShape afterwards does not reach a planner
// already built. Tests that add clips or edit the unmeasured list call this again.
std::shared_ptr<Choreographer> planner(BirdShape bird) {
    return std::make_shared<Choreographer>(makeBird(bird), 0.3, 1);
}

// Each call starts from a fresh World and replaces the current one, so nothing set by an earlier
// call carries over. Planners built before the call follow the new world too, which lets a test
// keep one planner and change the world around it.
void namedWorld(std::function<void(World&)> fill = {}) {
    World w;
    w.name = "paar";
    if (fill) fill(w);
    setCurrentWorld(w);
}

using Catalogue = ChoreoTest;

TEST_F(Catalogue, poseLookupsPreferredNamesAndFallbacks) {
    BirdShape b;
    b.clips = {sitSit("groom"), sitSit("groom-60"), sitSit("alpha"),
               {.name = "sitUp", .frames = 10, .startsIn = "sit", .endsIn = "lie"},  // wrong poses
               {.name = "zRise", .frames = 10, .startsIn = "sit", .endsIn = "stand"},
               {.name = "aRise", .frames = 10, .startsIn = "sit", .endsIn = "stand"},
               {.name = "noPoses", .frames = 10}};
    const auto p = planner(b);
    // Sorted by name, not in sheet order: alpha comes first although groom was declared before it.
    // The "-60" variant is left out of the list even though its poses match.
    EXPECT_EQ(names(p->clips("sit", "sit")), (std::vector<std::string>{"alpha", "groom"}));
    EXPECT_EQ(p->clip({"groom-60"}, "sit", "sit")->name, "groom-60");  // asked by name it is found
    // A preferred name counts only if its poses match: sitUp is asked for first but ends lying, so
    // the search moves on to zRise.
    EXPECT_EQ(p->clip({"sitUp", "zRise"}, "sit", "stand")->name, "zRise");
    EXPECT_EQ(p->sitUpClip()->name, "aRise");  // the sorted fallback
    EXPECT_FALSE(p->clip({"noPoses"}, "stand", "sit"));
    EXPECT_TRUE(p->clips("stand", "lie").empty());
}

TEST_F(Catalogue, sitDownClipSources) {
    BirdShape b;
    b.name = "vido";
    b.clips = {sitSit("aStep"), sitSit("bSit"), {.name = "restHere", .frames = 10, .startsIn = "lie", .endsIn = "sit"},
               {.name = "restWrong", .frames = 10, .startsIn = "sit", .endsIn = "lie"}};
    const auto p = planner(b);
    EXPECT_FALSE(p->sitDownClip());  // built-in world: only a stand-to-sit clip serves
    // The list is tried in order: "missing" is not on the sheet and restWrong ends lying, so the
    // third name is taken.
    namedWorld([](World& w) { w.restClips["vido"] = {"missing", "restWrong", "restHere"}; });
    EXPECT_EQ(p->sitDownClip()->name, "restHere");
    // This world has no rest clips, so a sit-to-sit clip serves. Being named as a sidestep rules
    // out aStep, which leaves bSit.
    namedWorld([](World& w) { w.sidestep["vido"] = {"aStep"}; });
    EXPECT_EQ(p->sitDownClip()->name, "bSit");
    b.clips.push_back({.name = "istub", .frames = 10, .startsIn = "stand", .endsIn = "sit"});
    EXPECT_EQ(planner(b)->sitDownClip()->name, "istub");
}

TEST_F(Catalogue, lookIdleAndLoopClips) {
    BirdShape b;
    b.name = "vido";
    b.clips = {sitSit("lookAtYouSit"), sitSit("LOOKup"), sitSit("V\u00e4atabSinna"), sitSit("Va\u0308atabKa"),
               sitSit("peekLook"), sitSit("groomFace"), sitSit("loaf"), sitSit("sitSleep", true),
               sitSit("breathe", true), sitSit("inhale"), sitSit("stepL")};
    const auto p = planner(b);
    // The match ignores case and accepts the umlaut both as one character and as a letter with a
    // combining mark. Order is by bytes: capitals precede lower case, and the plain "a" of the
    // combining form precedes the encoded single character. peekLook is missing because the look
    // word does not open its name.
    EXPECT_EQ(names(p->sitLookClips()),
              (std::vector<std::string>{"LOOKup", "Va\u0308atabKa", "V\u00e4atabSinna", "lookAtYouSit"}));
    // Built-in world: "loaf" is excluded for vido, "sitSleep" is a doze clip, loops are not idles.
    EXPECT_EQ(names(p->sitIdleClips()), (std::vector<std::string>{"groomFace", "inhale", "peekLook", "stepL"}));
    EXPECT_EQ(names(p->sitLoopClips()), (std::vector<std::string>{"breathe"}));
    namedWorld([](World& w) {
        w.breaths["vido"] = {"inhale"};
        w.sidestep["vido"] = {"stepL"};
    });
    // Names listed as breaths or sidesteps stop being idles. inhale moves to the loop clips
    // although it does not loop itself, while stepL appears in neither list.
    EXPECT_EQ(names(p->sitIdleClips()), (std::vector<std::string>{"groomFace", "peekLook"}));
    EXPECT_EQ(names(p->sitLoopClips()), (std::vector<std::string>{"breathe", "inhale"}));
    EXPECT_EQ(p->breathAndSidestepNames(), (NameSet{"inhale", "stepL"}));
}

TEST_F(Catalogue, curlDozeAndLieRoutes) {
    BirdShape b;
    b.clips = {{.name = "sitCurl", .frames = 10, .startsIn = "sit", .endsIn = "curl"},
               {.name = "curlSleep", .frames = 10, .loop = true, .startsIn = "curl", .endsIn = "curl"},
               {.name = "curlSit", .frames = 10, .startsIn = "curl", .endsIn = "sit"},
               {.name = "sitUp", .frames = 10, .startsIn = "sit", .endsIn = "stand"},
               {.name = "sleepIn", .frames = 10, .startsIn = "stand", .endsIn = "lie"},
               {.name = "lieLoop", .frames = 10, .loop = true, .startsIn = "lie", .endsIn = "lie"},
               {.name = "sitSleepIn", .frames = 10},
               {.name = "sitSleep", .frames = 10, .loop = true},
               {.name = "sitWake", .frames = 10}};
    // Lying down from sitting prefers the curl. curlSit is not part of the returned route, but the
    // route depends on it, as the unmeasured case below shows.
    EXPECT_EQ(names(*planner(b)->lieRoute("sit")), (std::vector<std::string>{"sitCurl", "curlSleep"}));
    EXPECT_TRUE(planner(b)->sitDozeRoute());
    EXPECT_EQ(names(*planner(b)->lieRoute("stand")), (std::vector<std::string>{"sleepIn", "lieLoop"}));
    EXPECT_FALSE(planner(b)->lieRoute("lie"));
    // One curl clip unmeasured: no curl route, lying from sitting goes through standing.
    b.unmeasured = {"curlSit"};
    EXPECT_FALSE(planner(b)->curlRoute());
    EXPECT_EQ(names(*planner(b)->lieRoute("sit")), (std::vector<std::string>{"sitUp", "sleepIn", "lieLoop"}));
    // This replaces the list, so curlSit counts as measured again and only the doze route loses a
    // clip.
    b.unmeasured = {"sitWake"};
    EXPECT_FALSE(planner(b)->sitDozeRoute());
    EXPECT_FALSE(planner(b)->curlRouteFit());  // no resting place known yet
}

TEST_F(Catalogue, standActionsAndTheirSteps) {
    BirdShape b;
    b.name = "duvedo";  // built-in stand actions "standLook", "stretch"
    b.clips = {{.name = "sitUp", .frames = 10, .startsIn = "sit", .endsIn = "stand"},
               {.name = "sitDown", .frames = 10, .startsIn = "stand", .endsIn = "sit"},
               {.name = "standLook", .frames = 10, .startsIn = "stand", .endsIn = "stand"},
               {.name = "stretch", .frames = 10, .loop = true, .startsIn = "stand", .endsIn = "stand"}};
    const auto p = planner(b);
    const auto routes = p->standActionRoutes();
    ASSERT_EQ(routes.size(), 1u);  // a looping clip is no stand action
    EXPECT_EQ(names(routes[0]), (std::vector<std::string>{"sitUp", "standLook", "sitDown"}));
    // A route of several clips is named after its action, not after the sitUp that leads into it;
    // a single clip gives its own name.
    EXPECT_EQ(Choreographer::routeName(routes[0]), "standLook");
    EXPECT_EQ(Choreographer::routeName({routes[0][0]}), "sitUp");
    EXPECT_EQ(Choreographer::routeName({}), "");
    const std::vector<Clips> both{routes[0], Clips{routes[0][0]}};
    // Filtering compares route names, not the clips inside: both routes contain sitUp, but only
    // the one-clip route is called that. With nullopt there is no filter and both stay.
    const auto named = Choreographer::routes(both, std::vector<std::string>{"sitUp"});
    ASSERT_EQ(named.size(), 1u);
    EXPECT_EQ(named[0].size(), 1u);
    EXPECT_EQ(Choreographer::routes(both, std::nullopt).size(), 2u);
    EXPECT_TRUE(p->isStandActionStep("sitUp", "standLook"));
    EXPECT_TRUE(p->isStandActionStep("standLook", "sitDown"));
    // Only neighbours in a route, in playing order, count as a step. This pair skips the action
    // between them and the next one runs backwards.
    EXPECT_FALSE(p->isStandActionStep("sitUp", "sitDown"));
    EXPECT_FALSE(p->isStandActionStep("standLook", "sitUp"));
    // The world's exclusions take a stand action away; vido's built-in list excludes both of its.
    b.name = "vido";
    b.clips.push_back({.name = "leanOverEdge", .frames = 10, .startsIn = "stand", .endsIn = "stand"});
    EXPECT_TRUE(planner(b)->standActionRoutes().empty());
}

TEST_F(Catalogue, joinsReachAndTheWayHome) {
    BirdShape b;
    b.name = "vido";
    b.clips = {{.name = "sitDown", .frames = 10, .startsIn = "stand", .endsIn = "sit"},
               sitSit("breathe", true), sitSit("a"), sitSit("b"), sitSit("c"), sitSit("island")};
    // The joins form a ring, breathe to a to b and back to breathe, with c beside it: b to c is
    // marked as failing, c to b works. island has no joins at all.
    b.edit = [](std::map<std::string, ClipInfo>& cs) {
        cs["breathe"].joins["a"] = {5, 0};
        cs["a"].joins["b"] = {9, 0};
        cs["b"].joins["breathe"] = {9, 0};
        cs["b"].joins["c"] = {9, 0};
        cs["b"].joinFail = {"c"};
        cs["c"].joins["b"] = {9, 0};
    };
    const auto p = planner(b);
    const ClipInfo& a = p->cat->sheet().clips.at("a");
    const ClipInfo& bb = p->cat->sheet().clips.at("b");
    // Built-in world: every join is possible, and the only home clip (sitDown) does not sit.
    EXPECT_TRUE(p->canJoin(a, "island"));
    EXPECT_EQ(p->reachableSitNames(), (NameSet{"a", "b", "breathe", "c", "island", "sitDown"}));
    EXPECT_FALSE(p->nextStepHome(a));
    namedWorld([](World& w) {
        w.breaths["vido"] = {"breathe"};
        w.selfJoins["vido"]["a"] = {9, 0};
    });
    // With no clip before it, even a clip that nothing joins to may start.
    EXPECT_TRUE(p->canJoin(std::nullopt, "island"));
    EXPECT_TRUE(p->canJoin(a, "b"));
    EXPECT_FALSE(p->canJoin(bb, "c"));     // listed as failing
    EXPECT_FALSE(p->canJoin(a, "c"));      // no join
    EXPECT_TRUE(p->canJoin(a, "a"));       // the world lets it follow itself
    EXPECT_FALSE(p->canJoin(bb, "b"));
    // c drops out because the only join into it is the failing one from b, and island because
    // nothing leads there. sitDown stays although no join names it.
    EXPECT_EQ(p->reachableSitNames(), (NameSet{"a", "b", "breathe", "sitDown"}));
    // Home is now the breath clip. The way from a is b, then breathe, and only the first step is
    // returned.
    EXPECT_EQ(p->nextStepHome(a)->name, "b");
    // Being unreachable does not stop a clip from finding its way home: c still has its own join
    // to b.
    EXPECT_EQ(p->nextStepHome(p->cat->sheet().clips.at("c"))->name, "b");
    EXPECT_FALSE(p->nextStepHome(p->cat->sheet().clips.at("breathe")));  // already home
    EXPECT_FALSE(p->nextStepHome(p->cat->sheet().clips.at("island")));   // no joins out
}

}  // namespace
}  // namespace zephrane::choreo::testing
