// The stage's clip measuring on the fake platform: what goes into which batch, the events
// and flags of each batch, a stage gone before its batch ends, and the pair player's set-up.
#include "tests/engine/support/sheet_stage.hpp"

#include <gtest/gtest.h>

#include "engine/platform/real_platform.hpp"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

using namespace zephrane;
using zephrane::testing::SheetClip;
using zephrane::testing::SheetStage;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Five clips a bird: the three resting ones, which go into the first batch, then "wave" and
// "broken", which wait for the second. "broken" fails to measure and so supplies the error cases.
std::vector<SheetClip> mixedClips() {
    auto clips = zephrane::testing::restingClips();
    clips.push_back({"wave"});
    clips.push_back({"broken", false, std::nullopt, std::nullopt, false});
    return clips;
}

// Counts work waiting on queues other than the main one. A batch's completion is posted to the
// main queue, so it is left out, and reaching zero means that the measuring is done but not yet
// reported.
int measureItems(platform::FakePlatform& fake) { return fake.pending() - fake.pending(fake.mainQueue()); }

}  // namespace

TEST(StageMeasure, TwoBatchesOneAfterTheOther) {
    SheetStage f;
    f.writeSheet("vido", mixedClips());
    f.writeSheet("isane", mixedClips());
    Stage& stage = f.load({"vido", "isane"});

    // Only the first batch is queued, spread over a fixed few measuring queues.
    EXPECT_EQ(measureItems(f.fake), 6);
    const auto labels = f.fake.queueLabels();
    const auto pool = std::count_if(labels.begin(), labels.end(),
                                    [](const std::string& l) { return l.starts_with("zephrane.measure."); });
    EXPECT_GE(pool, 1);
    EXPECT_LE(pool, 4);

    // Run the measuring work, then the completion alone.
    while (measureItems(f.fake) > 0) f.fake.runNext();
    // The measuring is over, but the flag changes only in the completion on the main queue. That
    // same completion queues the second batch.
    EXPECT_FALSE(stage.measured);
    f.fake.drainMainQueue();
    EXPECT_TRUE(stage.measured);
    EXPECT_FALSE(stage.allMeasured);
    EXPECT_EQ(measureItems(f.fake), 4);  // the second batch, now queued

    f.settle();
    EXPECT_TRUE(stage.allMeasured);
    const auto measured = f.eventsNamed("measured");
    ASSERT_EQ(measured.size(), 2u);
    EXPECT_EQ(measured[0]["batch"], 0);
    // Birds come in the order they were loaded, and clips by name within a bird, whatever order
    // the work ran in.
    EXPECT_EQ(measured[0]["clips"], json({"vido/sitDown", "vido/sitLoop", "vido/walk", "isane/sitDown", "isane/sitLoop",
                                          "isane/walk"}));
    EXPECT_EQ(measured[0]["errors"], json::array());
    EXPECT_EQ(measured[1]["batch"], 1);
    // A clip that failed is still listed among the batch's clips; its error comes in addition,
    // starting with bird and clip name.
    EXPECT_EQ(measured[1]["clips"], json({"vido/broken", "vido/wave", "isane/broken", "isane/wave"}));
    ASSERT_EQ(measured[1]["errors"].size(), 2u);
    EXPECT_TRUE(measured[1]["errors"][0].get<std::string>().starts_with("vido/broken: ")) << measured[1]["errors"];
    EXPECT_TRUE(measured[1]["errors"][1].get<std::string>().starts_with("isane/broken: ")) << measured[1]["errors"];
    EXPECT_EQ(measured[1]["ms"], 0);  // no time passed on the fake clock

    // Every clip but the broken one has one row per picture.
    for (const auto& brain : stage.brains) {
        // Five clips less the broken one, which gets no entry at all rather than an empty one.
        EXPECT_EQ(brain->cat->extents.size(), 4u) << brain->name;
        EXPECT_FALSE(brain->cat->extents.contains("broken"));
        EXPECT_EQ(brain->cat->extents.at("walk").size(), 4u);
    }
}

// A batch with no clips has no measuring work to wait for, yet it must still complete: otherwise
// the second batch would never start, or allMeasured would never be set.
TEST(StageMeasure, EmptyBatchesStillReport) {
    const struct {
        const char* what;
        std::vector<SheetClip> clips;
        std::size_t first, second;
    } cases[] = {
        {"nothing to rest with", {{"wave"}, {"hop"}}, 0, 2},
        {"only resting clips", zephrane::testing::restingClips(), 3, 0},
    };
    for (const auto& c : cases) {
        SheetStage f;
        f.writeSheet("vido", c.clips);
        Stage& stage = f.load({"vido"});
        f.settle();
        const auto measured = f.eventsNamed("measured");
        ASSERT_EQ(measured.size(), 2u) << c.what;
        EXPECT_EQ(measured[0]["clips"].size(), c.first) << c.what;
        EXPECT_EQ(measured[1]["clips"].size(), c.second) << c.what;
        EXPECT_TRUE(stage.measured && stage.allMeasured) << c.what;
    }
}

TEST(StageMeasure, ANamedWorldPutsItsBreathsFirst) {
    SheetStage f;
    choreo::World world;
    world.name = "wonder";
    world.breaths["vido"] = {"wave"};
    // Has to come before load, which already chooses and queues the first batch. The world's
    // breath "wave" then joins the three resting clips there instead of waiting for the second
    // batch.
    choreo::setCurrentWorld(world);
    f.writeSheet("vido", mixedClips());
    f.load({"vido"});
    f.settle();
    const auto measured = f.eventsNamed("measured");
    ASSERT_EQ(measured.size(), 2u);
    EXPECT_EQ(measured[0]["clips"], json({"vido/sitDown", "vido/sitLoop", "vido/walk", "vido/wave"}));
}

TEST(StageMeasure, AStageGoneBeforeItsBatchEndsSendsNothing) {
    SheetStage f;
    f.writeSheet("vido", mixedClips());
    f.load({"vido"});
    // The three resting clips are queued but have not run. The settle below runs them with the
    // stage gone, so neither the work nor its completion may depend on a living stage.
    f.stage->teardown();
    f.stage.reset();
    f.settle();
    EXPECT_TRUE(f.eventsNamed("measured").empty());
    EXPECT_EQ(f.measureCalls, 3);  // the first batch ran; nothing started the second
}

TEST(StageMeasure, PairPlayerOnlyWithExactlyTwoBirds) {
    const struct {
        const char* what;
        std::vector<std::string> cats;
        bool pairSheet;
        bool made;
    } cases[] = {
        {"two birds", {"vido", "isane"}, true, true},
        {"one bird", {"vido"}, true, false},
        {"three birds", {"vido", "isane", "emane"}, true, false},
        {"no pair sheet", {"vido", "isane"}, false, false},
    };
    for (const auto& c : cases) {
        SheetStage f;
        // All three birds have a sheet in each case, so the number of birds loaded and the pair
        // sheet are the only differences.
        for (const char* cat : {"vido", "isane", "emane"}) f.writeSheet(cat, zephrane::testing::restingClips());
        if (c.pairSheet) f.writePairSheet({"nuzzle", "duet"}, "isane", "vido");
        Stage& stage = f.load(c.cats);
        f.settle();
        EXPECT_EQ(stage.pair != nullptr, c.made) << c.what;
        // Kept in a variable because pack is an iterator into it.
        const auto lines = f.logLines();
        const auto pack = std::find_if(lines.begin(), lines.end(), [](const json& l) { return l["t"] == "pairPack"; });
        const auto pairMeasured = f.eventsNamed("pairMeasured");
        if (!c.made) {
            EXPECT_EQ(pack, lines.end()) << c.what;
            EXPECT_TRUE(pairMeasured.empty()) << c.what;
            continue;
        }
        ASSERT_NE(pack, lines.end()) << c.what;
        // Sorted by name, not in the order "nuzzle", "duet" in which the sheet was written. A clip
        // without "pair" is reported as an error and does not keep the player from being made.
        EXPECT_EQ((*pack)["clips"], json({"duet", "nuzzle"}));
        EXPECT_EQ((*pack)["errors"], json({"loose: no \"pair\""}));
        ASSERT_EQ(pairMeasured.size(), 1u);
        EXPECT_EQ(pairMeasured[0], json({{"t", "pairMeasured"}, {"clips", {"duet", "nuzzle"}}}));
        EXPECT_TRUE(stage.pair->measured);
        EXPECT_TRUE(stage.pair->isMeasured("duet"));
        // The player asks the stage for its birds and their clip layers.
        EXPECT_EQ(stage.pair->brains().size(), 2u);
        EXPECT_EQ(stage.pair->containerOf(*stage.brains[1]), stage.clips[1]);
        // The player follows the stage: no line was placed, so the stage is not running, and
        // testOffline alone makes the player count as running.
        EXPECT_FALSE(stage.pair->running());
        stage.testOffline = true;
        EXPECT_TRUE(stage.pair->running());
    }
}

TEST(StageMeasure, RealWorkersMeasureABatchAtOnceAndReportOnTheMainThread) {
    SheetStage f;
    for (const char* cat : {"vido", "isane"}) f.writeSheet(cat, mixedClips());
    // The sheets are written first; from here on the real platform replaces the fake one. It must
    // be in place before the stage is made, and this thread bound as the main one, for the checks
    // in onEvent to hold.
    platform::ScopedPlatform real(platform::realPlatform());
    platform::bindMainThread();
    auto stage = Stage::make(&f.parent, std::make_unique<EngineLog>(std::nullopt));
    ASSERT_TRUE(stage);
    std::vector<json> measured;
    // Events arrive on this thread, so measured needs no lock, unlike workers, which several
    // measuring threads fill.
    stage->onEvent = [&](const json& e) {
        EXPECT_TRUE(platform::isMainThread());
        if (e["t"] == "measured") measured.push_back(e);
    };
    std::mutex lock;
    std::set<std::thread::id> workers;
    const auto cache = f.dir / "real-cache" / "deeper";
    // Set before loadSprites, which starts the measuring. The lock covers only the insert, so the
    // clips are still measured side by side. The cache folder does not exist yet.
    stage->measureTable = [&](const std::string& cat, const ClipInfo& clip) {
        {
            std::lock_guard hold(lock);
            workers.insert(std::this_thread::get_id());
        }
        return Extents::table(cat, clip, cache / (cat + "-" + clip.name + ".json"));
    };
    ASSERT_TRUE(stage->loadSprites({"vido", "isane"}, {f.dir.path()}));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Completions run only when this thread drains the main queue, so a plain wait would never
    // end. The deadline turns a lost batch into a failed check instead of a hang.
    while (measured.size() < 2 && std::chrono::steady_clock::now() < until) {
        platform::drainMainQueue();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(measured.size(), 2u);
    EXPECT_EQ(measured[1]["errors"].size(), 2u);
    EXPECT_TRUE(stage->allMeasured);
    EXPECT_EQ(stage->brains[1]->cat->extents.size(), 4u);
    EXPECT_FALSE(workers.contains(std::this_thread::get_id()));
    // With a single hardware thread one worker may do all the work, so more than one is asked for
    // only where there are more.
    if (std::thread::hardware_concurrency() > 1) {
        EXPECT_GT(workers.size(), 1u);
    }
    EXPECT_LE(workers.size(), 4u);
    // The stage goes first, then the queue is drained once more while the real platform is still
    // in place, so nothing it left on the main queue stays behind.
    stage->teardown();
    stage.reset();
    platform::drainMainQueue();
}

// The pool measures several clips at once, two stages may measure the same ones, and a bird
// may play a clip meanwhile: extents measured from many threads, of one movie or of several,
// equal those of one call alone. (The movie is 100 px wide: pictures whose last columns the
// converter left unwritten showed what a recycled buffer held before.)
TEST(StageMeasure, ExtentsMeasuredFromManyThreadsAgree) {
    SheetStage f;
    f.writeSheet("vido", zephrane::testing::restingClips());
    const auto sheet = SpriteSheet::load("vido", {f.dir.path()}, false);
    ASSERT_TRUE(sheet);
    const ClipInfo& clip = sheet->clips.at("sitLoop");
    // The reference is measured before any thread starts, and without a cache file.
    const auto alone = Extents::measure(clip);
    ASSERT_TRUE(alone);
    std::vector<ClipInfo> copies(8, clip);
    for (std::size_t i = 0; i < copies.size(); ++i) {
        copies[i].file = f.dir / ("copy" + std::to_string(i) + "." + testclips::clipExtension());
        fs::copy_file(clip.file, copies[i].file);
    }
    const auto file = f.dir / "not" / "there" / "yet" / "sitLoop.json";
    const struct {
        const char* what;
        bool ownMovie;
        std::optional<fs::path> cache;
    } cases[] = {{"a movie each", true, std::nullopt}, {"one movie", false, std::nullopt}, {"one cache file", false, file}};
    // Each case runs 25 rounds of eight threads, 200 calls. In the first round of the last case
    // the file and its folders are still missing, so all eight may try to create them at once.
    for (const auto& c : cases) {
        for (int round = 0; round < 25; ++round) {
            // Sized up front, so each thread writes only its own slot and needs no lock. A failed
            // call leaves its slot empty, which then differs from the reference.
            std::vector<std::optional<ExtentsTable>> tables(copies.size());
            std::vector<std::thread> threads;
            for (std::size_t i = 0; i < tables.size(); ++i) {
                // The index is captured by value, since the loop changes it while the thread runs.
                threads.emplace_back([&, i] {
                    auto t = Extents::table("vido", c.ownMovie ? copies[i] : clip, c.cache);
                    if (t) tables[i] = std::move(*t);
                });
            }
            for (auto& t : threads) t.join();
            for (const auto& t : tables) EXPECT_EQ(t, alone) << c.what << ", round " << round;
        }
    }
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    // The file left by the competing writers must decode to the full table, so a mixed or cut-off
    // write would show here.
    EXPECT_EQ(decodeExtents(text.str()), alone);
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator{}), 1);
}
