// The generated parrot world: the program writes the same bytes every run and exactly the
// listed files; every clip name the world description and the planner's tables use exists
// for its bird, with poses that chain, 50 pictures a second or more, and joins that fit;
// the pages' pack holds every behaviour with a frame sheet of the still's size.
#include "engine/choreo/settings.hpp"
#include "engine/core/pose_words.hpp"
#include "engine/core/sprite_sheet.hpp"
#include "engine/stage/world_reader.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "tests/support/temp_dir.hpp"

using namespace zephrane;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

const fs::path kSprites = BV_WORLD_SPRITE_DIR;
const fs::path kPack = BV_WORLD_PACK_DIR;
const char* const kBirds[] = {"isane", "emane"};

// A file that can't be opened reads as an empty string, not as an error, so callers that compare
// contents must check for emptiness too.
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Splits at commas: "a,b" gives a and b. A comma at the end adds no empty name, and a repeated
// name is kept once.
std::set<std::string> listed(std::string_view list) {
    std::set<std::string> out;
    while (!list.empty()) {
        const auto comma = list.find(',');
        out.insert(std::string(list.substr(0, comma)));
        list = comma == std::string_view::npos ? "" : list.substr(comma + 1);
    }
    return out;
}

// Paths are relative with forward slashes, the form the build's lists are compared in. Directories
// are not reported, so an extra empty one goes unnoticed.
std::set<std::string> files_under(const fs::path& root) {
    std::set<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (e.is_regular_file()) out.insert(fs::relative(e.path(), root).generic_string());
    }
    return out;
}

// Single quotes keep spaces and shell characters in a path literal; the path itself must not
// contain a single quote.
std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// Output of a child command, or "" when it failed.
std::string run(const std::string& command) {
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return "";
    std::string out;
    char buf[512];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
    // The pipe is read to its end first, then pclose waits for the child and gives its status.
    // Output from a command that fails halfway is dropped.
    return pclose(pipe) == 0 ? out : "";
}

// What ffprobe prints for a clip's rate and picture count.
std::string rate_and_frames(double fps, int frames) {
    // For 50 pictures a second and 120 pictures this is "50/1,120" and a newline. The cast drops
    // any fraction, so only whole rates can match.
    return std::to_string(static_cast<int>(fps)) + "/1," + std::to_string(frames) + "\n";
}

// WebP canvas size from the extended header (lossy pictures with alpha carry one).
std::pair<int, int> webp_size(const std::string& b) {
    // Byte 29 is the last one read below, hence the minimum of 30. The 0 by 0 answer makes the
    // caller's size comparison fail for any other kind of file.
    if (b.size() < 30 || b.compare(0, 4, "RIFF") != 0 || b.compare(12, 4, "VP8X") != 0) return {0, 0};
    const auto u24 = [&](std::size_t at) {
        // Each side is stored as its length less one in three bytes, lowest first: 143, 1, 0 is
        // 143 + 256 = 399, so 400 pixels. The casts matter because a plain char may be signed, and
        // a byte above 127 would then spoil the sum.
        return (static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8 |
                static_cast<unsigned char>(b[at + 2]) << 16) + 1;
    };
    return {u24(24), u24(27)};
}

TEST(WorldArt, ASecondRunWritesTheSameBytesAndOnlyTheListedFiles) {
    bv::testing::TempDir tmp("bv-world-art");
    const fs::path pages = tmp.path() / "pages", sprites = tmp.path() / "sprites";
    const std::string command = quoted(BV_WORLD_ART) + " --pages " + quoted(pages) + " --engine " +
                                quoted(sprites) + " --codec " + quoted(BV_CLIP_CODEC) + " --jobs 3";
    // Fatal, since the checks below walk folders that exist only after a successful run.
    ASSERT_EQ(std::system(command.c_str()), 0);

    const struct {
        fs::path fresh, built;
        std::set<std::string> files;
    } outputs[] = {{pages, kPack, listed(BV_WORLD_PACK_FILES)}, {sprites, kSprites, listed(BV_WORLD_SPRITE_FILES)}};
    for (const auto& o : outputs) {
        // Comparing whole sets catches a file too many as well as one missing. Only the fresh
        // folder is checked this way; the build's copy is compared file by file.
        EXPECT_EQ(files_under(o.fresh), o.files);
        for (const auto& file : o.files) {
            SCOPED_TRACE(file);
            const std::string bytes = slurp(o.fresh / file);
            // Without this, a file missing on both sides would read as two equal empty strings and
            // pass.
            EXPECT_FALSE(bytes.empty());
            // Compared inside EXPECT_TRUE so that a mismatch prints the short note and not two
            // binary files.
            EXPECT_TRUE(bytes == slurp(o.built / file)) << "differs from the build's copy";
        }
    }
}

// Loads the world file into the global settings and both birds' sheets into `sheets`. A fatal
// failure in SetUp keeps the test body from running, so tests may use `sheets.at` for either bird.
class WorldNames : public ::testing::Test {
protected:
    void SetUp() override {
        choreo::resetSettings();
        // Cleared along with the settings before parsing, because parseWorld keeps some tables
        // from earlier calls. The world is parsed before the sheets load because it brings the
        // alias by which perch is read as sit.
        setPoseAliases({});
        const auto report = parseWorld(slurp(BV_WORLD_FILE));
        ASSERT_TRUE(report.has_value()) << report.error().message;
        for (const char* bird : kBirds) {
            auto sheet = SpriteSheet::load(bird, {kSprites}, false);
            ASSERT_TRUE(sheet.has_value()) << bird;
            sheets.emplace(bird, std::move(*sheet));
        }
    }
    void TearDown() override {
        choreo::resetSettings();
        setPoseAliases({});
    }

    // Each missing name as "bird/clip (table)".
    void need(std::set<std::string>& missing, const std::string& bird, const std::string& clip,
              const std::string& table) const {
        // A bird without a sheet is recorded as missing too, so a misspelt bird in a table shows
        // up in the report instead of throwing.
        const auto sheet = sheets.find(bird);
        if (sheet == sheets.end() || !sheet->second.clips.contains(clip)) missing.insert(bird + "/" + clip + " (" + table + ")");
    }

    std::map<std::string, SpriteSheet> sheets;
};

TEST_F(WorldNames, EveryNameTheWorldAndThePlannerUseHasAClip) {
    const auto& world = choreo::currentWorld();
    const auto& s = choreo::settings();
    std::set<std::string> missing;
    // For tables keyed by bird: a clip is asked only of the bird that lists it, unlike every_bird
    // below, which asks both birds for each name.
    const auto per_bird = [&](const std::map<std::string, std::vector<std::string>>& table, const char* what) {
        for (const auto& [bird, names] : table) {
            for (const auto& n : names) need(missing, bird, n, what);
        }
    };
    const auto every_bird = [&](const auto& names, const char* what) {
        for (const char* bird : kBirds) {
            for (const auto& n : names) need(missing, bird, n, what);
        }
    };
    per_bird(world.restClips, "restClips");
    per_bird(world.breaths, "breaths");
    per_bird(world.sidestep, "sidestep");
    per_bird(s.clickLadder, "clickLadder");
    per_bird(s.resetActions, "resetActions");
    per_bird(s.standActions, "standActions");
    for (const auto& [bird, moods] : s.moodPrefs) {
        for (const auto& [mood, names] : moods) {
            for (const auto& n : names) need(missing, bird, n, "moodPrefs " + mood);
        }
    }
    for (const auto& [bird, joins] : world.selfJoins) {
        for (const auto& [clip, at] : joins) need(missing, bird, clip, "selfJoins");
    }
    every_bird(s.dozeNames, "dozeNames");
    every_bird(s.special, "special");
    // These two tables are keyed by clip and not by bird, so only their keys are names to check.
    // The set asks once for a clip that is in both.
    std::set<std::string> keyed;
    for (const auto& [clip, moods] : s.onlyInMoods) keyed.insert(clip);
    for (const auto& [clip, gap] : s.rareGapS) keyed.insert(clip);
    every_bird(keyed, "onlyInMoods, rareGapS");
    // A bird that looks at the pointer needs a clip the look prefixes name.
    for (const auto& bird : s.hoverLook) {
        bool looks = false;
        for (const auto& [name, clip] : sheets.at(bird).clips) {
            // The clip's name is folded because the prefixes are stored folded: the reader turns
            // "Vaatab" into "vaatab".
            for (const auto& prefix : s.lookPrefixes) looks = looks || foldedName(name).starts_with(prefix);
        }
        if (!looks) missing.insert(bird + " (a look clip for hoverLook)");
    }
    // Everything missing is gathered first, so one failure lists all the gaps and the table each
    // came from.
    EXPECT_TRUE(missing.empty()) << ::testing::PrintToString(missing);
    // The tables are not empty: a world that failed to apply would pass the walk above.
    EXPECT_EQ(world.name, "revazeru");
    EXPECT_FALSE(s.clickLadder.empty());
}

TEST_F(WorldNames, ClipsChainRunFastAndFitTheirJoins) {
    const auto& world = choreo::currentWorld();
    const auto& s = choreo::settings();
    for (const auto& [bird, sheet] : sheets) {
        std::set<std::string> starts, ends;
        for (const auto& [name, clip] : sheet.clips) {
            SCOPED_TRACE(bird + "/" + name);
            // Fatal, because both optionals are dereferenced next.
            ASSERT_TRUE(clip.startsIn && clip.endsIn);
            starts.insert(*clip.startsIn);
            ends.insert(*clip.endsIn);
            // Clips the settings list in allowed24 are exempt from the 50 pictures a second.
            if (!s.allowed24.contains(name)) {
                EXPECT_GE(clip.fps, 50);
            }
            EXPECT_TRUE(fs::is_regular_file(clip.file));
        }
        // A pose a clip ends in is one some clip starts from, and the other way round.
        EXPECT_EQ(starts, ends) << bird;
        EXPECT_TRUE(starts.contains("sit")) << "perch is read as sit";
        const auto& doze = sheet.clips;
        // Falling asleep has to end in the pose the sleep loop starts from, and the loop in the
        // pose waking starts from. A missing clip makes `at` throw, which fails the test.
        EXPECT_EQ(doze.at("sitSleepIn").endsIn, doze.at("sitSleep").startsIn);
        EXPECT_EQ(doze.at("sitSleep").endsIn, doze.at("sitWake").startsIn);
        EXPECT_TRUE(doze.at("sitSleep").loop);
        for (const auto& [clip, at] : world.selfJoins.at(bird)) {
            SCOPED_TRACE(bird + "/" + clip);
            // `out` is a picture index counted from 0, so the clip needs at least one picture
            // more: leaving at 462 takes 463 pictures.
            EXPECT_GT(sheet.clips.at(clip).frames, at.out);
            // The join has to go back to an earlier picture, as from 462 to 13 for isane.
            EXPECT_LT(at.in, at.out);
        }
    }
    // Written as numbers, so these lengths are still required if the world file's joins change.
    EXPECT_GT(sheets.at("isane").clips.at("elab").frames, 462);
    EXPECT_GT(sheets.at("emane").clips.at("elab").frames, 460);
}

TEST_F(WorldNames, TheMoviesHoldThePicturesTheSheetsName) {
    for (const auto& [bird, sheet] : sheets) {
        for (const auto& [name, clip] : sheet.clips) {
            SCOPED_TRACE(bird + "/" + name);
            // -count_frames decodes the stream and counts the pictures instead of relying on the
            // number in the file's header. ffprobe prints the fields in its own order, rate before
            // count, whatever order they are asked in.
            const std::string out = run("ffprobe -v error -count_frames -select_streams v:0 "
                                        "-show_entries stream=nb_read_frames,r_frame_rate -of csv=p=0 " +
                                        quoted(clip.file));
            // A failed ffprobe gives "", which can't match because the expected text ends in a
            // newline.
            EXPECT_EQ(out, rate_and_frames(clip.fps, clip.frames));
        }
    }
}

TEST_F(WorldNames, PairClipsSeatBothBirdsOnTheirRestPictures) {
    const auto paar = SpriteSheet::load("paar", {kSprites}, false);
    ASSERT_TRUE(paar.has_value());
    // The raw JSON is read beside the loaded sheet so that the seats can be checked as they are
    // written in the file.
    const json doc = json::parse(slurp(kSprites / "paar" / "sprite.json"));
    // An empty object would let the loop below pass without checking a clip.
    ASSERT_FALSE(doc["clips"].empty());
    for (const auto& [name, entry] : doc["clips"].items()) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(paar->clips.contains(name));
        EXPECT_GE(paar->clips.at(name).fps, 50);
        const json& cats = entry["pair"]["cats"];
        // Exactly two entries, and `at` throws for an absent bird, so the pair is these two birds
        // and no other.
        ASSERT_EQ(cats.size(), 2u);
        for (const char* bird : kBirds) {
            const json& seat = cats.at(bird);
            const std::string rest = seat["rest"]["clip"];
            ASSERT_TRUE(sheets.at(bird).clips.contains(rest));
            // The rest picture is an index from 0 into the bird's own rest clip, so it must be
            // below that clip's picture count.
            EXPECT_LT(seat["rest"]["frame"].get<int>(), sheets.at(bird).clips.at(rest).frames);
            EXPECT_GT(seat["bodyPx"][1].get<double>(), seat["bodyPx"][0].get<double>());
            EXPECT_TRUE(seat["footRow"].is_number());
        }
    }
}

// The page-played scene's behaviours and its other clips.
const char* const kBehaviours[] = {
    "p-elab-a", "p-elab-b", "p-loeb-a", "p-loeb-b", "p-haigutab-a", "p-haigutab-b", "p-tukub-a",
    "p-tukub-b", "p-kaib-a", "p-rahul-a", "p-rahul-b", "p-kuulatab-a", "p-kuulatab-b", "p-valvab-a",
    "p-valvab-b", "pair-haigutus", "p-saputab-a", "p-saputab-b", "p-tants-a", "p-tants-b",
    "p-taastus-a", "p-taastus-b", "pair-raputavad", "p-elevil-b", "p-sugamine-a", "p-sugamine-b",
    "p-vaatab-a", "p-vaatab-b"};

// A clip entry names a frame sheet of the still's size at 25 pictures a second, no video.
void expect_sheet(const json& clip, int width, int height) {
    EXPECT_FALSE(clip.contains("hevc") || clip.contains("vp9"));
    const json& sheet = clip.at("sheet");
    const int frames = sheet.at("frames"), columns = sheet.at("columns");
    EXPECT_EQ(sheet.at("fps"), 25);
    // At 25 pictures a second each lasts 40 ms, so 50 pictures must be given as 2000 ms.
    EXPECT_EQ(clip.at("ms").get<int>(), frames * 1000 / 25);
    const auto [w, h] = webp_size(slurp(kPack / "worlds/revazeru-maailm" / sheet.at("file").get<std::string>()));
    EXPECT_EQ(w, columns * width);
    // The division rounds up to whole rows before the height is applied: 10 pictures in 4 columns
    // give 13 / 4 = 3 rows, the last one partly filled.
    EXPECT_EQ(h, (frames + columns - 1) / columns * height);
}

TEST(WorldPack, HoldsEveryBehaviourWithASheetAndASound) {
    const fs::path pack = kPack / "worlds/revazeru-maailm";
    const json manifest = json::parse(slurp(pack / "manifest.json"));
    const json cues = json::parse(slurp(pack / "sounds.json"));
    EXPECT_EQ(manifest["schemaVersion"], 2);
    EXPECT_EQ(cues["version"], 1);
    const int width = manifest["stage"]["width"], height = manifest["stage"]["height"];
    std::map<std::string, json> clips;
    // Keyed by id, so a repeated behaviour would keep only its last clip.
    for (const json& b : manifest["behaviours"]) clips[b["id"]] = b["clip"];
    // Equal size here and every listed id found below together mean that the pack has no behaviour
    // outside the list.
    EXPECT_EQ(clips.size(), std::size(kBehaviours));
    for (const char* id : kBehaviours) {
        SCOPED_TRACE(id);
        // Fatal, because indexing the map with an unknown id would insert a null clip.
        ASSERT_TRUE(clips.contains(id));
        expect_sheet(clips[id], width, height);
        const json& cue = cues["cues"].at(id).at(0);
        EXPECT_TRUE(fs::is_regular_file(pack / cue["file"].get<std::string>()));
        EXPECT_EQ(cue["atMs"], 0);
        // Exact comparison works because 0.6 in the file and 0.6 here become the same double.
        EXPECT_EQ(cue["gain"], 0.6);
    }
    const json& garden = manifest["stages"][1];
    EXPECT_EQ(garden["id"], "talveaed");
    for (const auto& [id, clip] : garden["clips"].items()) {
        SCOPED_TRACE(id);
        // The garden's clips reuse behaviour ids, so an id unknown to the main list is an error.
        // The garden need not have a clip for each behaviour.
        EXPECT_TRUE(clips.contains(id));
        expect_sheet(clip, width, height);
    }
    for (const json& layer : garden["layers"]) {
        EXPECT_TRUE(fs::is_regular_file(pack / layer["file"].get<std::string>())) << layer["id"];
    }
}

TEST(WorldPack, EachBirdHasASoundForEveryClip) {
    for (const char* bird : kBirds) {
        const auto sheet = SpriteSheet::load(bird, {kSprites}, false);
        ASSERT_TRUE(sheet.has_value());
        for (const auto& [name, clip] : sheet->clips) {
            // Sounds are found by name alone: a clip called elab needs elab.m4a in its bird's
            // folder.
            EXPECT_TRUE(fs::is_regular_file(kPack / "worlds-sounds" / bird / (name + ".m4a"))) << bird << "/" << name;
        }
    }
}

}  // namespace
