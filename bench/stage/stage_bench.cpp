// The stage's costs for two birds on the fake platform, with a synthetic sheet shaped like a
// real world's (50 fps; sit actions and looks, walk, turn, curl, doze; clips of 1 to 10 s),
// every clip measured: one relayout with the home layout, beside the planner queries it asks
// and a bare fit simulation of the clips they simulate, and the per-tick face check.
#include "bench/support/synthetic_extents.hpp"
#include "engine/platform/fake/fake_platform.hpp"
#include "engine/platform/fake/fake_stage_window.hpp"
#include "engine/stage/stage.hpp"
#include "tests/engine/support/clip_maker.hpp"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <stdexcept>

namespace {

using namespace zephrane;
using nlohmann::json;
namespace fs = std::filesystem;

constexpr int kBreatheFrames = 20;

// The synthetic picture with its top row, which sizes a seated bird.
ExtentsRow row(int frame) {
    ExtentsRow r = zephrane::bench::syntheticRow(frame);
    r[4] = 10;
    return r;
}

struct ClipSpec {
    std::string name;
    int tenths;
    bool loop;
    const char* from;
    const char* to;
};

std::vector<ClipSpec> clipSpecs() {
    std::vector<ClipSpec> out = {
        {"sitDown", 15, false, "stand", "sit"},  {"sitUp", 12, false, "sit", "stand"},
        {"walk", 20, true, "stand", "stand"},    {"turn", 14, false, "stand", "stand"},
        {"standLook", 30, false, "stand", "stand"}, {"sitCurl", 20, false, "sit", "curl"},
        {"curlSleep", 100, true, "curl", "curl"}, {"curlSit", 20, false, "curl", "sit"},
        {"sitSleepIn", 20, false, "sit", "sit"}, {"sitSleep", 80, true, "sit", "sit"},
        {"sitWake", 15, false, "sit", "sit"},    {"sitBreathe", kBreatheFrames / 5, true, "sit", "sit"},
    };
    const char* actions[] = {"groomFace", "groomShoulder", "groomChest", "pawOverEdge", "pawPatEdge", "yawn",
                             "pawDown",   "happyPaw",      "holdOn",     "tailFlick",   "scratch",    "stretchSit"};
    for (int i = 0; i < 12; ++i) out.push_back({actions[i], 10 + 8 * i, false, "sit", "sit"});
    for (const char* look : {"lookAtYouSit", "lookLeft", "lookRight", "lookUp"}) out.push_back({look, 25, false, "sit", "sit"});
    return out;
}

// Two birds on a 700 pt line, measured and entered; the seated loop is a real movie so the
// birds show pictures, the other clips are only described.
struct Scene {
    platform::FakePlatform fake;
    platform::ScopedPlatform scope{fake};
    platform::FakeStageWindows windows;
    testclips::TempDir dir;
    int parent = 0;
    std::shared_ptr<Stage> stage;

    Scene() {
        windows.addHost(&parent);
        platform::installStageWindows(&windows);
        const fs::path movie = dir / ("breathe." + testclips::clipExtension());
        testclips::ClipRequest r;
        r.width = 160;
        r.height = 160;
        r.frames = kBreatheFrames;
        r.fps = 50;
        if (auto ok = testclips::makeClip(movie, r); !ok) throw std::runtime_error(ok.error());
        for (const char* cat : {"duvedo", "vido"}) {
            fs::create_directories(dir / cat);
            json clips = json::object();
            for (const auto& c : clipSpecs()) {
                const std::string file = c.name + "." + testclips::clipExtension();
                if (c.name == "sitBreathe") {
                    fs::copy_file(movie, dir / cat / file);
                } else {
                    std::ofstream(dir / cat / file) << "x";
                }
                clips[c.name] = {{"hevc", file}, {"frames", c.tenths * 5}, {"fps", 50}, {"loop", c.loop},
                                 {"startsIn", c.from}, {"endsIn", c.to}};
            }
            std::ofstream(dir / cat / "sprite.json") << json{{"width", 160}, {"height", 160}, {"footRow", 150},
                                                              {"pxPerPt", 2}, {"mirrorPx", 80}, {"clips", clips}}
                                                            .dump();
        }
        stage = Stage::make(&parent, std::make_unique<EngineLog>(std::nullopt));
        if (!stage) throw std::runtime_error("no stage");
        stage->wantVisible = false;  // the engine stays stopped; the bench drives it
        stage->measureTable = [](const std::string&, const ClipInfo& clip) {
            ExtentsTable t;
            for (int f = 0; f < clip.frames; ++f) t.push_back(row(f));
            return std::expected<ExtentsTable, DecoderError>(std::move(t));
        };
        if (!stage->loadSprites({"duvedo", "vido"}, {dir.path()})) throw std::runtime_error("no sprites");
        windows.made().back()->parentContent = platform::Rect{{0, 0}, {800, 400}};
        stage->edge = Stage::Edge{50, 100, 700};
        stage->perches["top"] = Stage::Perch{50, 100, 700, true};
        stage->relayout();
        fake.runUntilIdle();
        for (const auto& b : stage->brains) b->cat->play("sitBreathe", 0, *b->layoutHomeX, b->layoutFacing);
        fake.runUntilIdle();
        for (int i = 1; i <= 3; ++i) stage->engine().offlineTick(fake.mediaTime() + i * 0.02);
    }
    ~Scene() {
        stage->teardown();
        stage.reset();
        fake.runUntilIdle();
        platform::installStageWindows(nullptr);
    }
};

void BM_RelayoutTwoBirds(benchmark::State& state) {
    Scene scene;
    for (auto _ : state) scene.stage->relayout();
}
BENCHMARK(BM_RelayoutTwoBirds)->Unit(benchmark::kMillisecond);

// The planner's three queries the home layout asks of each bird, alone: the relayout's cost
// beyond them is the stage's own.
void BM_HomeQueriesTwoBirds(benchmark::State& state) {
    Scene scene;
    for (auto _ : state) {
        for (const auto& b : scene.stage->brains) {
            const double x = *b->layoutHomeX, f = b->layoutFacing;
            benchmark::DoNotOptimize(b->lieOverhang(x, f));
            benchmark::DoNotOptimize(b->sitClipOverhangs(f, x));
            benchmark::DoNotOptimize(b->idleReach(x, f));
        }
    }
}
BENCHMARK(BM_HomeQueriesTwoBirds)->Unit(benchmark::kMillisecond);

// What the home layout's queries simulate for both birds at their homes: the sit-down, each
// sitting clip, and the lie route, as bare simulations.
void BM_BareSimulationsOfTheSameClips(benchmark::State& state) {
    Scene scene;
    for (auto _ : state) {
        for (const auto& b : scene.stage->brains) {
            const double x = *b->layoutHomeX, f = b->layoutFacing;
            std::vector<choreo::Clips> routes;
            if (auto down = b->sitDownClip()) routes.push_back({*down});
            for (const auto& c : b->sitIdleClips()) routes.push_back({c});
            if (auto lie = b->lieRoute("sit")) routes.push_back(*lie);
            for (const auto& route : routes) {
                std::vector<choreo::Choreographer::Leg> legs;
                for (const auto& c : route) legs.push_back({c, 0, c.frames});
                benchmark::DoNotOptimize(b->simulate(legs, x, f, false, true, false, std::nullopt, {}, 0, 0, {}));
            }
        }
    }
}
BENCHMARK(BM_BareSimulationsOfTheSameClips)->Unit(benchmark::kMillisecond);

void BM_CheckFacesPerTick(benchmark::State& state) {
    Scene scene;
    if (!scene.stage->brains[0]->cat->shownBody() || !scene.stage->brains[1]->cat->shownBody())
        state.SkipWithError("the birds show no pictures");
    for (auto _ : state) scene.stage->checkFaces();
    state.counters["faceChecks"] = scene.stage->faceChecks;
}
BENCHMARK(BM_CheckFacesPerTick)->Unit(benchmark::kMicrosecond);

}  // namespace
