// Idle routes at home, lying down and back, and the rest-pose checks: overhangs past the
// perch, fits from the clip playing, face fits, the frame-rate rule and picture places.
#include "tests/engine/choreo/support/choreo_test.hpp"

namespace zephrane::choreo::testing {
namespace {

ClipSpec clip(std::string name, std::string from, std::string to, bool loop = false) {
    return {.name = std::move(name), .frames = 10, .loop = loop, .startsIn = std::move(from), .endsIn = std::move(to)};
}

// A duvedo with every kind of idle route; its sit-down shows a narrower body in its last picture.
BirdShape restingBird() {
    BirdShape b;
    b.name = "duvedo";
    b.clips = {clip("sitDown", "stand", "sit"), clip("sitUp", "sit", "stand"), clip("breathe", "sit", "sit", true),
               clip("groomFace", "sit", "sit"), clip("lookAtYouSit", "sit", "sit"), clip("sitCurl", "sit", "curl"),
               clip("curlSleep", "curl", "curl", true), clip("curlSit", "curl", "sit"), clip("sitSleepIn", "sit", "sit"),
               clip("sitSleep", "sit", "sit", true), clip("sitWake", "sit", "sit"), clip("standLook", "stand", "stand"),
               clip("wake", "lie", "stand"), clip("sleepIn", "stand", "lie"), clip("lieLoop", "lie", "lie", true)};
    b.clips[3].joinIn = 30;
    b.bodies["sitDown"] = [](int f) {
        return f == 9 ? Body{.feetL = 24, .feetR = 39, .bodyL = 20, .bodyR = 43} : Body{.bodyL = 0, .bodyR = 63};
    };
    b.bodies["groomFace"] = [](int f) { return f == 9 ? Body{} : Body{.feetL = 0, .feetR = 63}; };
    return b;
}

std::shared_ptr<Choreographer> alone(const BirdShape& b) {
    auto p = std::make_shared<Choreographer>(makeBird(b), 0.3, 1);
    p->panelWidth = 400;
    return p;
}

using IdleAndRest = ChoreoTest;

TEST_F(IdleAndRest, idleRoutesInOrderWithSpansAndFits) {
    const auto p = alone(restingBird());
    const auto reach = p->idleReach(100, 1);
    std::vector<std::string> names;
    for (const auto& r : reach) names.push_back(r.name + (r.rest ? " (rest)" : ""));
    EXPECT_EQ(names, (std::vector<std::string>{"sit (rest)", "standUp:sitUp", "breathe (rest)", "groomFace",
                                               "lookAtYouSit", "curl:sitCurl+curlSleep+curlSit (rest)",
                                               "doze:sitSleepIn+sitSleep+sitWake (rest)",
                                               "lie:sitCurl+curlSleep+wake+sitDown", "stand:sitUp+standLook+sitDown"}));
    ASSERT_FALSE(reach.empty());
    EXPECT_DOUBLE_EQ(reach[0].bodyMin, 120);  // only the last, sitting picture
    EXPECT_DOUBLE_EQ(reach[0].bodyMax, 144);
    EXPECT_DOUBLE_EQ(reach[3].bodyMin, 116);  // groomFace from its last picture (joinIn past the end)
    for (const auto& r : reach) EXPECT_TRUE(r.fits) << r.name;
    // At the perch's end the routes still get their spans, but no longer fit.
    for (const auto& r : p->idleReach(380, std::nullopt)) EXPECT_FALSE(r.fits) << r.name;

    // An unmeasured clip drops its routes only; a route showing no body gets no entry.
    BirdShape b = restingBird();
    b.unmeasured = {"curlSit"};
    b.bodies["lookAtYouSit"] = [](int) { return Body{.feetL = -1, .bodyL = -1}; };
    names.clear();
    for (const auto& r : alone(b)->idleReach(100, 1)) names.push_back(r.name);
    EXPECT_EQ(names, (std::vector<std::string>{"sit", "standUp:sitUp", "breathe", "groomFace",
                                               "doze:sitSleepIn+sitSleep+sitWake",
                                               "lie:sitUp+sleepIn+lieLoop+wake+sitDown",
                                               "stand:sitUp+standLook+sitDown"}));
    b.clips.erase(b.clips.begin());  // no sit-down clip
    EXPECT_TRUE(alone(b)->idleReach(100, 1).empty());
}

TEST_F(IdleAndRest, lyingDownAndBackUp) {
    BirdShape b = restingBird();
    b.unmeasured = {"curlSit"};  // no curl: lying goes through standing
    auto p = alone(b);
    EXPECT_FALSE(p->lieFits());  // no resting place known
    p->layoutHomeX = 100;
    EXPECT_TRUE(p->lieFits());
    p->layoutHomeX = 385;
    EXPECT_FALSE(p->lieFits());
    // With a curl route, its fit decides.
    p = alone(restingBird());
    p->spot = Choreographer::Spot{100, -1};
    ASSERT_TRUE(p->curlRouteFit());
    EXPECT_TRUE(p->lieFits());
    p->spot = Choreographer::Spot{-30, 1};
    EXPECT_FALSE(p->lieFits());
}

TEST_F(IdleAndRest, lyingOverhangs) {
    BirdShape b = restingBird();
    b.unmeasured = {"curlSit"};
    const auto p = alone(b);
    struct Case {
        double x;
        double left, right;
    };
    // Feet at x + 24 … x + 40, body at x + 16 … x + 48; the perch is 0 … 400.
    for (const auto& c : {Case{100, 0, 0}, Case{-20, 12, 0}, Case{-50, 26, 0}, Case{360, 0, 12}, Case{370, 0, 12}, Case{390, 0, 30}}) {
        const auto o = p->lieOverhang(c.x, 1);
        EXPECT_DOUBLE_EQ(o.left, c.left) << c.x;
        EXPECT_DOUBLE_EQ(o.right, c.right) << c.x;
    }
    BirdShape noLie = restingBird();
    noLie.clips.pop_back();
    noLie.clips.pop_back();  // no sleepIn: no lying route without the curl
    noLie.unmeasured = {"curlSit"};
    const auto o = alone(noLie)->lieOverhang(-50, 1);
    EXPECT_EQ(o.left, 0);
    EXPECT_EQ(o.right, 0);
}

TEST_F(IdleAndRest, sittingIdleOverhangsStartAtTheirEntryFrame) {
    const auto p = alone(restingBird());
    const auto overhangs = p->sitClipOverhangs(1, -20);
    ASSERT_EQ(overhangs.size(), 1u);  // groomFace; the look is no idle, the doze clips are excluded
    EXPECT_EQ(overhangs[0].name, "groomFace");
    EXPECT_DOUBLE_EQ(overhangs[0].left, 0);  // its wide pictures before its entry frame never show
    EXPECT_DOUBLE_EQ(overhangs[0].right, 0);
    const auto right = p->sitClipOverhangs(std::nullopt, 370);
    EXPECT_DOUBLE_EQ(right[0].right, 10);
}

TEST_F(IdleAndRest, fitsFromTheClipPlaying) {
    const auto p = stage.add(makeBird(restingBird()), 0.25, 1);
    stage.layout(0, 400);
    const auto& cs = p->cat->sheet().clips;
    EXPECT_EQ(p->handOverFit({}, false).why, "nothing playing");
    const auto idle = p->handOverFit({cs.at("sitUp")}, false);
    EXPECT_EQ(idle.why, "nothing playing");
    EXPECT_EQ(idle.bodyMin, std::numeric_limits<double>::max());
    EXPECT_EQ(idle.feetMin, 0);
    EXPECT_FALSE(p->faceFit({cs.at("sitUp")}));
    show(*p, "breathe", 100, 1);
    EXPECT_TRUE(p->handOverFit({cs.at("sitUp"), cs.at("sitDown")}, true).ok);
    show(*p, "breathe", 390, 1);
    EXPECT_EQ(p->handOverFit({cs.at("sitUp")}, false).why,
              "feet past the edge: sitUp frame 0 at 414\u2026430, panel 0\u2026400");
    EXPECT_TRUE(p->faceFit({}) == std::nullopt);

    EXPECT_DOUBLE_EQ(p->xAtFrame(9, cs.at("sitDown"), 77), 77);
    ClipInfo sliding = cs.at("sitDown");
    sliding.root = RootCurve(std::vector<double>(10, 2.0), 10);
    p->spot = Choreographer::Spot{0, -1};
    EXPECT_DOUBLE_EQ(p->xAtFrame(0, sliding, 77), 77 + 18);
}

TEST_F(IdleAndRest, faceFitRetriesInFront) {
    // The other bird's head box is at its columns 60 … 63, the top of its picture spans 0 … 63.
    BirdShape me = restingBird();
    me.body.headL = 30;
    me.body.headR = 37;
    BirdShape you = restingBird();
    you.name = "vido";
    you.body = {.headL = 60, .headR = 63, .crownL = 0, .crownR = 63};
    const auto p = stage.add(makeBird(me), 0.25, 1);
    const auto o = stage.add(makeBird(you), 0.525, 1);
    stage.layout(0, 400);
    show(*o, "breathe", 210, 1);
    show(*p, "breathe", 190, 1);
    const auto& up = p->cat->sheet().clips.at("sitUp");
    p->inFront = false;
    const auto fit = p->faceFit({up});
    ASSERT_TRUE(fit);
    EXPECT_TRUE(fit->ok) << fit->why;  // behind it would not fit; in front it does
    p->inFront = true;
    show(*p, "breathe", 240, 1);
    const auto ahead = p->faceFit({up});
    ASSERT_TRUE(ahead);
    EXPECT_EQ(ahead->why, "would cover the other cat's face: sitUp frame 0");
    p->inFront = false;
    const auto both = p->faceFit({up});
    EXPECT_EQ(both->why, "its face would go behind the other cat: sitUp frame 0 / in front: would cover the other "
                         "cat's face: sitUp frame 0");
}

}  // namespace
}  // namespace zephrane::choreo::testing
