// The fit simulation on synthetic birds: the edge, peek, room-end and obstacle limits, the
// face tests in front and behind, pass limits, turns and clip changes, and every refusal text.
#include "tests/engine/choreo/support/choreo_test.hpp"

#include <cmath>
#include <limits>

namespace zephrane::choreo::testing {
namespace {

using Leg = Choreographer::Leg;
// Stands for a span that no picture has touched: the lower end starts at the largest double and
// the upper end at its negative, so the first sampled picture replaces both.
constexpr double kMax = std::numeric_limits<double>::max();

// Feet and body both at columns 24 … 39 (host x + 24 … x + 40), head at 30 … 37.
BirdShape narrowBird(const std::string& name = "vido") {
    BirdShape b;
    b.name = name;
    // The right-hand columns are inclusive, so one is added to get a host edge: feetR 39 ends at x
    // + 40 and headR 37 at x + 38.
    b.body = {.feetL = 24, .feetR = 39, .bodyL = 24, .bodyR = 39, .headL = 30, .headR = 37};
    // The order matters: a later test renames the turn through index 2. Of the two sliding clips
    // walk loops and slide doesn't, which is what sets their travel and their pass limits apart.
    b.clips = {
        {.name = "sit", .frames = 10, .startsIn = "sit", .endsIn = "sit"},
        {.name = "walk", .frames = 30, .loop = true, .startsIn = "stand", .endsIn = "stand", .slidePx = 2},
        {.name = "turn", .frames = 10, .startsIn = "stand", .endsIn = "stand", .turns = true},
        {.name = "slide", .frames = 10, .startsIn = "sit", .endsIn = "sit", .slidePx = 2},
        {.name = "ghost", .frames = 10},
    };
    b.unmeasured = {"ghost"};
    return b;
}

// Gives names to the positional arguments of simulate, so that a case sets only what it is about.
// By default the edges count, while obstacles and faces do not. edgeFree and passLegs hold indexes
// into the list of legs, not picture numbers.
struct Options {
    bool useObstacles = false;
    bool ignoreEdges = false;
    bool checkFaces = false;
    std::optional<bool> front = std::nullopt;
    std::set<int> edgeFree = {};
    double headPad = 0;
    int passLimit = 0;
    std::set<int> passLegs = {};
};

// A planner alone on a perch from 0 to 100, not on the stage.
std::shared_ptr<Choreographer> alone(BirdShape bird = narrowBird()) {
    auto p = std::make_shared<Choreographer>(makeBird(bird), 0.3, 1);
    p->panelLeft = 0;
    p->panelWidth = 100;
    return p;
}

// The span is half-open: 0 to 1 samples picture 0 alone, and equal ends sample nothing. An unknown
// clip name throws from at() instead of giving an empty leg.
Leg leg(const Choreographer& p, const std::string& clip, long long from, long long to) {
    return {p.cat->sheet().clips.at(clip), from, to};
}

Choreographer::Sim sim(const Choreographer& p, const std::vector<Leg>& legs, double x, double facing = 1,
                       const Options& o = {}) {
    return p.simulate(legs, x, facing, o.useObstacles, o.ignoreEdges, o.checkFaces, o.front, o.edgeFree, o.headPad,
                      o.passLimit, o.passLegs);
}

using FitSimulation = ChoreoTest;

TEST_F(FitSimulation, limitsAndTheirRefusalTexts) {
    using Setup = std::function<void(Choreographer&)>;
    struct Case {
        const char* what;
        Setup setup;
        std::vector<std::tuple<std::string, long long, long long>> legs;
        double x;
        Options options;
        std::string why;  // empty: fits
    };
    // Makes the body wider than the feet so that the room's end is what refuses: at x 53 the feet
    // at 77 … 93 are well inside, while the body at 69 … 101 passes 100.
    const Setup wideBody = [](Choreographer& p) {
        p.cat->extents["sit"].assign(10, extentsRow({.feetL = 24, .feetR = 39, .bodyL = 16, .bodyR = 47}));
    };
    // With 200 columns each point is half a percent of the body. At x 19 the perch holds 81 of
    // 200, exactly 0.405, and it fits; at 18.5 it holds 81.5, or 0.4075, which is refused and
    // written as 41 %. The feet are as wide as the body, yet their edge test does not refuse a
    // peeking bird here.
    const Setup peek = [](Choreographer& p) {
        p.peek = true;
        p.cat->extents["sit"].assign(10, extentsRow({.feetL = 0, .feetR = 199, .bodyL = 0, .bodyR = 199}));
    };
    // At x 50 the body covers 74 … 90. An obstacle from 85 overlaps it by 5, equal to the
    // allowance, and passes; one from 84.5 overlaps by 5.5 and is refused, with the amount cut to
    // 5 in the text.
    const auto obstacle = [](double lower) {
        return Setup([lower](Choreographer& p) {
            p.overlapAllowance = 5;
            p.obstacles = [lower] { return std::vector<HostRange>{{lower, 200}}; };
        });
    };
    const Options obstacles{.useObstacles = true};
    // The feet may pass an edge by 0.5 inclusive: x 60.5 ends them at 100.5 and fits, 60.51 does
    // not. The texts cut fractions toward zero, so a refused place can read as if it were inside:
    // 100.51 is written 100 and -0.6 is written 0. In the looping case step 30 still ends at 100,
    // and step 31, which is picture 1 again, has slid 62 and puts the feet at 86 … 102. The ghost
    // leg has an empty span and is refused all the same.
    const std::vector<Case> cases{
        {"feet 0.5 past the right edge", {}, {{"sit", 0, 1}}, 60.5, {}, ""},
        {"feet 0.51 past the right edge", {}, {{"sit", 0, 1}}, 60.51, {},
         "feet past the edge: sit frame 0 at 84\u2026100, panel 0\u2026100"},
        {"feet 0.5 past the left edge", {}, {{"sit", 0, 1}}, -24.5, {}, ""},
        {"feet past the left edge, cut toward zero", {}, {{"sit", 0, 1}}, -24.6, {},
         "feet past the edge: sit frame 0 at 0\u202615, panel 0\u2026100"},
        {"edges ignored", {}, {{"sit", 0, 1}}, 90, {.ignoreEdges = true}, ""},
        {"edge-free leg", {}, {{"sit", 0, 1}}, 90, {.edgeFree = {0}}, ""},
        {"edge-free applies to its own leg only", {}, {{"sit", 0, 1}, {"sit", 0, 1}}, 90, {.edgeFree = {0}},
         "feet past the edge: sit frame 0 at 114\u2026130, panel 0\u2026100"},
        {"body past the room's end", wideBody, {{"sit", 0, 1}}, 53, {},
         "body past the room's end: sit frame 0 at 69\u2026101, room 0\u2026100"},
        {"peek share exactly 0.405", peek, {{"sit", 0, 1}}, 19, {}, ""},
        {"peek share above 0.405", peek, {{"sit", 0, 1}}, 18.5, {}, "peek: 41 % of the body inside: sit frame 0"},
        {"no peek share with edges ignored", peek, {{"sit", 0, 1}}, -50, {.ignoreEdges = true}, ""},
        {"obstacle overlap equal to the allowance", obstacle(85), {{"sit", 0, 1}}, 50, obstacles, ""},
        {"obstacle overlap above the allowance", obstacle(84.5), {{"sit", 0, 1}}, 50, obstacles,
         "covers the other cat by 5 pt: sit frame 0"},
        {"obstacles only when asked", obstacle(0), {{"sit", 0, 1}}, 50, {}, ""},
        {"unmeasured leg without pictures", {}, {{"sit", 0, 1}, {"ghost", 5, 5}}, 10, {}, "ghost: not measured yet"},
        {"a looping leg wraps its picture index", {}, {{"walk", 0, 45}}, 0, {},
         "feet past the edge: walk frame 1 at 86\u2026102, panel 0\u2026100"},
    };
    for (const auto& c : cases) {
        const auto p = alone();
        // Most cases have no setup, and calling an empty std::function would throw.
        if (c.setup) c.setup(*p);
        std::vector<Leg> legs;
        for (const auto& [clip, from, to] : c.legs) legs.push_back(leg(*p, clip, from, to));
        const auto s = sim(*p, legs, c.x, 1, c.options);
        EXPECT_EQ(s.ok, c.why.empty()) << c.what;
        EXPECT_EQ(s.why, c.why) << c.what;
        // A refusal reports no place: endX is 0 and not the start, so the end means something only
        // when ok is set.
        if (!s.ok) {
            EXPECT_EQ(s.endX, 0) << c.what;
            EXPECT_EQ(s.endFacing, 1) << c.what;
        }
    }
}

TEST_F(FitSimulation, noLegsAndWhereLegsEnd) {
    const auto p = alone();
    const auto none = sim(*p, {}, 42, -1);
    EXPECT_TRUE(none.ok);
    EXPECT_EQ(none.endX, 42);
    EXPECT_EQ(none.endFacing, -1);
    EXPECT_EQ(none.feetMin, kMax);
    EXPECT_EQ(none.feetMax, -kMax);
    EXPECT_EQ(none.bodyMin, kMax);
    EXPECT_EQ(none.bodyMax, -kMax);
    EXPECT_EQ(none.overlapMax, 0);
    EXPECT_EQ(none.passFrames, 0);

    // A looping leg's travel grows pass after pass; a non-looping one stops at its last picture.
    EXPECT_DOUBLE_EQ(sim(*p, {leg(*p, "walk", 0, 45)}, 0, 1, {.ignoreEdges = true}).endX, 90);
    // Fifty pictures are asked for, but the clip has ten, so the travel is 10 × 2 = 20 and not
    // 100. Facing left the same travel is subtracted: 50 - 20 = 30.
    EXPECT_DOUBLE_EQ(sim(*p, {leg(*p, "slide", 0, 50)}, 0, 1, {.ignoreEdges = true}).endX, 20);
    EXPECT_DOUBLE_EQ(sim(*p, {leg(*p, "slide", 0, 50)}, 50, -1, {.ignoreEdges = true}).endX, 30);
    // Spans cover every sampled picture.
    const auto walked = sim(*p, {leg(*p, "walk", 0, 10)}, 0, 1);
    EXPECT_DOUBLE_EQ(walked.feetMin, 24);
    // The last sampled picture is number 9, which has slid 18, so the feet reach 40 + 18. The step
    // after it counts for endX but not for the spans.
    EXPECT_DOUBLE_EQ(walked.feetMax, 58);

    // A turn shifts by its shift plus the mirroring of its picture and flips the facing, also
    // without pictures; the next clip keeps the mirror column in place.
    auto bird = narrowBird();
    bird.clips[2].name = "turnShifted";
    auto t = alone(bird);
    // A copy: the new shift and width reach only the legs built from it, and the bird's sheet
    // keeps its own values.
    auto info = t->cat->sheet().clips.at("turnShifted");
    info.shiftPx = 6;
    info.width = 70;   // mirroring moves it by 70 - 2 × 32 = 6 more
    ClipInfo next = t->cat->sheet().clips.at("sit");
    next.mirrorPx = 20;  // 12 px to the right of the turn's column
    // Both spans are empty, so whatever moves the end comes from the turn and the clip change, not
    // from slides.
    const std::vector<Leg> turnThenSit{{info, 10, 10}, {next, 0, 0}};
    t->cat->extents["turnShifted"] = t->cat->extents["sit"];
    const auto turned = sim(*t, turnThenSit, 10, 1);
    EXPECT_TRUE(turned.ok) << turned.why;
    // The first 12 is the shift of 6 plus 6 from mirroring, the second is the gap between the
    // mirror columns, 32 - 20.
    EXPECT_DOUBLE_EQ(turned.endX, 10 + 12 + 12);
    EXPECT_EQ(turned.endFacing, -1);
    const auto back = sim(*t, {{info, 0, 0}}, 10, -1);
    // Facing left, the turn's whole 12 is subtracted: 10 - 12.
    EXPECT_DOUBLE_EQ(back.endX, -2);
    EXPECT_EQ(back.endFacing, 1);
}

TEST_F(FitSimulation, olderRulesLetTheBodyPassTheRoomsEnd) {
    useEnvironment({{"ZEPHID_D1_OLD", "1"}});
    const auto p = alone();
    p->cat->extents["sit"].assign(10, extentsRow({.feetL = 24, .feetR = 39, .bodyL = 16, .bodyR = 47}));
    // The same rows and place are refused in the limits test, because the body ends at 101.
    EXPECT_TRUE(sim(*p, {leg(*p, "sit", 0, 1)}, 53).ok);
    EXPECT_FALSE(sim(*p, {leg(*p, "sit", 0, 1)}, 61).ok);  // the feet still count
}

// Two birds on the stage: the other one shows its sit at x 50, its head at 80 … 88.
class FaceTests : public ChoreoTest {
protected:
    void SetUp() override {
        me = stage.add(makeBird(narrowBird("vido")), 0.3, 1);
        other = stage.add(makeBird(narrowBird("duvedo")), 0.7, 1);
        // The wide perch keeps the edge rules out of the face tests: at x 70 the feet are at 94 …
        // 110, which a 100 pt perch would refuse.
        stage.layout(0, 400);
        // The other bird must have played a clip, since one that never did is left out of the face
        // tests.
        show(*other, "sit", 50, 1);
    }
    std::shared_ptr<Choreographer> me, other;
};

TEST_F(FaceTests, inFrontAndBehindWithHeadPadAndPasses) {
    struct Case {
        const char* what;
        double x;
        Options options;
        std::string why;
    };
    const Options front{.checkFaces = true, .front = true};
    const Options behind{.checkFaces = true, .front = false};
    // In front, my bird counts from x + 30, not from its body's left at x + 24. The other face
    // ends at 88, so x 57.5 overlaps it by 0.5, which is still allowed, and 57.4 by 0.6. At x 60
    // my bird starts at 90 and is clear until a pad of 3 takes the face to 91. Behind, my head at
    // 90 … 98 only touches the other body, which ends at 90; padded to 87 … 101 it reaches in.
    const std::vector<Case> cases{
        {"in front, overlap exactly 0.5", 57.5, front, ""},
        {"in front, covering", 57.4, front, "would cover the other cat's face: sit frame 0"},
        {"in front, head pad widens the box", 60, {.checkFaces = true, .front = true, .headPad = 3},
         "would cover the other cat's face: sit frame 0"},
        {"behind, covered", 50, behind, "its face would go behind the other cat: sit frame 0"},
        {"behind, clear", 70, behind, ""},
        {"behind, head pad widens my box", 60, {.checkFaces = true, .front = false, .headPad = 3},
         "its face would go behind the other cat: sit frame 0"},
        {"faces only when asked", 50, {.front = true}, ""},
    };
    for (const auto& c : cases) {
        const auto s = sim(*me, {leg(*me, "sit", 0, 1)}, c.x, 1, c.options);
        EXPECT_EQ(s.why, c.why) << c.what;
    }
    // Without a front flag the planner's own layer decides.
    me->inFront = true;
    EXPECT_EQ(sim(*me, {leg(*me, "sit", 0, 1)}, 50, 1, {.checkFaces = true}).why,
              "would cover the other cat's face: sit frame 0");
}

TEST_F(FaceTests, passLimitsOnLoopsAndPassLegs) {
    // Walking right from x 51: pictures 0 … 3 cover the head, picture 4 is clear of it.
    const Options noPass{.checkFaces = true, .front = true};
    const auto zero = sim(*me, {leg(*me, "walk", 0, 10)}, 51, 1, noPass);
    EXPECT_EQ(zero.why, "would cover the other cat's face: walk frame 0");
    // The limit is inclusive. From x 51 the overlaps are 7, 5, 3 and 1 pt, then none. With a limit
    // of 2 the third covered picture, frame 2, refuses, and passFrames already counts it; with 4
    // all the covered pictures are allowed.
    const auto two = sim(*me, {leg(*me, "walk", 0, 10)}, 51, 1, {.checkFaces = true, .front = true, .passLimit = 2});
    EXPECT_EQ(two.why, "the pass covers a face too long (3 pictures): would cover the other cat's face: walk frame 2");
    EXPECT_EQ(two.passFrames, 3);
    const auto four = sim(*me, {leg(*me, "walk", 0, 10)}, 51, 1, {.checkFaces = true, .front = true, .passLimit = 4});
    EXPECT_TRUE(four.ok) << four.why;
    EXPECT_EQ(four.passFrames, 4);
    // A non-looping leg counts only when it is a pass leg.
    const Options slide{.checkFaces = true, .front = true, .passLimit = 9};
    EXPECT_EQ(sim(*me, {leg(*me, "slide", 0, 10)}, 51, 1, slide).why,
              "would cover the other cat's face: slide frame 0");
    Options passing = slide;
    // The slide moves 2 pt a picture like the walk, so it covers the face for 4 pictures, within
    // the limit of 9. Without this index the first covered picture refuses, whatever the limit.
    passing.passLegs = {0};
    EXPECT_TRUE(sim(*me, {leg(*me, "slide", 0, 10)}, 51, 1, passing).ok);
}

TEST_F(FitSimulation, noFaceTestWithoutAShownOtherBird) {
    const auto p = alone();
    const auto idle = makeBird(narrowBird("duvedo"));  // never played anything
    // The capture by value keeps the idle bird alive for as long as the planner holds the
    // callback.
    p->otherCat = [idle] { return idle; };
    EXPECT_TRUE(sim(*p, {leg(*p, "sit", 0, 1)}, 50, 1, {.checkFaces = true, .front = true}).ok);
    EXPECT_TRUE(sim(*p, {leg(*p, "sit", 0, 1)}, 50, 1, {.checkFaces = true, .front = false}).ok);
    p->otherCat = [] { return std::shared_ptr<Cat>{}; };
    EXPECT_TRUE(sim(*p, {leg(*p, "sit", 0, 1)}, 50, 1, {.checkFaces = true, .front = false}).ok);
}

TEST_F(FitSimulation, badNumbersNeverCrash) {
    const auto p = alone();
    // A looping clip of no pictures samples nothing; a clip of no rate still simulates.
    ClipInfo empty = p->cat->sheet().clips.at("walk");
    // The picture index of a looping leg wraps at the frame count, so a count of 0 must be caught
    // before any remainder is taken.
    empty.frames = 0;
    p->cat->extents["walk"] = {};
    EXPECT_TRUE(sim(*p, {{empty, 0, 20}}, 10).ok);
    ClipInfo still = p->cat->sheet().clips.at("sit");
    still.fps = 0;
    EXPECT_TRUE(sim(*p, {{still, 0, 10}}, 10).ok);
    // Not-finite places are written as such, not as garbage numbers.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(sim(*p, {leg(*p, "sit", 0, 1)}, inf).why,
              "feet past the edge: sit frame 0 at inf\u2026inf, panel 0\u2026100");
    EXPECT_TRUE(sim(*p, {leg(*p, "sit", 0, 1)}, nan).ok);  // NaN compares false everywhere
    EXPECT_EQ(wholeText(-0.7), "0");
    EXPECT_EQ(wholeText(-1.7), "-1");
    // 1e300 has 301 digits, far beyond any built-in integer type, so the text cannot come from a
    // cast to one.
    EXPECT_EQ(wholeText(1e300).size(), 301u);
    EXPECT_EQ(wholeText(-inf), "-inf");
    // A negative width refuses every picture instead of crashing.
    p->panelWidth = -50;
    EXPECT_EQ(sim(*p, {leg(*p, "sit", 0, 1)}, 10).why,
              "feet past the edge: sit frame 0 at 34\u202650, panel 0\u2026-50");
}

TEST_F(FitSimulation, sidestepClipsKeepTheWorldsOrder) {
    auto bird = narrowBird();
    bird.clips.push_back({.name = "stepB", .frames = 10, .startsIn = "sit", .endsIn = "sit"});
    bird.clips.push_back({.name = "stepA", .frames = 10, .startsIn = "sit", .endsIn = "sit"});
    bird.clips.push_back({.name = "stepLoop", .frames = 10, .loop = true, .startsIn = "sit", .endsIn = "sit"});
    const auto p = alone(bird);
    World w;
    // Only stepB and stepA qualify: missing is not in the sheet, and stepLoop differs from them
    // just by looping. stepB is listed before stepA so that a result sorted by name would fail.
    w.sidestep["vido"] = {"stepB", "missing", "stepLoop", "walk", "stepA"};
    setCurrentWorld(w);
    EXPECT_TRUE(p->sidestepClips().empty());  // the built-in world has none
    // The list stays as it was; having a name is what makes the world's sidesteps count.
    w.name = "paar";
    setCurrentWorld(w);
    std::vector<std::string> names;
    for (const auto& c : p->sidestepClips()) names.push_back(c.name);
    EXPECT_EQ(names, (std::vector<std::string>{"stepB", "stepA"}));
}

}  // namespace
}  // namespace zephrane::choreo::testing
