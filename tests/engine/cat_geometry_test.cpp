// Cat picture geometry: picture columns and rows to host points for either facing, the
// ranges read from the extents rows, band overlaps behind hits and face covering.
#include "engine/core/cat.hpp"
#include "engine/core/layer_renderer.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace zephrane {
namespace {

ClipInfo clip(const std::string& name = "sit") {
    ClipInfo c;
    c.name = name;
    c.pxPerPt = 2;
    c.mirrorPx = 100;
    c.width = 200;
    c.heightPx = 120;
    c.footRow = 100;
    c.padTopPx = 8;
    return c;
}

Cat makeCat(double groundY = 0) {
    return Cat("isane", SpriteSheet{}, std::make_shared<LayerRenderer>(2.0), groundY, 0.5);
}

// A row with body 60 to 139 and, in every band, columns 80 to 119; no feet, head 80 to 90.
ExtentsRow row() {
    ExtentsRow r(Extents::rowLength, -1.f);
    r[2] = 60;
    r[3] = 139;
    r[6] = 80;
    r[7] = 90;
    r[8] = 10;
    r[9] = 40;
    for (int j = 0; j < Extents::bands; ++j) {
        r[static_cast<std::size_t>(10 + 2 * j)] = 80;
        r[static_cast<std::size_t>(11 + 2 * j)] = 119;
    }
    return r;
}

TEST(CatGeometry, columnsMirrorAboutTheMirrorColumn) {
    const Cat cat = makeCat();
    const ClipInfo c = clip();
    struct Case {
        float a, b;
        double facing;
        HostRange want;
    };
    const Case cases[] = {
        {80, 119, 1, {90, 110}}, {80, 119, -1, {90, 110}}, {60, 79, 1, {80, 90}}, {60, 79, -1, {110, 120}},
    };
    for (const auto& k : cases) EXPECT_EQ(cat.hostRange(k.a, k.b, c, 50, k.facing), k.want) << k.a << " " << k.facing;
    EXPECT_EQ(cat.hostX(100, c, 50, 1), 100);
    EXPECT_EQ(cat.hostX(100, c, 50, -1), 100);
    for (double facing : {1.0, -1.0}) {
        for (double col : {0.0, 37.5, 100.0, 180.0}) {
            const double h = cat.hostX(col, c, 50, facing);
            EXPECT_DOUBLE_EQ(cat.standX(col, c, h, facing), 50);
        }
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(cat.hostRange(-1, 5, c, 0, 1));
    EXPECT_FALSE(cat.hostRange(5, 4, c, 0, 1));
    EXPECT_FALSE(cat.hostRange(nan, 4, c, 0, 1));
    EXPECT_FALSE(cat.hostRange(1, nan, c, 0, 1));
}

TEST(CatGeometry, rowsRiseFromTheGroundLine) {
    Cat cat = makeCat(20);
    cat.scale = 2;  // 1 pt per px
    const ClipInfo c = clip();
    EXPECT_EQ(cat.rowY(c, 108), 20);
    EXPECT_EQ(cat.rowY(c, 98), 30);
}

TEST(CatGeometry, rangesAndHeadFromTheFramesRow) {
    Cat cat = makeCat();
    const ClipInfo c = clip();
    EXPECT_FALSE(cat.ranges(c, 0, 50, 1));
    cat.extents["sit"] = {};
    EXPECT_FALSE(cat.ranges(c, 0, 50, 1));
    ExtentsRow second = row();
    second[0] = 90;
    second[1] = 109;
    second[8] = -1;  // no head
    cat.extents["sit"] = {row(), second};
    auto first = cat.ranges(c, -5, 50, 1);  // clamped to the first row
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->feet);
    EXPECT_EQ(first->body, (HostRange{80, 120}));
    auto last = cat.ranges(c, 99, 50, 1);  // clamped to the last
    ASSERT_TRUE(last && last->feet);
    EXPECT_EQ(*last->feet, (HostRange{95, 105}));
    auto head = cat.headRect(c, 0, 50, 1);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->x, (HostRange{90, 95.5}));
    EXPECT_EQ(head->y, (HostRange{34, 49}));  // rows 40 and 10 above ground at 0.5 pt per px
    EXPECT_FALSE(cat.headRect(c, 1, 50, 1));
    cat.extents["sit"] = {ExtentsRow{1, 2}};  // a short row answers, never fails
    EXPECT_TRUE(cat.ranges(c, 0, 50, 1));
    EXPECT_FALSE(cat.headRect(c, 0, 50, 1));
    EXPECT_EQ(cat.covers(c, 0, 50, 1, {{0, 500}, {-500, 500}}), 0);
}

TEST(CatGeometry, bandOverlapBehindHitsAndCovers) {
    Cat cat = makeCat();
    const ClipInfo c = clip();
    ExtentsRow r = row();
    r[10] = -1;  // band 0 (the top) empty, whatever its right column says
    r[11] = 500;
    cat.extents["sit"] = {r};
    // Band 1 runs 44 to 49 pt up (top 54, 5 pt per band), columns 80 to 119 at 90 to 110.
    struct Case {
        HostRect rect;
        double want;
    };
    const Case cases[] = {
        {{{0, 500}, {45, 46}}, 20},
        {{{100, 105}, {45, 46}}, 5},
        {{{0, 500}, {50, 53}}, 0},   // only the empty top band is at that height
        {{{0, 500}, {60, 70}}, 0},   // above the picture
        {{{110, 120}, {45, 46}}, 0}, // touching the band's edge
    };
    for (const auto& k : cases)
        EXPECT_DOUBLE_EQ(cat.covers(c, 0, 50, 1, k.rect), k.want) << k.rect.x.lower << " " << k.rect.y.lower;
}

TEST(CatGeometry, hitsAndFacesNeedAShownPicture) {
    Cat cat = makeCat();
    Cat other = makeCat();
    EXPECT_FALSE(cat.hits(100, 45));
    EXPECT_FALSE(cat.near(100, 45, 10));
    EXPECT_EQ(cat.coversFaceOf(other), 0);
}

}  // namespace
}  // namespace zephrane
