// Frame extents on real clips: the measured rows of clip_maker's painters, the cache
// folder as a function of its values, and the cache file's write, read-back and renewal.
#include "engine/core/extents.hpp"
#include "tests/engine/support/clip_maker.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace zephrane {
namespace {

namespace fs = std::filesystem;
using testclips::TempDir;

// Measures small made-up clips and checks the row of numbers for each picture, then the cache that
// spares a second measurement. In a row, slots 0 and 1 are the feet columns, 2 and 3 the body
// columns, 4 the top row, 5 the motion, 6 to 9 the head's columns and rows, and from 10 on a pair
// of columns per horizontal band; -1 means nothing was found. A table is taken from the cache file
// if it fits the clip, and otherwise measured and written there. The clips are really encoded, so
// the expected values also pass through the decoder.
ExtentsRow none34() { return ExtentsRow(Extents::rowLength, -1.f); }

class ExtentsTest : public ::testing::Test {
protected:
    // Encodes the movie and returns the matching ClipInfo. It uses EXPECT because ASSERT cannot be
    // used in a function that returns a value, so a failed encoding is reported and the test goes
    // on.
    ClipInfo clip(const std::string& name, testclips::ClipRequest r, double footRow, bool facingRight = true) {
        ClipInfo c;
        c.name = name;
        c.file = dir_ / (name + "." + testclips::clipExtension());
        c.frames = r.frames;
        c.fps = r.fps;
        c.footRow = footRow;
        c.facingRight = facingRight;
        EXPECT_TRUE(testclips::makeClip(c.file, r));
        return c;
    }
    static testclips::ClipRequest request(int w, int h, int frames, testclips::Painter paint) {
        testclips::ClipRequest r;
        r.width = w;
        r.height = h;
        r.frames = frames;
        r.paint = std::move(paint);
        return r;
    }
    static std::string read(const fs::path& p) {
        std::ifstream in(p);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    TempDir dir_;
};

// A transparent picture with one opaque pixel at (30, 50), foot line 200, 240 rows.
TEST_F(ExtentsTest, singleOpaquePixel) {
    auto c = clip("pixel", request(64, 240, 2, testclips::paintSinglePixel(30, 50)), 200);
    auto t = Extents::measure(c);
    ASSERT_TRUE(t) << t.error().description();
    ASSERT_EQ(t->size(), 2u);
    ExtentsRow want = none34();
    want[2] = want[3] = 30;   // body
    want[4] = 50;             // top
    want[5] = 0;              // motion: both pictures alike
    want[6] = want[7] = 30;   // head columns, zone rows 50 to 110 (w = 0)
    want[8] = 50;             // head rows
    // The head zone goes down 0.4 of the way from the top to the foot line: 50 + floor(150 × 0.4)
    // = 110.
    want[9] = 110;
    // A band is 20 rows high here, so row 50 is in band 50 / 20 = 2, whose pair starts at slot 10
    // + 2 × 2 = 14.
    want[14] = want[15] = 30;  // band 2 holds rows 40 to 59
    EXPECT_EQ((*t)[0], want);
    EXPECT_EQ((*t)[1], want);
}

TEST_F(ExtentsTest, fullyTransparentPictureHasNothing) {
    auto c = clip("clear", request(64, 48, 1, testclips::paintSolid(0, 0, 0, 0)), 40);
    auto t = Extents::measure(c);
    ASSERT_TRUE(t);
    ExtentsRow want = none34();
    // Motion is 0 and not -1 even for an empty picture, because the only picture is compared with
    // itself.
    want[5] = 0;
    ASSERT_EQ(t->size(), 1u);
    EXPECT_EQ((*t)[0], want);
}

// The feet band is the 8 rows above the foot line, cut to the picture.
TEST_F(ExtentsTest, feetBandAtTheEdgesOfThePicture) {
    struct Case {
        const char* name;
        int x, y;  // the opaque pixel
        double footRow;
        float feet;  // expected feet column, -1 for none
    };
    const Case cases[] = {
        {"foot5row4", 10, 4, 5, 10},      // rows -3 to 4: row 4 counts
        {"foot5row5", 10, 5, 5, -1},      // the foot line's own row does not
        {"beyondLast", 12, 47, 500, 12},  // beyond H: the last 8 rows (40 to 47)
        {"beyondAbove", 12, 39, 500, -1},
    };
    for (const auto& k : cases) {
        auto c = clip(k.name, request(64, 48, 1, testclips::paintSinglePixel(k.x, k.y)), k.footRow);
        auto t = Extents::measure(c);
        ASSERT_TRUE(t) << k.name;
        EXPECT_EQ((*t)[0][0], k.feet) << k.name;
        EXPECT_EQ((*t)[0][1], k.feet) << k.name;
        // The body column is found in all four cases, so a -1 for the feet comes from the band's
        // limits and not from a lost pixel.
        EXPECT_EQ((*t)[0][2], static_cast<float>(k.x)) << k.name;
    }
}

// An opaque picture: the head strip lies on the side the clip faces; the bands tile it.
TEST_F(ExtentsTest, headStripFollowsTheFacingAndBandsTileThePicture) {
    auto r = request(64, 48, 1, testclips::paintSolid(40, 80, 120, 255));
    // The two clips differ only in their facing, so a difference in the head columns can come from
    // nothing else.
    auto right = Extents::measure(clip("right", r, 40, true));
    auto left = Extents::measure(clip("left", r, 40, false));
    ASSERT_TRUE(right && left);
    const auto& a = (*right)[0];
    EXPECT_EQ(a[0], 0);
    EXPECT_EQ(a[1], 63);
    // The body spans columns 0 to 63 and the strip takes 0.4 of that, 25.2 columns: 37.8 to 63
    // when facing right, 0 to 25.2 when facing left.
    EXPECT_FLOAT_EQ(a[6], 63 - 0.4f * 63);
    EXPECT_EQ(a[7], 63);
    EXPECT_EQ(a[8], 0);
    EXPECT_EQ(a[9], 16);  // 0 + floor(40 × 0.4)
    for (int j = 0; j < Extents::bands; ++j) {
        EXPECT_EQ(a[10 + 2 * j], 0);
        EXPECT_EQ(a[11 + 2 * j], 63);
    }
    EXPECT_EQ((*left)[0][6], 0);
    EXPECT_FLOAT_EQ((*left)[0][7], 0.4f * 63);
}

TEST_F(ExtentsTest, motionIsMeasuredAgainstTheLastPicture) {
    auto t = Extents::measure(clip("numbers", request(64, 48, 4, testclips::paintFrameNumber), 40));
    ASSERT_TRUE(t);
    ASSERT_EQ(t->size(), 4u);
    EXPECT_GT((*t)[0][5], 0);
    // The last picture is its own reference, so its motion is exactly 0.
    EXPECT_EQ((*t)[3][5], 0);
}

TEST_F(ExtentsTest, missingMovieFailsAndWritesNothing) {
    ClipInfo c;
    c.name = "gone";
    c.file = dir_ / "gone.webm";
    c.frames = 3;
    // The cache folder does not exist either. The movie is measured before anything is created, so
    // a failure leaves no empty folder behind.
    const fs::path cache = dir_ / "cache" / "gone.json";
    auto t = Extents::table("isane", c, cache);
    EXPECT_FALSE(t);
    EXPECT_FALSE(fs::exists(cache.parent_path()));
    // The cache file's name carries the movie's size and time, which a missing movie cannot
    // supply.
    EXPECT_FALSE(Extents::cacheURL("isane", c));
}

TEST(ExtentsFolder, fromItsValues) {
    struct Case {
        const char* xdg;
        const char* home;
        std::optional<std::string> id;
        std::string cat;
        std::optional<fs::path> want;
    };
    // An absolute XDG value wins; an unset, empty or relative one falls back to .cache under home,
    // and with neither there is no folder. An id replaces the first zephrane folder. Cat names
    // such as ".." or "a/b" are refused, as they would lead to a different folder.
    const Case cases[] = {
        {"/x/cache", "/home/u", {}, "isane", fs::path("/x/cache/zephrane/zephrane-extents/isane")},
        {nullptr, "/home/u", {}, "isane", fs::path("/home/u/.cache/zephrane/zephrane-extents/isane")},
        {"", "/home/u", {}, "isane", fs::path("/home/u/.cache/zephrane/zephrane-extents/isane")},
        {"rel/cache", "/home/u", {}, "isane", fs::path("/home/u/.cache/zephrane/zephrane-extents/isane")},
        {"/x/cache", "/home/u", "com.example.app", "emane",
         fs::path("/x/cache/com.example.app/zephrane-extents/emane")},
        {nullptr, nullptr, {}, "isane", std::nullopt},
        {"/x/cache", "/home/u", {}, "..", std::nullopt},
        {"/x/cache", "/home/u", {}, "a/b", std::nullopt},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(extentsFolder(k.xdg, k.home, k.id, k.cat), k.want) << (k.xdg ? k.xdg : "-") << " " << k.cat;
    }
}

TEST(ExtentsFileName, carriesSizeTimeAndFootLine) {
    ClipInfo c;
    c.name = "walk";
    c.footRow = 84.9;
    c.padTopPx = 2;
    // The foot line includes the top padding and loses its fraction: 84.9 + 2 = 86.9 gives 86.
    EXPECT_EQ(extentsFileName(c, 12345, 1700000000), "walk-12345-1700000000-86-v5.json");
}

TEST_F(ExtentsTest, cacheIsWrittenWholeReadBackAndRenewed) {
    auto c = clip("walk", request(64, 48, 3, testclips::paintFrameNumber), 40);
    const fs::path cache = dir_ / "cache" / "isane" / "walk.json";
    auto first = Extents::table("isane", c, cache);
    ASSERT_TRUE(first);
    ASSERT_TRUE(fs::exists(cache));
    EXPECT_EQ(decodeExtents(read(cache)), *first);
    // Just one entry in the folder: no temporary file is left beside the cache.
    EXPECT_EQ(std::distance(fs::directory_iterator(cache.parent_path()), fs::directory_iterator{}), 1);

    // A fitting cached table is trusted as it is, even with a shorter later row.
    ExtentsTable edited = *first;
    // A value that measuring would not give, so getting it back proves that the table came from
    // the file.
    edited[0][0] = 7;
    edited[2].resize(4);
    ASSERT_TRUE(writeFileAtomically(cache, encodeExtents(edited)));
    EXPECT_EQ(Extents::table("isane", c, cache), edited);

    // One that does not fit the clip (rows, first row's length, not JSON) is measured again.
    for (const std::string& bad : {encodeExtents({(*first)[0]}), std::string("[[1,2,3],[1],[1]]"), std::string("[[")}) {
        // In turn: one row for a clip of three frames, a first row of three numbers, and text that
        // does not parse.
        ASSERT_TRUE(writeFileAtomically(cache, bad));
        EXPECT_EQ(Extents::table("isane", c, cache), *first) << bad;
        // The unfit file is also replaced, so the next call can use the cache again.
        EXPECT_EQ(decodeExtents(read(cache)), *first) << bad;
    }
}

TEST_F(ExtentsTest, touchingTheMovieRenamesItsCacheFile) {
    auto c = clip("sit", request(64, 48, 1, testclips::paintFrameNumber), 40);
    auto before = Extents::cacheURL("isane", c);
    if (!before) GTEST_SKIP() << "no cache folder in this environment";
    // Changes only the time and not the content. That is enough for a new file name, so a table
    // made for the older movie is no longer found.
    fs::last_write_time(c.file, fs::last_write_time(c.file) + std::chrono::seconds(5));
    auto after = Extents::cacheURL("isane", c);
    ASSERT_TRUE(after);
    EXPECT_NE(before->filename(), after->filename());
    EXPECT_EQ(before->parent_path(), after->parent_path());
}

TEST_F(ExtentsTest, atomicWriteReplacesWholeAndReportsFailure) {
    const fs::path f = dir_ / "t.json";
    ASSERT_TRUE(writeFileAtomically(f, "old and longer"));
    // The shorter text must replace the longer one completely, with no tail of the old text
    // remaining.
    ASSERT_TRUE(writeFileAtomically(f, "new"));
    EXPECT_EQ(read(f), "new");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator{}), 1);
    // The parent folder is not created here, so the write fails and returns a message instead of
    // throwing.
    auto failed = writeFileAtomically(dir_ / "missing" / "t.json", "x");
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().find("extents: cannot create"), std::string::npos);
}

}  // namespace
}  // namespace zephrane
