// Sizing, home placement, drawing order and perch switches of the stage's cats: the home
// rule as a table over stand-in planner answers, and the stage's own steps on cats whose
// sit-down extents the tests set.
#include "engine/core/layer_renderer.hpp"
#include "engine/stage/home_place.hpp"
#include "tests/engine/support/sheet_stage.hpp"

#include <gtest/gtest.h>

#include <tuple>

using namespace zephrane;
using choreo::Choreographer;
using stagework::HomeInput;
using stagework::HomeQueries;
using zephrane::testing::SheetStage;
using nlohmann::json;

namespace {

// A left-side cat facing right on a 380 pt perch, scale 1 (k 0.5), body columns 30 … 69,
// two 20 pt seated cats on the perch: margin 17.1, spare 305.8, outer edge 119.033 at
// divisor 3, and x = outer − 25 + 10.
HomeInput leftCat() {
    // The margin is 4.5 % of the width, 380 × 0.045 = 17.1 on each side, and the outer edge is
    // 17.1 + 305.8 / 3 = 119.033. Body column 30 lies 30 × 0.5 = 15 pt into the picture, so the
    // picture starts at 104.033, the home most rows below begin from.
    HomeInput in;
    in.left = 0;
    in.width = 380;
    in.home = 0.29;
    in.facing = 1;
    in.k = 0.5;
    in.mirrorPx = 50;
    in.first = 30;
    in.last = 69;
    in.seatedSum = 40;
    return in;
}

Choreographer::IdleReach step(std::string name, bool rest, double lo, double hi) {
    return {std::move(name), rest, lo, hi, true};
}

// A last extents row: feet 40 … 59, body `bodyL` … `bodyR`, top row `top`.
ExtentsRow sitRow(float bodyL = 30, float bodyR = 69, float top = 30) {
    // Entries after the fifth stay at −1.
    ExtentsRow row(Extents::rowLength, -1.f);
    row[0] = 40;
    row[1] = 59;
    row[2] = bodyL;
    row[3] = bodyR;
    row[4] = top;
    return row;
}

// Sets one query and leaves the others empty. Calling an empty std::function throws, so placeHome
// has to skip the ones that are not set.
HomeQueries restAnswers(Choreographer::Overhang o) {
    HomeQueries q;
    q.rest = [o](double, double) { return o; };
    return q;
}
HomeQueries clipAnswers(std::vector<Choreographer::ClipOverhang> list) {
    HomeQueries q;
    q.clips = [list](double, double) { return list; };
    return q;
}
// Steps as (name, rest flag, left overhang); each reaches from L + 2 − overhang to x.
HomeQueries idleAnswers(std::vector<std::tuple<std::string, bool, double>> steps) {
    HomeQueries q;
    // Only the right end follows the x asked about. The left end is fixed by the overhang: 4 gives
    // a reach from −2, and pushing by 4 brings it to 2 pt inside the perch.
    q.idle = [steps](double x, double) {
        std::vector<Choreographer::IdleReach> out;
        for (const auto& [name, rest, over] : steps) out.push_back(step(name, rest, 2 - over, x));
        return out;
    };
    return q;
}

}  // namespace

TEST(HomePlace, OuterEdgeAndInwardPushes) {
    // 380 − 34.2 − 40 = 305.8. The percentages in the row texts are of the 380 pt width: 2 % is
    // 7.6, 6 % is 22.8 and 8 % is 30.4. Rest and clip overhangs push by one point more than they
    // measure, so 5 moves the cat 6 and 7 moves it 8, while idle overhangs and the manual inset
    // push by exactly their value.
    const double spare = 380 - 2 * 17.1 - 40;
    const struct {
        const char* what;
        std::function<void(HomeInput&)> edit;
        HomeQueries ask;
        double x, shift;
    } cases[] = {
        {"divisor 3", {}, {}, 119.0333 - 15, 0},
        {"divisor below 1 takes the whole spare room", [](HomeInput& in) { in.outerDivisor = 0.5; }, {},
         17.1 + spare - 15, 0},
        {"divisor 2", [](HomeInput& in) { in.outerDivisor = 2; }, {}, 17.1 + spare / 2 - 15, 0},
        {"no spare room", [](HomeInput& in) { in.seatedSum = 400; }, {}, 17.1 - 15, 0},
        {"right side facing left",
         [](HomeInput& in) {
             // On the right side the outer edge is measured from the perch's right end. Facing
             // left, the mirrored first column is outermost; facing right, the end of the last one
             // is. Columns 30 to 69 lie evenly about column 50, so both rows come to the same x,
             // 225.967.
             in.home = 0.71;
             in.facing = -1;
         },
         {}, 380 - 119.0333 - 25 - 10, 0},
        {"right side facing right uses the last column",
         [](HomeInput& in) { in.home = 0.71; },
         {}, 380 - 119.0333 - 25 - (70 - 50) * 0.5, 0},
        {"named world centres the seated feet", [](HomeInput& in) { in.feetCentre = 50; }, {}, 0.29 * 380 - 25, 0},
        {"small rest overhang", {}, restAnswers({5, 0}), 104.0333 + 6, 6},
        {"rest overhang above 6 %", {}, restAnswers({23, 0}), 104.0333, 0},
        {"rest overhang on the far side", {}, restAnswers({0, 9}), 104.0333, 0},
        {"clip overhangs up to 2 %", {}, clipAnswers({{"a", 3, 0}, {"b", 7, 0}, {"c", 9, 0}, {"d", 0, 5}}), 104.0333 + 8,
         8},
        {"a low-mood clip may reach 8 %", [](HomeInput& in) { in.lowClips = {"c"}; },
         clipAnswers({{"a", 3, 0}, {"c", 9, 0}}), 104.0333 + 10, 10},
        {"idle plan: rest steps, and short other steps up to 2 %", {},
         idleAnswers({{"sit", true, 4}, {"standUp:up", false, 6}, {"stand:look", false, 7}, {"lie:down", false, 7},
                      {"hop", false, 9}}),
         104.0333 + 6, 6},
        {"idle plan: other steps count at most 2 %", {}, idleAnswers({{"sit", true, 1}, {"hop", false, 7.5}}),
         104.0333 + 7.5, 7.5},
        {"idle plan beyond 6 % moves nothing", {}, idleAnswers({{"sit", true, 30}}), 104.0333, 0},
        {"the older placement skips the idle plan", [](HomeInput& in) { in.d1Old = true; },
         idleAnswers({{"sit", true, 4}}), 104.0333, 0},
        {"manual inset", [](HomeInput& in) { in.inset = 12; }, {}, 104.0333 + 12, 12},
        {"manual inset on the right side",
         [](HomeInput& in) {
             in.home = 0.71;
             in.facing = -1;
             in.inset = 12;
         },
         {}, 380 - 119.0333 - 35 - 12, 12},
    };
    for (const auto& c : cases) {
        // Each row edits a fresh copy, so no setting leaks into the next one.
        HomeInput in = leftCat();
        if (c.edit) c.edit(in);
        const auto p = stagework::placeHome(in, c.ask);
        // The table uses the rounded 119.0333, so x gets a wider tolerance than the shift, which
        // is worked out from exact numbers.
        EXPECT_NEAR(p.x, c.x, 1e-3) << c.what;
        EXPECT_NEAR(p.shift, c.shift, 1e-9) << c.what;
    }
}

// The queries run in the order rest, clips, idle, and each has to see the home as already moved.
// The rest overhang of 5 moves 104.033 by 6, the clip overhang of 3 then by 4, so the idle plan is
// asked at 114.033 and the total shift is 10.
TEST(HomePlace, EachQueryIsAskedWhereTheStepBeforeLeftTheHome) {
    std::vector<double> asked;
    const HomeQueries ask{
        [&](double x, double) {
            asked.push_back(x);
            return Choreographer::Overhang{5, 0};
        },
        [&](double, double x) {
            // The clip query gets the home as its second argument, the other two as their first;
            // mixing them up would record the wrong number here.
            asked.push_back(x);
            return std::vector<Choreographer::ClipOverhang>{{"a", 3, 0}};
        },
        [&](double x, double) {
            asked.push_back(x);
            return std::vector<Choreographer::IdleReach>{};
        },
    };
    const auto p = stagework::placeHome(leftCat(), ask);
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_NEAR(asked[0], 104.0333, 1e-3);
    EXPECT_NEAR(asked[1], 104.0333 + 6, 1e-3);
    EXPECT_NEAR(asked[2], 104.0333 + 10, 1e-3);
    EXPECT_NEAR(p.shift, 10, 1e-9);
}

TEST(HomePlace, EnvironmentTexts) {
    const struct {
        const char* text;
        std::optional<double> value;
    } numbers[] = {{"0.5", 0.5}, {" 2 ", 2}, {"-1.5", -1.5}, {"+3", 3}, {"", {}}, {"abc", {}}, {"1x", {}}, {"nan", {}}};
    // Spaces around the number and a leading sign are accepted. Text after the digits, an empty
    // text and "nan" give no value at all, not zero.
    for (const auto& c : numbers) EXPECT_EQ(stagework::decimal(c.text), c.value) << c.text;

    const struct {
        const char* list;
        std::optional<double> isane;
    } insets[] = {{"vido:12,isane:3", 3}, {"isane:x,isane:4", 4}, {"vido:5", {}}, {"isane", {}}, {"", {}},
                  {"isanee:2", {}}};
    // The name has to match in full, so "isanee" does not count for "isane". An entry whose number
    // cannot be read is passed over, and a later one for the same cat still applies.
    for (const auto& c : insets) EXPECT_EQ(stagework::insetFor(c.list, "isane"), c.isane) << c.list;
}

// Two cats on "top", 380 pt wide at panel left 0, their sit-down measured as `sitRow`.
Stage& twoCats(SheetStage& f, ExtentsRow second = sitRow(), double width = 380) {
    f.writeSheet("vido", zephrane::testing::restingClips());
    f.writeSheet("isane", zephrane::testing::restingClips());
    Stage& s = f.load({"vido", "isane"});
    // Writes the measurement straight into the cat in place of a measuring run. Columns 30 to 69
    // at k 0.5 give a seated body 20 pt wide at scale 1.
    s.brains[0]->cat->extents["sitDown"] = {sitRow()};
    s.brains[1]->cat->extents["sitDown"] = {std::move(second)};
    // The edge, the "top" perch and each cat's panel must all have the same width, because the
    // different steps of the layout read different ones of them.
    s.edge = Stage::Edge{0, 20, width};
    s.perches["top"] = Stage::Perch{0, 20, width, true};
    for (auto& b : s.brains) {
        b->panelLeft = 0;
        b->panelWidth = width;
    }
    // Without this flag the scale would follow from the stage width alone and the extents would be
    // ignored.
    s.measured = true;
    return s;
}

TEST(StageScale, BeforeMeasuringTheStageWidthAlone) {
    SheetStage f;
    Stage& s = twoCats(f);
    s.measured = false;
    // The scale is width / 380, held between 0.3 and 1.2: 76 would give 0.2 and is raised to 0.3,
    // 600 would give 1.58 and is cut to 1.2.
    for (const auto& [width, scale] : {std::pair{380.0, 1.0}, {76.0, 0.3}, {600.0, 1.2}, {190.0, 0.5}}) {
        s.applyScale(width);
        EXPECT_DOUBLE_EQ(s.brains[0]->cat->scale, scale) << width;
        EXPECT_DOUBLE_EQ(s.brains[1]->cat->scale, scale) << width;
    }
}

TEST(StageScale, OverlapThenScalingOnOnePerch) {
    // Seated 20 pt high at scale 1, 20 pt wide (25 where the second cat's body ends at
    // column 79): share s makes both 380 s / 20 times larger. Usable width 345.8.
    const struct {
        const char* what;
        double share;
        float secondRight;
        // The overlap is a share of the narrower cat's width, from 0.25 up to 0.45. At scale 10
        // two 200 pt cats are 400 wide, 54.2 too much, so the share is 54.2 / 200 = 0.271. At 300
        // pt each, even 0.45 leaves 600 − 135 = 465, so both are scaled down by 345.8 / 465. With
        // widths 200 and 250 the capped length is 450 − 90 = 360.
        double overlap, scale;
    } cases[] = {
        {"fits with a quarter overlapped", 150.0 / 380, 69, 0.25, 7.5},
        {"overlap grows to what is needed", 200.0 / 380, 69, (400 - 345.8) / 200, 10},
        {"overlap capped, then both scaled by A / B", 300.0 / 380, 69, 0.45, 15 * 345.8 / 465},
        {"the narrower cat sets the overlap", 180.0 / 380, 79, (405 - 345.8) / 180, 9},
        {"capped with cats of two widths", 200.0 / 380, 79, 0.45, 10 * 345.8 / 360},
    };
    for (const auto& c : cases) {
        SheetStage f;
        Stage& s = twoCats(f, sitRow(30, c.secondRight));
        s.askedScale = c.share;
        s.applyScale(380);
        // Both cats get the same scale and share even when their widths differ, so one cannot
        // shrink next to the other.
        for (const auto& b : s.brains) {
            EXPECT_NEAR(b->cat->scale, c.scale, 1e-9) << c.what;
            EXPECT_NEAR(b->overlapShareNow, c.overlap, 1e-9) << c.what;
        }
    }
}

TEST(StageScale, ACatAloneOnItsPerchIsOnlyScaledToFit) {
    SheetStage f;
    Stage& s = twoCats(f);
    s.perches["low"] = Stage::Perch{10, 50, 100, true};
    // Each cat now has a perch to itself, so there is no neighbour to overlap. The share stays at
    // its lowest value, 0.25, and the second cat shrinks by itself to 7.5 × 91 / 150 = 4.55.
    s.brains[1]->perchId = "low";
    s.askedScale = 150.0 / 380;  // 150 pt seated: fits "top" (345.8), not "low" (91)
    s.applyScale(380);
    EXPECT_NEAR(s.brains[0]->cat->scale, 7.5, 1e-9);
    EXPECT_NEAR(s.brains[1]->cat->scale, 7.5 * 91 / 150, 1e-9);
    EXPECT_EQ(s.brains[0]->overlapShareNow, 0.25);
    EXPECT_EQ(s.brains[1]->overlapShareNow, 0.25);

    // Without a sit-down measurement a cat keeps the fallback size.
    s.brains[1]->cat->extents.clear();
    s.applyScale(380);
    EXPECT_EQ(s.brains[1]->cat->scale, 1.0);
}

TEST(StageHomes, FaceToFaceWhenBothFitElseBackToBack) {
    // Seated 20 pt wide at scale 1; on a 100 pt panel the usable width is 91 and the cats
    // need 8 + 2 × 20 × scale.
    const struct {
        const char* what;
        double width, scale;
        bool faceToFace;
    } cases[] = {
        {"wide panel", 380, 1, true},
        {"just fits", 100, 2, true},
        {"too narrow", 100, 2.2, false},
    };
    // The needed widths are 8 + 40 = 48 of 345.8, 8 + 80 = 88 of 91, and 8 + 88 = 96 of 91; only
    // the last is too wide.
    for (const auto& c : cases) {
        SheetStage f;
        Stage& s = twoCats(f, sitRow(), c.width);
        for (auto& b : s.brains) {
            b->cat->scale = c.scale;
            // Gives each cat a spot, so that the test can see whether the layout throws it away. A
            // cat that turns round can no longer use a place chosen for its old facing.
            b->spot = Choreographer::Spot{50, 1};
        }
        s.layoutHomes();
        EXPECT_EQ(s.layoutFaceToFace, c.faceToFace) << c.what;
        // The first cat is the left one: facing 1 looks right towards its partner, −1 looks away
        // from it.
        EXPECT_EQ(s.brains[0]->layoutFacing, c.faceToFace ? 1 : -1) << c.what;
        EXPECT_EQ(s.brains[1]->layoutFacing, c.faceToFace ? -1 : 1) << c.what;
        // Only a changed facing asks for a new home.
        for (const auto& b : s.brains) {
            EXPECT_EQ(b->needsRehome, !c.faceToFace) << c.what;
            EXPECT_EQ(b->spot.has_value(), c.faceToFace) << c.what;
        }
    }
}

TEST(StageHomes, ANamedWorldsFacingWinsAndOneCatDecidesNothing) {
    SheetStage f;
    choreo::World world;
    world.name = "wonder";
    // Facing the other cat would give the second one −1, and the world's entry overrides that. The
    // pair still counts as face to face, since that flag follows from the widths alone.
    world.facing["isane"] = 1;
    // The world is set before the cats are loaded, so it is in force for the whole life of the
    // stage.
    choreo::setCurrentWorld(world);
    Stage& s = twoCats(f);
    s.layoutHomes();
    EXPECT_TRUE(s.layoutFaceToFace);
    EXPECT_EQ(s.brains[1]->layoutFacing, 1);

    SheetStage g;
    g.writeSheet("vido", zephrane::testing::restingClips());
    Stage& one = g.load({"vido"});
    one.brains[0]->cat->extents["sitDown"] = {sitRow()};
    one.brains[0]->panelWidth = 60;
    // At scale 5 the cat is 100 pt wide on a 60 pt panel, so a width check would fail. With one
    // cat there is no such check, and the flag keeps the value set below.
    one.brains[0]->cat->scale = 5;
    one.layoutFaceToFace = true;
    one.measured = true;
    one.layoutHomes();
    EXPECT_TRUE(one.layoutFaceToFace);
    EXPECT_EQ(one.brains[0]->layoutFacing, 1);
}

TEST(StageHomes, HomesFromTheEnvironment) {
    const struct {
        const char* what;
        std::map<std::string, std::string> env;
        double x0, shift0, x1;
    } cases[] = {
        {"nothing set", {}, 104.0333, 0, 225.9667},
        {"outer divisor 0.5", {{"ZEPHID_OUTER_DIV", "0.5"}}, 307.9, 0, 22.1},
        {"outer divisor not a number", {{"ZEPHID_OUTER_DIV", "three"}}, 104.0333, 0, 225.9667},
        {"manual inset of one cat", {{"ZEPHID_HOME_IN", "vido:12,emane:3"}}, 116.0333, 12, 225.9667},
    };
    for (const auto& c : cases) {
        SheetStage f;
        // Replaces the process environment by the row's map, copied into the function so that it
        // does not depend on the loop variable.
        choreo::setEnvironmentLookup([env = c.env](std::string_view name) -> std::optional<std::string> {
            auto it = env.find(std::string(name));
            if (it == env.end()) return std::nullopt;
            return it->second;
        });
        Stage& s = twoCats(f);
        s.layoutHomes();
        // Both homes are optional, and the checks below dereference them.
        ASSERT_TRUE(s.brains[0]->layoutHomeX && s.brains[1]->layoutHomeX) << c.what;
        EXPECT_NEAR(*s.brains[0]->layoutHomeX, c.x0, 1e-3) << c.what;
        EXPECT_NEAR(s.brains[0]->homeShift, c.shift0, 1e-9) << c.what;
        EXPECT_NEAR(*s.brains[1]->layoutHomeX, c.x1, 1e-3) << c.what;
        EXPECT_EQ(s.brains[1]->homeShift, 0) << c.what;
    }
}

TEST(StageHomes, ACatWithoutASitExtentKeepsItsHomeAndGetsNoPlacementQueries) {
    SheetStage f;
    Stage& s = twoCats(f);
    auto& b = *s.brains[1];
    b.cat->extents.clear();
    b.layoutHomeX = 42;
    b.homeShift = 3;
    b.obstacles = [] { return std::vector<HostRange>{{1, 2}}; };
    b.otherActing = [] { return Choreographer::OtherActing{{"mine"}, 7}; };
    s.layoutHomes();
    EXPECT_EQ(b.layoutHomeX, 42);
    EXPECT_EQ(b.homeShift, 3);
    EXPECT_EQ(b.obstacles(), std::vector<HostRange>({{1, 2}}));
    EXPECT_EQ(b.otherActing().lastStart, 7);
    EXPECT_EQ(b.otherCat(), s.brains[0]->cat);  // the other queries are there

    // The measured cat's obstacle is the other cat's seated body at its home.
    b.cat->extents["sitDown"] = {sitRow()};
    b.layoutHomeX = 300;
    const auto obstacles = s.brains[0]->obstacles();
    ASSERT_EQ(obstacles.size(), 1u);
    EXPECT_EQ(obstacles[0], *b.cat->hostRange(30, 69, b.cat->sheet().clips.at("sitDown"), 300, b.layoutFacing));
}

TEST(StageHomes, APeekingCatSitsAtItsPeekPlace) {
    SheetStage f;
    Stage& s = twoCats(f);
    auto& b = *s.brains[0];
    b.peek = true;
    s.layoutHomes();
    ASSERT_TRUE(b.sitHomeX());
    // The peek place replaces the usual home rule altogether, so no inward push is recorded
    // either.
    EXPECT_EQ(b.layoutHomeX, b.sitHomeX());
    EXPECT_EQ(b.homeShift, 0);
}

TEST(StageHomes, FrontAndBehindSetTheDrawingOrder) {
    SheetStage f;
    Stage& s = twoCats(f);
    s.layoutHomes();
    // Also checks that the cat's layer and the stage's clip layer share one height, since a
    // difference would put one of them on the wrong side of the other cat.
    const auto z = [&](std::size_t i) {
        auto renderer = std::dynamic_pointer_cast<LayerRenderer>(s.brains[i]->cat->renderer());
        EXPECT_EQ(renderer->layer()->zPosition(), s.clips[i]->zPosition());
        return renderer->layer()->zPosition();
    };
    // The steps build on each other. A cat is drawn at 3 in front, at 2 normally and at 1 when
    // sent behind. Sending the second behind also takes its front place away, and dropping the
    // front afterwards does not lift it from 1.
    const struct {
        const char* what;
        std::function<void()> call;
        bool firstInFront;
        double z0, z1;
    } steps[] = {
        {"second to the front", [&] { s.brains[1]->setFront(true); }, false, 2, 3},
        {"second behind", [&] { s.brains[1]->setBehind(true); }, true, 3, 1},
        {"no front cat: the first is in front", [&] { s.brains[1]->setFront(false); }, true, 3, 1},
    };
    for (const auto& step : steps) {
        step.call();
        EXPECT_EQ(s.brains[0]->inFront, step.firstInFront) << step.what;
        EXPECT_EQ(s.brains[1]->inFront, !step.firstInFront) << step.what;
        EXPECT_EQ(z(0), step.z0) << step.what;
        EXPECT_EQ(z(1), step.z1) << step.what;
    }
}

TEST(StageHomes, WantedPerchesSwitchOnlyUnseenCats) {
    SheetStage f;
    Stage& s = twoCats(f);
    s.wantVisible = false;  // switches happen while the cats are out of sight
    s.perches["low"] = Stage::Perch{10, 50, 100, true};
    auto& lost = *s.brains[0];
    lost.perchId = "low";
    // No such perch exists, so the cat must end up on "top", neither staying on "low" nor keeping
    // an unknown name.
    lost.wantPerch = "nowhere";
    lost.spot = Choreographer::Spot{5, 1};
    auto& busy = *s.brains[1];
    busy.wantPerch = "low";
    // A cat that has entered may be on screen, and moving it to another perch would make it jump;
    // it therefore stays on "top" and keeps its wish for later.
    busy.entered = true;
    busy.pose = "sit";  // but not holding a last picture
    s.wantVisible = false;  // perches switch while the stage is out of sight
    s.applyWantedPerches();
    EXPECT_EQ(lost.perchId, "top");
    EXPECT_TRUE(lost.fadeInOnShow);
    // The spot belonged to the old perch and means nothing on the new one.
    EXPECT_FALSE(lost.spot);
    EXPECT_EQ(busy.perchId, "top");
    EXPECT_EQ(f.eventsNamed("perch"), std::vector<json>({{{"t", "perch"}, {"cat", "vido"}, {"perch", "top"}}}));

    // The wish was kept through the first call, so the same cat switches as soon as it no longer
    // counts as entered, and only then is its event sent.
    busy.entered = false;
    s.applyWantedPerches();
    EXPECT_EQ(busy.perchId, "low");
    EXPECT_EQ(f.eventsNamed("perch").size(), 2u);
}
