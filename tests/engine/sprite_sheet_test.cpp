// Sprite sheets: load errors, clip fields and their defaults, variants, layered folders,
// joins and stories, alpha modes, and the generated stand-in sprite set.
#include "engine/core/sprite_sheet.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>

#include "engine/core/pose_words.hpp"

namespace zephrane {
namespace {

namespace fs = std::filesystem;

// Owns a folder under the system's temporary path for the life of the object. The random suffix
// keeps test runs that overlap from writing into the same folder.
class TempDir {
public:
    TempDir() {
        std::random_device rd;
        path_ = fs::temp_directory_path() / ("sprite-sheet-" + std::to_string(rd()));
        fs::create_directories(path_);
    }
    ~TempDir() {
        // The error_code overload reports a failed removal without throwing, which matters because
        // an exception leaving a destructor would end the whole test program.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Search folders r0, r1, ... in a temporary folder; files are written under them.
class Roots {
public:
    explicit Roots(int count) {
        for (int i = 0; i < count; ++i) {
            dirs_.push_back(tmp_.path() / ("r" + std::to_string(i)));
            fs::create_directories(dirs_.back());
        }
    }
    // Parent folders are made on the way, so putting "kit/sprite.json/x" turns sprite.json itself
    // into a folder, which one failure case relies on. With the default text the file is empty;
    // that is enough for a movie here, since these loads need it to exist but not to decode.
    void put(int root, const std::string& file, const std::string& text = "") const {
        const fs::path path = dirs_[static_cast<std::size_t>(root)] / file;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }
    const std::vector<fs::path>& dirs() const { return dirs_; }
    fs::path dir(int root) const { return dirs_[static_cast<std::size_t>(root)]; }
    // "{0}", "{1}" stand for the folders.
    std::string expand(std::string text) const {
        for (std::size_t i = 0; i < dirs_.size(); ++i) {
            const std::string mark = "{" + std::to_string(i) + "}";
            // The search starts again after each replacement, so a mark that occurs more than once
            // in the text is replaced throughout.
            for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark)) {
                text.replace(at, mark.size(), dirs_[i].string());
            }
        }
        return text;
    }
    // The sheet name is fixed to "kit", so a test's files must go under "kit/" in a root to be
    // found. Roots are searched in index order, which makes r0 the layer with the highest
    // priority.
    std::expected<SpriteSheet, SpriteError> load(bool assumePremultiplied = false) const {
        return SpriteSheet::load("kit", dirs_, assumePremultiplied);
    }

private:
    // Keeps the files on disk as long as this object lives; paths taken from dirs() or a loaded
    // sheet point to nothing afterwards.
    TempDir tmp_;
    std::vector<fs::path> dirs_;
};

// One file to write before a load. Leaving out the text gives an empty file, the usual form for a
// movie in the failure table.
struct FileSpec {
    int root;
    std::string file;
    std::string text = "";
};

// A fragment without braces, so that it can be spliced into a larger object. Its values return in
// later expectations: the default mirror line, for one, is half of the width 100.
constexpr const char* kDims = R"("width": 100, "height": 80, "footRow": 70)";

// The argument must be a complete JSON value with its own braces. The result has its opening brace
// at index 0, and a later test inserts further keys at index 1 on that basis.
std::string sheetWith(const std::string& clips) { return std::string("{") + kDims + ", \"clips\": " + clips + "}"; }

// The texts differ by stage. A fault found in a single file carries that file's full path, while a
// fault in the merged sheet or in a clip carries the short name, such as "kit/sprite.json" or
// "kit/walk". A missing sheet lists the folders searched, in order.
TEST(SpriteSheetLoad, FailuresNameTheirCause) {
    const std::string walk = R"({"walk": {"hevc": "walk.mov", "frames": 4, "fps": 12}})";
    const struct {
        const char* what;
        int roots;
        std::vector<FileSpec> files;
        std::string expected;
        // Set where the message ends in the JSON library's own parse error; comparing just the
        // start keeps the test independent of that wording.
        bool prefix = false;
    } cases[] = {
        {"no sheet anywhere", 2, {{1, "other/sprite.json", sheetWith(walk)}},
         R"(missing: kit/sprite.json in ["{0}", "{1}"])"},
        {"no search folders", 0, {}, "missing: kit/sprite.json in []"},
        {"top value is an array", 1, {{0, "kit/sprite.json", "[]"}}, "invalid: {0}/kit/sprite.json: no clips"},
        {"empty object", 1, {{0, "kit/sprite.json", "{}"}}, "invalid: {0}/kit/sprite.json: no clips"},
        {"no clips key", 1, {{0, "kit/sprite.json", std::string("{") + kDims + "}"}},
         "invalid: {0}/kit/sprite.json: no clips"},
        {"a clip entry that is no object", 1,
         {{0, "kit/sprite.json", sheetWith(R"({"walk": {"hevc": "walk.mov"}, "sit": 3})")}},
         "invalid: {0}/kit/sprite.json: no clips"},
        {"a bad first folder is not rescued by a good second", 2,
         {{0, "kit/sprite.json", R"({"clips": []})"}, {1, "kit/sprite.json", sheetWith(walk)}, {1, "kit/walk.mov"}},
         "invalid: {0}/kit/sprite.json: no clips"},
        {"no footRow", 1,
         {{0, "kit/sprite.json", R"({"width": 10, "height": 10, "clips": {"walk": {}}})"}},
         "invalid: kit/sprite.json: width/height/footRow"},
        {"width is text", 1,
         {{0, "kit/sprite.json", R"({"width": "10", "height": 10, "footRow": 9, "clips": {"walk": {}}})"}},
         "invalid: kit/sprite.json: width/height/footRow"},
        {"the base is the layer with a walk clip", 2,
         {{0, "kit/sprite.json", sheetWith(R"({"sit": {}})")},
          {1, "kit/sprite.json", R"({"height": 10, "footRow": 9, "clips": {"walk": {}}})"}},
         "invalid: kit/sprite.json: width/height/footRow"},
        {"rootPx of another folder's engine.json disagrees with frames", 2,
         {{0, "kit/sprite.json", sheetWith(walk)},
          {0, "kit/walk.mov"},
          {1, "kit/engine.json", R"({"clips": {"walk": {"rootPx": [1, 2, 3]}}})"}},
         "invalid: kit/walk: engine.json rootPx has 3 entries, the clip 4 frames"},
        {"no frames and no root list", 1,
         {{0, "kit/sprite.json", sheetWith(R"({"walk": {"hevc": "walk.mov", "fps": 12}})")}, {0, "kit/walk.mov"}},
         "invalid: kit/walk: frames/fps"},
        {"fps is text", 1,
         {{0, "kit/sprite.json", sheetWith(R"({"walk": {"hevc": "walk.mov", "frames": 2, "fps": "12"}})")},
          {0, "kit/walk.mov"}},
         "invalid: kit/walk: frames/fps"},
        {"zero frames", 1,
         {{0, "kit/sprite.json", sheetWith(R"({"walk": {"hevc": "walk.mov", "frames": 0, "fps": 12}})")},
          {0, "kit/walk.mov"}},
         "invalid: kit/walk: frames/fps"},
        {"sprite.json is not JSON", 1, {{0, "kit/sprite.json", "{\"clips\": "}},
         "{0}/kit/sprite.json: [json.exception.parse_error", true},
        {"a later folder's engine.json is not JSON", 2,
         {{0, "kit/sprite.json", sheetWith(walk)}, {0, "kit/walk.mov"}, {1, "kit/engine.json", "{,}"}},
         "{1}/kit/engine.json: [json.exception.parse_error", true},
        {"sprite.json is a folder", 1, {{0, "kit/sprite.json/x", ""}}, "{0}/kit/sprite.json: Is a directory"},
    };
    for (const auto& c : cases) {
        // A new set of folders for each case, so files of one case can't satisfy or spoil the
        // next.
        const Roots roots(c.roots);
        for (const auto& f : c.files) roots.put(f.root, f.file, f.text);
        const auto sheet = roots.load();
        // This has to stop the test, not merely record a failure: calling error() on an expected
        // that holds a value is undefined behaviour.
        ASSERT_FALSE(sheet.has_value()) << c.what;
        const std::string expected = roots.expand(c.expected);
        if (c.prefix) EXPECT_EQ(sheet.error().description().substr(0, expected.size()), expected) << c.what;
        else EXPECT_EQ(sheet.error().description(), expected) << c.what;
    }
}

// The walk entry mixes usable values with wrong types and sizes that are too small, and most of
// them must fall back quietly instead of failing the load. The other entries cover the remaining
// fields and the ways in which a clip is left out.
TEST(SpriteSheetLoad, ReadsClipFieldsAndTheirDefaults) {
    const Roots roots(1);
    roots.put(0, "kit/sprite.json", R"({
      "width": 100, "height": 80, "footRow": 70, "extents": {"sit": [100, 140], "walk": [1, 2, 3]},
      "clips": {
        "walk": {"hevc": "walk.mov", "fps": 12, "slidePx": [1, 2, 3], "loop": true, "restFrames": [0, 2.7],
                 "travelPx": [1, "x"], "travelNetPx": 5, "widthPx": 90, "heightPx": 60, "padTopPx": -4,
                 "offsetPx": 3, "walkFrameAfter": 2.9, "shiftPx": 1.5, "joinOut": 1, "joinIn": "0",
                 "alpha": "premultiplied",
                 "joins": {"sitdown": {"joinOut": 2, "joinIn": 0, "verdict": "ok"},
                           "sit": {"joinOut": 9, "joinIn": 1, "verdict": "FAIL"},
                           "groom": {"verdict": "FAIL"}, "turn": 5}},
        "sitdown": {"hevc": "sitdown.mov", "frames": 4, "fps": 10, "facing": "left", "endsFacing": "back",
                    "startsIn": "SLEEP", "endsIn": "perch", "widthPx": 120, "heightPx": 100, "padTopPx": 6,
                    "travelPx": [4, 8], "loop": 1},
        "sit": {"hevc": "sit.mov", "frames": 2, "fps": 5},
        "groomFace": {"hevc": "groom.mov", "frames": 1, "fps": 5, "endCenterPx": 44, "sitCenterPx": 33},
        "groomFace2": {"hevc": "groom.mov", "frames": 1, "fps": 5, "sitCenterPx": 33, "endsFacing": "right"},
        "gone": {"hevc": "gone.mov", "frames": 0},
        "unnamed": {"fps": "x"},
        "badName": {"hevc": 7, "frames": 1, "fps": 1}
      }})");
    // gone.mov is deliberately not written. Its entry has zero frames, which is an error for a
    // clip whose movie exists, so the load succeeding shows that a missing movie drops the clip
    // before its frames are checked.
    for (const char* movie : {"walk.mov", "sitdown.mov", "sit.mov", "groom.mov"}) {
        roots.put(0, std::string("kit/") + movie);
    }

    const auto sheet = roots.load();
    ASSERT_TRUE(sheet.has_value()) << sheet.error().description();
    EXPECT_EQ(sheet->name, "kit");
    EXPECT_EQ(sheet->width, 100);
    EXPECT_EQ(sheet->height, 80);
    EXPECT_EQ(sheet->footRow, 70);
    // The sheet names neither value: 2 is the default scale, and the mirror line defaults to the
    // middle, 100 / 2 = 50.
    EXPECT_EQ(sheet->pxPerPt, 2);
    EXPECT_EQ(sheet->mirrorPx, 50);
    EXPECT_EQ(sheet->extents.at("sit"), (std::vector<double>{100, 140}));
    EXPECT_EQ(sheet->clips.size(), 5u);  // gone, unnamed and badName are left out

    const ClipInfo& walk = sheet->clips.at("walk");
    EXPECT_EQ(walk.file, roots.dir(0) / "kit/walk.mov");
    // The entry has no frames key, so the count comes from the three slidePx steps.
    EXPECT_EQ(walk.frames, 3);
    EXPECT_EQ(walk.fps, 12);
    EXPECT_TRUE(walk.loop);
    EXPECT_TRUE(walk.facingRight);
    EXPECT_EQ(walk.endsFacingRight, std::nullopt);
    EXPECT_EQ(walk.root.cum, (std::vector<double>{0, 1, 3, 6}));
    // Fractions are cut off, not rounded: 2.7 becomes 2, as 2.9 does for walkFrameAfter below.
    EXPECT_EQ(walk.restFrames, (std::vector<int>{0, 2}));
    // One entry that is no number discards the whole list, and not just that entry. A shortened
    // list would give the frames after the gap the wrong travel.
    EXPECT_TRUE(walk.travelPx.empty());
    EXPECT_EQ(walk.travelNetPx, 5);
    // A clip can't be smaller than its sheet: widthPx 90 and heightPx 60 are raised to 100 and 80,
    // and the padding of -4 to 0. The larger values of sitdown further down are kept as written.
    EXPECT_EQ(walk.width, 100);
    EXPECT_EQ(walk.heightPx, 80);
    EXPECT_EQ(walk.padTopPx, 0);
    EXPECT_EQ(walk.offsetPx, 3);
    EXPECT_EQ(walk.walkFrameAfter, 2);
    EXPECT_EQ(walk.shiftPx, 1.5);
    EXPECT_EQ(walk.joinOut, 1);
    // The sheet has "0" as text, which counts as no value; it is not converted to a number.
    EXPECT_EQ(walk.joinIn, std::nullopt);
    EXPECT_TRUE(walk.premultiplied);
    EXPECT_EQ(walk.startsIn, "stand");
    EXPECT_EQ(walk.endsIn, "stand");
    EXPECT_EQ(walk.endCenterPx, std::nullopt);
    EXPECT_EQ(walk.variantOf, std::nullopt);
    EXPECT_EQ(walk.variantRatio, 1);
    EXPECT_EQ(walk.footRow, 70);
    EXPECT_EQ(walk.mirrorPx, 50);
    EXPECT_EQ(walk.pxPerPt, 2);
    // A FAIL verdict doesn't remove a join that has frames: sit is in both joins and joinFail.
    // groom has a verdict but no frames, so it is in joinFail alone, and the plain number given
    // for turn is ignored.
    ASSERT_EQ(walk.joins.size(), 2u);
    EXPECT_EQ(walk.joins.at("sitdown").out, 2);
    EXPECT_EQ(walk.joins.at("sitdown").in, 0);
    EXPECT_EQ(walk.joins.at("sit").out, 9);  // no range check on a clip's own joins
    EXPECT_EQ(walk.joinFail, (std::set<std::string>{"groom", "sit"}));

    const ClipInfo& sitdown = sheet->clips.at("sitdown");
    EXPECT_FALSE(sitdown.facingRight);
    // "back" reads as not facing right. That differs from walk, which has no endsFacing key and
    // keeps an empty optional.
    EXPECT_EQ(sitdown.endsFacingRight, false);
    EXPECT_EQ(sitdown.startsIn, "lie");  // the sheet's word
    EXPECT_EQ(sitdown.endsIn, "sit");    // unknown word: read off the name
    EXPECT_EQ(sitdown.width, 120);
    EXPECT_EQ(sitdown.heightPx, 100);
    EXPECT_EQ(sitdown.padTopPx, 6);
    EXPECT_EQ(sitdown.travelPx, (std::vector<double>{4, 8}));
    EXPECT_FALSE(sitdown.loop);  // 1 is no boolean
    EXPECT_FALSE(sitdown.premultiplied);
    // Without slides the curve still has one entry more than the clip has frames, 5 for 4, all at
    // 0.
    EXPECT_EQ(sitdown.root.cum, (std::vector<double>{0, 0, 0, 0, 0}));

    EXPECT_EQ(sheet->clips.at("sit").endCenterPx, 120);  // mean of its two extents
    // groomFace has both keys and endCenterPx wins; groomFace2 has just sitCenterPx, which then
    // serves as the fallback.
    EXPECT_EQ(sheet->clips.at("groomFace").endCenterPx, 44);
    EXPECT_EQ(sheet->clips.at("groomFace2").endCenterPx, 33);
    EXPECT_EQ(sheet->clips.at("groomFace2").endsFacingRight, true);
    // No startsIn in the sheet, so the first word of the camel-case name, groom, decides the pose.
    EXPECT_EQ(sheet->clips.at("groomFace").startsIn, "sit");
}

TEST(SpriteSheetLoad, SheetPoseWordsGoThroughTheAliasTable) {
    const Roots roots(1);
    roots.put(0, "kit/sprite.json", sheetWith(R"({"walk": {"hevc": "w.mov", "frames": 1, "fps": 1,
                                                           "startsIn": "Perch", "endsIn": "roost"}})"));
    roots.put(0, "kit/w.mov");
    // The table is shared by the whole process and is read while the sheet loads, so it must be
    // set before load().
    setPoseAliases({{"perch", "sit"}, {"roost", "nowhere"}});
    const auto sheet = roots.load();
    // Cleared before the assertion, because a failing ASSERT returns at once and would leave the
    // aliases in place for later tests.
    setPoseAliases({});
    ASSERT_TRUE(sheet.has_value());
    EXPECT_EQ(sheet->clips.at("walk").startsIn, "sit");
    EXPECT_EQ(sheet->clips.at("walk").endsIn, "stand");  // alias gives no pose: the name decides
}

// A variant's base is the entry named by the part before its last dash. The variant takes over
// facing, loop and rest frames where it has none of its own, and its ratio is its frame count
// divided by the base's.
TEST(SpriteSheetLoad, VariantsInheritFromTheirBase) {
    const Roots roots(1);
    roots.put(0, "kit/sprite.json", sheetWith(R"({
        "walk": {"hevc": "m.mov", "frames": 10, "fps": 12, "loop": true, "facing": "left", "restFrames": [10, 15]},
        "walk-slow": {"hevc": "m.mov", "frames": 5, "fps": 12},
        "walk-fast": {"hevc": "m.mov", "frames": 20, "fps": 12, "loop": false, "facing": "right", "restFrames": [1]},
        "sleep": {"hevc": "m.mov", "frames": 4, "fps": 12},
        "sleep-deep": {"hevc": "m.mov", "frames": 6, "fps": 12},
        "wake-up": {"hevc": "m.mov", "frames": 2, "fps": 12},
        "sleep-deep-x": {"hevc": "m.mov", "frames": 2, "fps": 12},
        "stretch": {"frames": 0, "restFrames": [4]},
        "stretch-long": {"hevc": "m.mov", "frames": 6, "fps": 12}
      })"));
    roots.put(0, "kit/m.mov");
    const auto sheet = roots.load();
    ASSERT_TRUE(sheet.has_value()) << sheet.error().description();
    const auto& clips = sheet->clips;

    const ClipInfo& slow = clips.at("walk-slow");
    EXPECT_EQ(slow.variantOf, "walk");
    // 5 frames against the base's 10. Inherited rest frames are scaled by this ratio, so 10
    // becomes 5, while 15 would land between two frames and is dropped.
    EXPECT_EQ(slow.variantRatio, 0.5);
    EXPECT_EQ(slow.restFrames, (std::vector<int>{5}));  // 7.5 is no whole frame
    EXPECT_FALSE(slow.facingRight);
    EXPECT_TRUE(slow.loop);

    const ClipInfo& fast = clips.at("walk-fast");
    EXPECT_EQ(fast.variantRatio, 2);
    // The variant's own list is used as it stands; the ratio of 2 applies to inherited frames
    // alone.
    EXPECT_EQ(fast.restFrames, (std::vector<int>{1}));
    EXPECT_TRUE(fast.facingRight);
    EXPECT_FALSE(fast.loop);

    EXPECT_EQ(clips.at("sleep-deep").variantOf, "sleep");
    EXPECT_EQ(clips.at("sleep-deep").startsIn, "lie");
    EXPECT_EQ(clips.at("wake-up").variantOf, std::nullopt);  // no clip named wake
    EXPECT_EQ(clips.at("wake-up").startsIn, "lie");
    EXPECT_EQ(clips.at("wake-up").endsIn, "stand");
    EXPECT_EQ(clips.at("sleep-deep-x").variantOf, "sleep-deep");  // only the part before the last dash

    // A base entry that is not loaded still counts; a zero-frame base gives no ratio.
    const ClipInfo& stretchLong = clips.at("stretch-long");
    // stretch has no movie and so never becomes a clip, yet its entry still supplies the name and
    // the rest frames. Dividing by its 0 frames is avoided by keeping the ratio at 1, which leaves
    // rest frame 4 unscaled.
    EXPECT_EQ(stretchLong.variantOf, "stretch");
    EXPECT_EQ(stretchLong.variantRatio, 1);
    EXPECT_EQ(stretchLong.restFrames, (std::vector<int>{4}));
}

// The second folder is the base because it has the walk clip, but r0 still wins wherever both
// define the same clip, extent, join or usable story. Sizes stay with the layer that a clip entry
// came from, so one sheet can hold clips drawn at different dimensions.
TEST(SpriteSheetLoad, LayeredFoldersMergeWithTheEarlierWinning) {
    const Roots roots(2);
    roots.put(0, "kit/sprite.json", R"({
      "width": 50, "height": 40, "footRow": 30, "extents": {"a": [1, 2]},
      "clips": {"sit": {"hevc": "sit.mov", "frames": 2, "fps": 6}},
      "joinsFrom": {"sit": {"walk": {"joinOut": 1, "joinIn": 0}}},
      "stories": {"rest": ["sit", "walk"], "bad": ["sit", "ghost"], "obj": {"links": ["walk"]}, "num": 3}
    })");
    roots.put(0, "kit/engine.json", R"({"clips": {"sit": {"rootPx": [5, 6]}}})");
    roots.put(1, "kit/sprite.json", R"({
      "width": 100, "height": 80, "footRow": 70, "pxPerPt": 3, "mirrorPx": 40,
      "extents": {"a": [9], "b": [3, 4]},
      "clips": {
        "walk": {"hevc": "walk.mov", "frames": 4, "fps": 12, "joins": {"only1": {"joinOut": 3, "joinIn": 2}}},
        "sit": {"hevc": "sit.mov", "frames": 9, "fps": 6},
        "only1": {"hevc": "only1.mov", "frames": 2, "fps": 6, "heightPx": 10}
      },
      "joinsFrom": {
        "sit": {"walk": {"joinOut": 0, "joinIn": 0}, "only1": {"joinOut": 99, "joinIn": 0},
                "ghost": {"joinOut": 0, "joinIn": 0}},
        "walk": {"sit": {"joinOut": 1, "joinIn": 1}, "only1": {"joinOut": 0, "joinIn": 0},
                 "walk": {"joinOut": 3, "joinIn": 4}}
      },
      "stories": {"rest": ["walk"], "bad": ["walk"], "empty": []}
    })");
    roots.put(1, "kit/engine.json", R"({"clips": {"sit": {"rootPx": [1, 1, 1], "alpha": "premultiplied"}}})");
    // Movies go into r1 alone, which shows that a clip's entry and its movie may come from
    // different folders.
    for (const char* movie : {"walk.mov", "sit.mov", "only1.mov"}) roots.put(1, std::string("kit/") + movie);

    const auto sheet = roots.load();
    ASSERT_TRUE(sheet.has_value()) << sheet.error().description();
    EXPECT_EQ(sheet->width, 100);  // from the first layer with a walk clip
    EXPECT_EQ(sheet->pxPerPt, 3);
    EXPECT_EQ(sheet->mirrorPx, 40);
    EXPECT_EQ(sheet->extents.at("a"), (std::vector<double>{1, 2}));
    EXPECT_EQ(sheet->extents.at("b"), (std::vector<double>{3, 4}));

    const ClipInfo& sit = sheet->clips.at("sit");
    // The whole entry of r0 is used, so the 9 frames in r1 don't count. The rootPx list of r0 has
    // to match this number: two entries for two frames.
    EXPECT_EQ(sit.frames, 2);
    EXPECT_EQ(sit.file, roots.dir(1) / "kit/sit.mov");  // the movie lives only in the second folder
    // 5 + 6 = 11. The engine files merge key by key, so the three-entry list in r1 is passed over
    // without causing a length error, while its alpha still gets through.
    EXPECT_EQ(sit.root.total(), 11);                   // rootPx of the first engine.json
    EXPECT_TRUE(sit.premultiplied);                    // alpha from the second, the first has none
    EXPECT_EQ(sit.width, 50);
    EXPECT_EQ(sit.heightPx, 40);
    EXPECT_EQ(sit.footRow, 30);
    EXPECT_EQ(sit.pxPerPt, 3);  // the layer has none: the sheet's
    // Half the width of its own layer, 50 / 2, and not the 40 that the base sheet names.
    EXPECT_EQ(sit.mirrorPx, 25);

    const ClipInfo& only1 = sheet->clips.at("only1");
    EXPECT_EQ(only1.width, 100);
    // The entry asks for 10, which is raised to the height of its layer.
    EXPECT_EQ(only1.heightPx, 80);
    EXPECT_EQ(only1.footRow, 70);
    EXPECT_EQ(only1.mirrorPx, 40);

    // Shared joins are checked, unlike a clip's own: only1 would leave sit at frame 99 of 2, and
    // ghost is no clip, so both are dropped.
    EXPECT_EQ(sit.joins.size(), 1u);
    EXPECT_EQ(sit.joins.at("walk").out, 1);  // the first layer's join wins; 99 is out of range
    const auto& walkJoins = sheet->clips.at("walk").joins;
    EXPECT_EQ(walkJoins.size(), 2u);  // walk into walk at frame 4 is past its 4 frames
    EXPECT_EQ(walkJoins.at("sit").in, 1);
    EXPECT_EQ(walkJoins.at("only1").out, 3);  // the clip's own join is kept

    // The "bad" story of r0 names a clip that doesn't exist, so the one in r1 takes its place.
    // "obj" shows the object form with a links list, while a number and an empty list give no
    // story.
    const std::map<std::string, std::vector<std::string>> stories{
        {"rest", {"sit", "walk"}}, {"bad", {"walk"}}, {"obj", {"walk"}}};
    EXPECT_EQ(sheet->stories, stories);
}

// The engine file's word beats the sheet's, and the comparison is case-sensitive, so
// "Premultiplied" has no effect. The assume flag beats both, even an explicit "straight".
TEST(SpriteSheetLoad, AlphaModes) {
    const struct {
        // Null leaves the key out of the file altogether, which is a different case from an empty
        // word.
        const char* engineAlpha;
        const char* spriteAlpha;
        bool assume;
        bool premultiplied;
    } cases[] = {
        {nullptr, nullptr, false, false},
        {nullptr, "premultiplied", false, true},
        {"straight", "premultiplied", false, false},
        {"premultiplied", "straight", false, true},
        {nullptr, "Premultiplied", false, false},
        {"straight", nullptr, true, true},
        {nullptr, nullptr, true, true},
    };
    for (const auto& c : cases) {
        const Roots roots(1);
        // Left without its closing braces so that the alpha key can still be appended; the "}}"
        // added below closes the clip and the clips object.
        std::string clip = R"({"walk": {"hevc": "w.mov", "frames": 1, "fps": 1)";
        if (c.spriteAlpha) clip += std::string(R"(, "alpha": ")") + c.spriteAlpha + "\"";
        roots.put(0, "kit/sprite.json", sheetWith(clip + "}}"));
        if (c.engineAlpha) {
            roots.put(0, "kit/engine.json", std::string(R"({"clips": {"walk": {"alpha": ")") + c.engineAlpha + "\"}}}");
        }
        roots.put(0, "kit/w.mov");
        const auto sheet = roots.load(c.assume);
        ASSERT_TRUE(sheet.has_value());
        EXPECT_EQ(sheet->clips.at("walk").premultiplied, c.premultiplied)
            << (c.engineAlpha ? c.engineAlpha : "-") << " " << (c.spriteAlpha ? c.spriteAlpha : "-") << " " << c.assume;
    }
}

// Valid JSON of the wrong shape is ignored, whereas a syntax error in the same files fails the
// load. The three engine files are wrong at different depths: the top value, the clip entry and
// one number in a list.
TEST(SpriteSheetLoad, UnusableEngineFilesAndSheetPartsAreSkipped) {
    const Roots roots(3);
    roots.put(0, "kit/sprite.json", sheetWith(R"({"walk": {"hevc": "/w.mov", "frames": 2, "fps": 1}})")
                                        .insert(1, R"("joinsFrom": {"walk": {"walk": 3}}, "stories": [1], )"));
    roots.put(0, "kit/w.mov");
    roots.put(0, "kit/engine.json", R"([1, 2])");
    roots.put(1, "kit/engine.json", R"({"clips": {"walk": 1}})");
    roots.put(2, "kit/engine.json", R"({"clips": {"walk": {"rootPx": [2, "x"]}}})");
    const auto sheet = roots.load();
    ASSERT_TRUE(sheet.has_value()) << sheet.error().description();
    const ClipInfo& walk = sheet->clips.at("walk");
    // Joining a path with an absolute one in std::filesystem discards the left side, so the slash
    // must be removed before the movie is looked up.
    EXPECT_EQ(walk.file, roots.dir(0) / "kit/w.mov");  // a leading slash stays inside the cat's folder
    // The list [2, "x"] has the right length for 2 frames, but its text entry makes it unusable as
    // a whole; keeping the 2 would give a total of 2.
    EXPECT_EQ(walk.root.total(), 0);
    EXPECT_TRUE(walk.joins.empty());
    EXPECT_TRUE(sheet->stories.empty());
}

// Returns what the command prints to standard output, or an empty string if the pipe can't be
// opened. The exit status is dropped, so a caller that needs it must run the command another way.
std::string run(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return out;
    // A line longer than this arrives in several pieces, which are appended in order, so no output
    // is cut.
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    ::pclose(pipe);
    return out;
}

// Runs the real generator and then ffprobe, so both must be available where the tests run. It
// checks that the generated sheet satisfies the loader and agrees with the movies beside it.
TEST(SpriteSheetLoad, TheStandInSpriteSetLoads) {
    const TempDir tmp;
    // Error output is joined to standard output because run() captures just the latter.
    const std::string make = std::string(BV_MAKE_SPRITES) + " '" + tmp.path().string() + "' kit 2>&1";
    // The streamed part is evaluated on failure alone: the command then runs a second time to put
    // its output into the message.
    ASSERT_EQ(std::system(make.c_str()), 0) << run(make);

    const auto sheet = SpriteSheet::load("kit", {tmp.path()}, false);
    ASSERT_TRUE(sheet.has_value()) << sheet.error().description();
    EXPECT_EQ(sheet->clips.size(), 5u);
    const auto& clips = sheet->clips;
    EXPECT_TRUE(clips.at("walk").loop);
    EXPECT_EQ(clips.at("walk").root.total(), 36);
    EXPECT_EQ(clips.at("walk").joins.at("sitdown").out, 11);
    EXPECT_EQ(clips.at("turn").endsFacingRight, false);
    EXPECT_EQ(clips.at("sitdown").startsIn, "stand");
    EXPECT_EQ(clips.at("sitdown").endsIn, "sit");
    EXPECT_EQ(clips.at("sitdown").joins.at("sit").out, 7);
    EXPECT_EQ(clips.at("situp").endsIn, "stand");
    EXPECT_EQ(sheet->stories.at("rest"), (std::vector<std::string>{"sitdown", "sit", "situp"}));
    for (const auto& [name, clip] : clips) {
        EXPECT_FALSE(clip.premultiplied) << name;
        // The movie holds as many pictures as the sheet says.
        const std::string probe = "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                  "stream=nb_read_frames -of csv=p=0 '" + clip.file.string() + "'";
        // ffprobe decodes the stream to count its pictures and prints the bare number. If it can't
        // run, the text doesn't start with a number, atoi gives 0 and the check fails, since a
        // loaded clip has at least one frame.
        EXPECT_EQ(std::atoi(run(probe).c_str()), clip.frames) << name;
    }
}

}  // namespace
}  // namespace zephrane
