// Root curves, clip travel, turn shift and stage room.
#include "engine/core/root_curve.hpp"

#include <gtest/gtest.h>

#include "engine/core/sprite_sheet.hpp"

namespace zephrane {
namespace {

// A curve of n frames holds n + 1 running sums starting at 0, so the reach of {1, 2, 3} is 0 to 6,
// not 1 to 6. A frame count of 0 or below leaves the single entry 0.
TEST(RootCurve, BuildsTheCumulativeCurve) {
    const struct {
        std::vector<double> slide;
        int frames;
        std::vector<double> cum;
        double min, max;
    } cases[] = {
        {{1, 2, 3}, 3, {0, 1, 3, 6}, 0, 6},
        {{-2, 4}, 4, {0, -2, 2, 2, 2}, -2, 2},  // short list: missing steps are 0
        {{1, 1, 1, 1}, 2, {0, 1, 2}, 0, 2},     // steps beyond the frames are ignored
        {{5}, 0, {0}, 0, 0},
        {{5}, -3, {0}, 0, 0},
    };
    for (const auto& c : cases) {
        const RootCurve curve(c.slide, c.frames);
        EXPECT_EQ(curve.cum, c.cum);
        EXPECT_EQ(curve.frames(), static_cast<int>(c.cum.size()) - 1);
        EXPECT_EQ(curve.total(), c.cum.back());
        EXPECT_EQ(curve.reach().min, c.min);
        EXPECT_EQ(curve.reach().max, c.max);
    }
}

// Expected values follow floor division into a pass and a place, with 6 px a pass: frame 8 is two
// passes and place 2, 12 + 3 = 15; frame -1 is pass -1 at place 2, -6 + 3 = -3.
TEST(RootCurve, ReadsAtVirtualFramesAcrossPasses) {
    const std::vector<double> slide{1, 2, 3};
    const RootCurve curve(slide, 3);
    const struct {
        long long v;
        double at;
    } cases[] = {{0, 0}, {1, 1}, {2, 3}, {3, 6}, {4, 7}, {8, 15}, {-1, -3}, {-2, -5}, {-3, -6}, {-4, -9}};
    for (const auto& c : cases) EXPECT_EQ(curve.at(c.v), c.at) << c.v;

    // Without frames there is no pass length to divide by, so at() has to answer 0.
    const RootCurve still({}, 0);
    EXPECT_EQ(still.frames(), 0);
    for (const long long v : {-5LL, 0LL, 7LL}) EXPECT_EQ(still.at(v), 0);
    EXPECT_EQ(RootCurve().at(3), 0);
}

// Entry before - 1 is read, held to the list's ends: 2 gives 9, -3 gives 5, 10 gives 12. The net
// travel counts once the list is empty.
TEST(RootCurve, TravelIsHeldToTheTravelList) {
    ClipInfo clip;
    clip.travelPx = {5, 9, 12};
    clip.travelNetPx = 40;
    const struct {
        long long before;
        double travel;
    } cases[] = {{-3, 5}, {0, 5}, {1, 5}, {2, 9}, {3, 12}, {10, 12}};
    for (const auto& c : cases) EXPECT_EQ(clip.travel(c.before), c.travel) << c.before;

    clip.travelPx.clear();
    for (const long long v : {0LL, 2LL, 99LL}) EXPECT_EQ(clip.travel(v), 40);
}

// The shift is width - 2 * mirrorPx + shiftPx, here 200 - 180 + 4 = 24.
TEST(RootCurve, TurnShiftIsTheMirrorMoveAndTheClipShift) {
    ClipInfo clip;
    clip.width = 200;
    clip.mirrorPx = 100;
    EXPECT_EQ(SpriteSheet::turnShiftPx(clip), 0);
    clip.mirrorPx = 90;
    clip.shiftPx = 4;
    EXPECT_EQ(SpriteSheet::turnShiftPx(clip), 24);
}

// Room above is (padTopPx + footRow) / pxPerPt and room below is the rest of the height. The tall
// clip needs (140 - 80) / 2 = 30 below, more than the sheet's own 10.
TEST(RootCurve, StageRoomCoversEveryClip) {
    SpriteSheet sheet;
    sheet.height = 100;
    sheet.footRow = 80;
    sheet.pxPerPt = 2;
    EXPECT_EQ(sheet.ptPerPx(), 0.5);
    EXPECT_EQ(sheet.stageRoom().above, 40);
    EXPECT_EQ(sheet.stageRoom().below, 10);

    ClipInfo clip;
    clip.footRow = 80;
    clip.heightPx = 140;
    clip.pxPerPt = 2;
    sheet.clips["tall"] = clip;
    const StageRoom flat = sheet.stageRoom();
    EXPECT_EQ(flat.above, 40);
    EXPECT_EQ(flat.below, 30);

    // The same pictures with 20 rows added on top: more room above, the same below.
    sheet.clips["tall"].padTopPx = 20;
    sheet.clips["tall"].heightPx = 160;
    const StageRoom padded = sheet.stageRoom();
    EXPECT_EQ(padded.above, flat.above + 20 / 2.0);
    EXPECT_EQ(padded.below, flat.below);
}

}  // namespace
}  // namespace zephrane
