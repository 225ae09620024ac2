/*
 * Builds stages for tests from sprite sheets it writes itself: writeSheet puts movie files and a
 * sprite.json in a cat's folder, and load makes a stage that takes the enclosing folder as its
 * sprite root. A sheet has to be written before the load that names its cat. The stage's callbacks
 * fill the event list and the measure count, while its log goes to a file that logLines reads
 * back.
 */
#include "tests/engine/support/sheet_stage.hpp"

#include <fstream>
#include <stdexcept>

namespace zephrane::testing {

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// One shared four-picture movie: an opaque block on a transparent picture.
const fs::path& movie() {
    // Declared before the path so that it outlives it. Both are made on the first call and kept
    // until the process ends; if making the movie throws, the next call tries again.
    static testclips::TempDir folder;
    static const fs::path file = [] {
        const fs::path f = folder / ("block." + testclips::clipExtension());
        testclips::ClipRequest r;
        r.width = 100;
        r.height = 80;
        r.frames = 4;
        r.fps = 12;
        r.paint = [](int, std::uint8_t* px, int w, int h) {
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    std::uint8_t* p = px + (y * w + x) * 4;
                    // Columns and rows 30 to 69 are opaque, which is the body range writePairSheet
                    // gives as 30 and 69; foot row 70 is the first row below the block.
                    const bool in = x >= 30 && x < 70 && y >= 30 && y < 70;
                    p[0] = p[1] = p[2] = 200;
                    p[3] = in ? 255 : 0;
                }
        };
        if (auto ok = testclips::makeClip(f, r); !ok) throw std::runtime_error(ok.error());
        return f;
    }();
    return file;
}

}  // namespace

std::vector<SheetClip> restingClips() {
    return {{"walk", true},
            {"sitDown", false, "stand", "sit"},
            {"sitLoop", true, "sit", "sit"}};
}

SheetStage::SheetStage() {
    choreo::resetSettings();
    // A lookup that finds nothing keeps the machine's own environment variables out of the
    // settings.
    choreo::setEnvironmentLookup([](std::string_view) { return std::optional<std::string>{}; });
    windows.addHost(&parent);
    platform::installStageWindows(&windows);
}

SheetStage::~SheetStage() {
    // Order matters: queued work runs after the teardown but while the members it may use still
    // exist, and the window pointer is withdrawn before `windows` is destroyed.
    if (stage) stage->teardown();
    stage.reset();
    fake.runUntilIdle();
    platform::installStageWindows(nullptr);
    choreo::resetSettings();
}

void SheetStage::writeSheet(const std::string& cat, const std::vector<SheetClip>& clips) {
    const fs::path folder = dir / cat;
    fs::create_directories(folder);
    json entries = json::object();
    for (const auto& c : clips) {
        const std::string file = c.name + "." + testclips::clipExtension();
        if (c.movie) {
            // Overwriting lets a test write the same cat's sheet twice.
            fs::copy_file(movie(), folder / file, fs::copy_options::overwrite_existing);
        } else {
            std::ofstream(folder / file) << "not a movie";
        }
        json e{{"hevc", file}, {"frames", 4}, {"fps", 12}, {"loop", c.loop}};
        if (c.startsIn) e["startsIn"] = *c.startsIn;
        if (c.endsIn) e["endsIn"] = *c.endsIn;
        entries[c.name] = e;
    }
    std::ofstream(folder / "sprite.json")
        << json{{"width", 100}, {"height", 80}, {"footRow", 70}, {"pxPerPt", 2}, {"mirrorPx", 50}, {"clips", entries}}
               .dump();
}

void SheetStage::writePairSheet(const std::vector<std::string>& pairClips, const std::string& a,
                                  const std::string& b) {
    std::vector<SheetClip> clips;
    for (const auto& name : pairClips) clips.push_back({name});
    clips.push_back({"loose"});
    writeSheet("paar", clips);
    // SheetClip has no field for a pair, so the finished sheet is read back, extended and written
    // again. "loose" is left as it was.
    std::ifstream in(dir / "paar" / "sprite.json");
    json sheet = json::parse(in);
    const json seat{{"rest", {{"clip", "sitLoop"}}}, {"bodyPx", {30, 69}}, {"footRow", 70}};
    for (const auto& name : pairClips) sheet["clips"][name]["pair"] = {{"cats", {{a, seat}, {b, seat}}}};
    std::ofstream(dir / "paar" / "sprite.json") << sheet.dump();
}

Stage& SheetStage::load(const std::vector<std::string>& cats) {
    // Only the stage is replaced: `events` and `measureCalls` keep growing over several loads.
    if (stage) stage->teardown();
    stage = Stage::make(&parent, std::make_unique<EngineLog>(dir / "engine.log"));
    if (!stage) throw std::runtime_error("no stage");
    stage->onEvent = [this](const json& e) { events.push_back(e); };
    const fs::path cache = dir / "cache";
    // The cache path is captured by value because the callback outlives this call. The count rises
    // on each call, whether or not a cache file exists.
    stage->measureTable = [this, cache](const std::string& cat, const ClipInfo& clip) {
        ++measureCalls;
        fs::create_directories(cache);
        return Extents::table(cat, clip, cache / (cat + "-" + clip.name + ".json"));
    };
    auto loaded = stage->loadSprites(cats, {dir.path()});
    if (!loaded) throw std::runtime_error(loaded.error().description());
    return *stage;
}

std::vector<json> SheetStage::eventsNamed(const std::string& t) const {
    std::vector<json> out;
    for (const auto& e : events) {
        if (e.value("t", "") == t) out.push_back(e);
    }
    return out;
}

std::vector<json> SheetStage::logLines() {
    // Needs a loaded stage. Running the queue also runs other waiting work, as settle does.
    stage->log().flush();
    fake.runUntilIdle();
    std::vector<json> out;
    std::ifstream in(dir / "engine.log");
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) out.push_back(json::parse(line));
    }
    return out;
}

}  // namespace zephrane::testing
