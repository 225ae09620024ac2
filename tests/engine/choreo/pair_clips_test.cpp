// The pair sheet's "pair" objects read into pair clips, with their three error texts, and
// the fit of a pair clip's seats against where the birds' bodies are.
#include "engine/choreo/pair_clips.hpp"
#include "tests/engine/choreo/support/pair_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace zephrane::choreo::testing {
namespace {

// Builds a seat the reader accepts. bodyPx is raw json so that a test can pass an empty range or
// three numbers, and frame 2.9 shows that the reader cuts the fraction instead of rounding.
json seat(json bodyPx, std::string facing = "right") {
    return {{"rest", {{"clip", "rest"}, {"frame", 2.9}}}, {"bodyPx", std::move(bodyPx)}, {"footRow", 44},
            {"facing", std::move(facing)}};
}
// The first argument is vido's seat and the second duvedo's, while the parsed seats come out the
// other way round, with duvedo at index 0. A call with one argument changes vido alone.
json twoCats(json a = seat({10, 20}), json b = seat({30, 40})) { return {{"cats", {{"vido", a}, {"duvedo", b}}}}; }

// A sheet that fails to load is reported but yields an empty result, so the failed value is not
// dereferenced.
PairClipsRead readRoots(const std::vector<std::filesystem::path>& roots) {
    const auto sheet = SpriteSheet::load("paar", roots, false);
    EXPECT_TRUE(sheet) << (sheet ? "" : sheet.error().description());
    return sheet ? parsePairClips(*sheet, roots) : PairClipsRead{};
}

bool hasError(const PairClipsRead& r, const std::string& text) {
    return std::find(r.errors.begin(), r.errors.end(), text) != r.errors.end();
}

TEST(PairClips, seatsDefaultsAndClamps) {
    testclips::TempDir root;
    json extra = twoCats(seat({10, 11}, "left"), seat({30, 40}, "Left"));
    // With 20 frames the last index is 19, so 99 is clamped to 19; in low, -3 is clamped to 0.
    extra["entryFrame"] = 99;
    extra["tolPt"] = "0.5";
    extra["chainOnly"] = "yes";
    writePairSheet(root.path(),
                   {{"duet", {{"frames", 20}, {"pair", extra}}},
                    {"low", {{"pair", {{"cats", twoCats()["cats"]}, {"entryFrame", -3}, {"moods", {"low", "stale"}},
                                       {"scaleOf", "vido"}, {"tolPt", 0.25}}}}},
                    {"coda", {{"pair", {{"chainOnly", true}, {"entryFrame", 4.7}, {"moods", {"low", 3}}}}}},
                    {"plain", {{"pair", twoCats()}}}},
                   false);
    const auto r = readRoots({root.path()});
    EXPECT_TRUE(r.errors.empty());
    ASSERT_EQ(r.clips.size(), 4u);

    const auto& duet = r.clips.at("duet");
    ASSERT_EQ(duet.seats.size(), 2u);
    EXPECT_EQ(duet.seats[0].cat, "duvedo");  // by name, not in the order of the file
    EXPECT_EQ(duet.seats[1].cat, "vido");
    // No scaleOf is given here. The same default shows up in coda, which has no seats.
    EXPECT_EQ(duet.scaleOf, "duvedo");
    EXPECT_EQ(duet.seats[1].bodyPx, (std::pair<double, double>{10, 11}));
    EXPECT_EQ(duet.seats[1].facing, -1);
    EXPECT_EQ(duet.seats[0].facing, 1);  // "Left" is not "left"
    EXPECT_EQ(duet.seats[0].restFrame, 2);
    EXPECT_EQ(duet.seats[0].rest, "rest");
    EXPECT_EQ(duet.entryFrame, 19);
    EXPECT_EQ(duet.tolPt, 0.4);  // a text is not a number
    EXPECT_FALSE(duet.chainOnly);  // nor is "yes" true
    EXPECT_FALSE(duet.moods);
    EXPECT_EQ(duet.info.frames, 20);

    const auto& low = r.clips.at("low");
    EXPECT_EQ(low.entryFrame, 0);
    EXPECT_EQ(low.scaleOf, "vido");
    EXPECT_EQ(low.tolPt, 0.25);
    EXPECT_EQ(low.moods, (NameSet{"low", "stale"}));

    const auto& coda = r.clips.at("coda");
    EXPECT_TRUE(coda.chainOnly);
    EXPECT_TRUE(coda.seats.empty());
    EXPECT_EQ(coda.scaleOf, "duvedo");
    EXPECT_EQ(coda.entryFrame, 4);
    EXPECT_FALSE(coda.moods);  // a list holding a number is no list of moods
    EXPECT_EQ(r.clips.at("plain").entryFrame, 0);
}

TEST(PairClips, errorsAndRoots) {
    testclips::TempDir first, second, broken;
    // vido's range is empty, as x1 must be greater than x0, and duvedo's rest names no clip. Each
    // bad seat gets its own error.
    json badSeats = twoCats(seat({10, 10}), {{"rest", {{"frame", 1}}}, {"bodyPx", {1, 2}}, {"footRow", 4}});
    // The clip "yes" still needs cats because a text does not count as chainOnly. "listed" has two
    // seats, but in an array without cat names. In the last three clips duvedo's seat is good,
    // which shows that one bad seat is enough to drop a clip.
    writePairSheet(first.path(),
                   {{"twice", {{"pair", twoCats(seat({1, 5}))}}},
                    {"mended", {{"pair", badSeats}}},
                    {"nopair", json::object()},
                    {"textpair", {{"pair", "duet"}}},
                    {"empty", {{"pair", json::object()}}},
                    {"one", {{"pair", {{"cats", {{"vido", seat({1, 2})}}}}}}},
                    {"three", {{"pair", {{"cats", {{"a", seat({1, 2})}, {"b", seat({1, 2})}, {"c", seat({1, 2})}}}}}}},
                    {"listed", {{"pair", {{"cats", {seat({1, 2}), seat({3, 4})}}}}}},
                    {"yes", {{"pair", {{"chainOnly", "yes"}}}}},
                    {"oneBad", {{"pair", twoCats(seat({5, 4}))}}},
                    {"noFoot", {{"pair", twoCats({{"rest", {{"clip", "r"}}}, {"bodyPx", {1, 2}}})}}},
                    {"threeNumbers", {{"pair", twoCats(seat({1, 2, 3}))}}}},
                   false);
    writePairSheet(second.path(), {{"twice", {{"pair", twoCats(seat({7, 9}))}}}, {"mended", {{"pair", twoCats()}}}},
                   false);
    // A sheet the pair reader cannot use is passed over without a word.
    std::filesystem::create_directories(broken.path() / "paar");
    std::ofstream(broken.path() / "paar" / "sprite.json") << "{\"clips\": ";
    // The broken root goes to the pair reader alone; the sheet itself is loaded from the two good
    // roots.
    const auto sheet = SpriteSheet::load("paar", {first.path(), second.path()}, false);
    ASSERT_TRUE(sheet);
    const auto r = parsePairClips(*sheet, {broken.path(), first.path(), second.path()});

    EXPECT_EQ(r.clips.at("twice").seats[1].bodyPx.first, 1);  // the first root wins
    ASSERT_TRUE(r.clips.contains("mended"));                    // bad in the first, read from the second
    // Errors from the first root stay in the list although the second root supplied a good clip.
    EXPECT_TRUE(hasError(r, "mended/duvedo: rest.clip, bodyPx [x0, x1], footRow"));
    EXPECT_TRUE(hasError(r, "mended/vido: rest.clip, bodyPx [x0, x1], footRow"));
    for (const char* n : {"nopair", "textpair"}) EXPECT_TRUE(hasError(r, std::string(n) + ": no \"pair\"")) << n;
    for (const char* n : {"empty", "one", "three", "listed", "yes"}) {
        EXPECT_TRUE(hasError(r, std::string(n) + ": no pair.cats (two cats)")) << n;
        EXPECT_FALSE(r.clips.contains(n)) << n;
    }
    for (const char* n : {"oneBad", "noFoot", "threeNumbers"}) {
        EXPECT_TRUE(hasError(r, std::string(n) + "/vido: rest.clip, bodyPx [x0, x1], footRow")) << n;
        EXPECT_FALSE(r.clips.contains(n)) << n;
    }
    // The 12 errors are two seats of mended, two clips without a pair object, five without two
    // cats and three with one bad seat. The unreadable sheet adds none.
    EXPECT_EQ(r.errors.size(), 2u + 2u + 5u + 3u);
    EXPECT_TRUE(parsePairClips(*sheet, {}).clips.empty());
}

TEST(PairClips, clipsTheSheetDidNotLoadAreSkipped) {
    testclips::TempDir root;
    writePairSheet(root.path(), {{"here", {{"pair", twoCats()}}}, {"gone", {{"pair", json::object()}}}}, false);
    // The entry stays in the sheet's json but its clip file is gone. Its empty pair object would
    // otherwise give the "no pair.cats" error, so the empty error list shows that the skip comes
    // first.
    std::filesystem::remove(root.path() / "paar" / ("gone." + testclips::clipExtension()));
    const auto r = readRoots({root.path()});
    EXPECT_TRUE(r.clips.contains("here"));
    EXPECT_FALSE(r.clips.contains("gone"));
    EXPECT_TRUE(r.errors.empty());
}

TEST(PairClips, fit) {
    PairClip c;
    c.info.footRow = 44;
    c.seats = {{.cat = "a", .bodyPx = {10, 29}, .footRow = 44}, {.cat = "b", .bodyPx = {60, 79}, .footRow = 44}};
    struct Case {
        const char* what;
        std::vector<HostRange> bodies;
        double k;
        double footB;
        std::vector<double> residuals;
        double originX, shift, sizeDiff;
    };
    // The last body pixel counts: 10 to 29 is 20 px, or 10 pt at k 0.5. A body's centre less its
    // seat's scaled centre gives an origin, 115 - 20 * 0.5 = 105 and 140 - 70 * 0.5 = 105. With
    // the second bird 2 pt further right its origin is 107, so the pair settles at 106 and each
    // bird is off by 1.
    const std::vector<Case> cases{
        {"exactly the seats' distance", {{110, 120}, {135, 145}}, 0.5, 44, {0, 0}, 105, 0, 0},
        {"a foot row 2 px off at k 0.5", {{110, 120}, {135, 145}}, 0.5, 46, {0, 0}, 105, 1.0, 0},
        {"one bird 2 pt too far right", {{110, 120}, {137, 147}}, 0.5, 44, {1, 1}, 106, 1, 0},
        {"a wider bird", {{110, 122}, {135, 145}}, 0.5, 44, {0.5, 0.5}, 105.5, 0.5, 2},
        {"one body: the feet still count", {{110, 120}}, 0.5, 47, {0}, 105, 1.5, 0},
        {"no bodies", {}, 1, 44, {}, 0, 0, 0},
    };
    for (const auto& t : cases) {
        // Seat b's foot row is compared with the clip's 44 and scaled by k: 46 gives 2 * 0.5 = 1
        // pt and 47 gives 1.5. It counts even when b has no body in the list.
        c.seats[1].footRow = t.footB;
        const auto f = c.fit(t.bodies, t.k);
        EXPECT_EQ(f.residuals, t.residuals) << t.what;
        EXPECT_DOUBLE_EQ(f.originX, t.originX) << t.what;
        EXPECT_DOUBLE_EQ(f.shift, t.shift) << t.what;
        EXPECT_DOUBLE_EQ(f.sizeDiff, t.sizeDiff) << t.what;
    }
}

}  // namespace
}  // namespace zephrane::choreo::testing
