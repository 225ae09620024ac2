// The planner report: what a bird not yet laid out shows, the keys of each world, unique reach keys.
#include "tests/engine/choreo/support/choreo_test.hpp"

namespace zephrane::choreo::testing {
namespace {

using Report = ChoreoTest;

// These stand or fall as a group: the first test finds none of them in the report while no other
// world is set, and the second finds them all once "garden" is current.
const std::vector<std::string> kWorldKeys{"stepsDone", "stepRefusals", "sidestep", "breaths", "restRef", "mood", "safe"};

TEST_F(Report, aBirdNotLaidOutYet) {
    // Made directly and not through stage.add, with no layout run, so it has no home: homeX falls
    // back to -1.0 and the spot to an empty array.
    const auto p = std::make_shared<Choreographer>(makeBird({.name = "vido", .clips = walkingClips()}), 0.29, 1);
    const Event r = p->report();
    EXPECT_EQ(r["cat"], "vido");
    EXPECT_EQ(r["want"], "sit-idle");
    EXPECT_EQ(r["clip"], "");
    EXPECT_EQ(r["homeX"], -1.0);
    EXPECT_EQ(r["spot"], Event::array());
    EXPECT_EQ(r["bodyReach"], Event::object());
    EXPECT_EQ(r["lieWhy"]["route"], "none");
    EXPECT_EQ(r["lieWhy"].size(), 3u);
    EXPECT_EQ(r["sleepStyle"], "");
    for (const auto& k : kWorldKeys) EXPECT_FALSE(r.contains(k)) << k;

    auto clips = walkingClips();
    // Together these three lead from sitting into a curled loop and back to sitting, so the bird
    // can lie down without standing up first. That gives the route "curl".
    clips.push_back({.name = "sitCurl", .frames = 10, .startsIn = "sit", .endsIn = "curl"});
    clips.push_back({.name = "curlSleep", .frames = 20, .loop = true, .startsIn = "curl", .endsIn = "curl"});
    clips.push_back({.name = "curlSit", .frames = 10, .startsIn = "curl", .endsIn = "sit"});
    const auto curled = stage.add(makeBird({.name = "ruby", .clips = clips}), 0.71, -1);
    EXPECT_EQ(curled->report()["lieWhy"]["route"], "no home yet");
    stage.layout(0, 380);
    const Event laid = curled->report()["lieWhy"];
    EXPECT_EQ(laid["route"], "curl");
    EXPECT_EQ(laid.size(), 12u);
    // The home is a share of the panel width, rounded: 0.71 * 380 = 269.8 gives 270.
    EXPECT_EQ(laid["homeX"], std::round(0.71 * 380));
    EXPECT_EQ(laid["panel"], Event::array({0.0, 380.0}));
}

TEST_F(Report, otherWorldsAddTheirKeysAndReachKeysStayUnique) {
    auto clips = walkingClips();
    // A sitting loop whose name is also a look: listed twice by the reach at home.
    clips.push_back({.name = "lookAround", .frames = 20, .loop = true, .startsIn = "sit", .endsIn = "sit"});
    const auto p = stage.add(makeBird({.name = "vido", .clips = clips}), 0.29, 1);
    stage.layout(0, 380);
    // Shown at 110, close to the layout home of 0.29 * 380 = 110.2, while the spot is 120. The
    // homeX of 120 below therefore comes from the spot.
    show(*p, "sitBreathe", 110, 1);
    p->spot = Choreographer::Spot{120, -1};
    p->sittingSleep = true;

    const auto reach = p->idleReach(120, std::nullopt);
    // Makes sure the name really is there twice; otherwise the single bodyReach entry checked
    // later would prove nothing about duplicates.
    ASSERT_EQ(std::count_if(reach.begin(), reach.end(), [](const auto& r) { return r.name == "lookAround"; }), 2);
    World w;
    w.name = "garden";
    setCurrentWorld(w);
    const Event r = p->report();
    EXPECT_EQ(r["clip"], "sitBreathe");
    EXPECT_EQ(r["spot"], Event::array({120.0, -1.0}));
    EXPECT_EQ(r["homeX"], 120.0);
    EXPECT_EQ(r["sleepStyle"], "sit");
    ASSERT_TRUE(r["bodyReach"].contains("lookAround"));
    const Event entry = r["bodyReach"]["lookAround"];
    ASSERT_EQ(entry.size(), 4u);
    EXPECT_EQ(entry[2], 1);  // the sitting-loop entry, a rest
    for (const auto& k : kWorldKeys) EXPECT_TRUE(r.contains(k)) << k;
    EXPECT_EQ(r["restRef"], "sitDown");
    EXPECT_EQ(r["mood"], "ready");
    auto safe = r["safe"].get<std::vector<std::string>>();
    EXPECT_TRUE(std::is_sorted(safe.begin(), safe.end()));
    EXPECT_FALSE(safe.empty());
}

}  // namespace
}  // namespace zephrane::choreo::testing
