// The start of a three-clip pair chain from the request to the arming decision (every check,
// the fit, the overshoot walk over every extents row of the chain and the 81 arrival pairs),
// beside a bare pass of the pair bird's host ranges over the same rows. Birds sit on a fake
// platform with tiny real rest clips; the pair clips are 10 s at 50 fps, measured in code.
#include "engine/choreo/pair_player.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/layer_renderer.hpp"
#include "engine/platform/fake/fake_platform.hpp"
#include "tests/engine/support/clip_maker.hpp"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <memory>
#include <stdexcept>

namespace {

using namespace zephrane;
using namespace zephrane::choreo;
using nlohmann::json;

constexpr int kPairFrames = 500;

ExtentsRow bodyRow(float l, float r, int frame) {
    ExtentsRow row(Extents::rowLength, -1.f);
    const float sway = static_cast<float>(frame % 5);
    row[0] = l + 10 + sway;
    row[1] = r - 10 + sway;
    row[2] = l + sway;
    row[3] = r + sway;
    return row;
}

struct PairBench {
    platform::FakePlatform fake{100};
    platform::ScopedPlatform scoped{fake};
    testclips::TempDir dir;
    EngineLog log{dir.path() / "engine.jsonl"};
    Engine engine{platform::Layer::make(), log};
    std::vector<std::shared_ptr<Choreographer>> birds;
    std::shared_ptr<PairPlayer> player;

    PairBench() {
        const auto movie = dir.path() / ("rest." + testclips::clipExtension());
        testclips::ClipRequest r;
        r.frames = 20;
        r.fps = 50;
        if (const auto ok = testclips::makeClip(movie, r); !ok) throw std::runtime_error(ok.error());
        for (const auto& [name, home, facing] : {std::tuple{"duvedo", 0.29, 1.0}, std::tuple{"vido", 0.71, -1.0}}) {
            SpriteSheet sheet;
            sheet.name = name;
            ClipInfo c;
            c.name = "rest";
            c.file = movie;
            c.frames = 20;
            c.fps = 50;
            c.loop = true;
            c.width = 64;
            c.footRow = 44;
            c.mirrorPx = 32;
            c.pxPerPt = 2;
            c.startsIn = c.endsIn = "sit";
            c.root = RootCurve(std::vector<double>(20, 0), 20);
            sheet.clips["rest"] = c;
            auto cat = std::make_shared<Cat>(name, sheet, std::make_shared<LayerRenderer>(2.0), 0, 0.5);
            cat->scale = 2;
            for (int f = 0; f < 20; ++f) cat->extents["rest"].push_back(bodyRow(16, 47, 0));
            engine.add(cat);
            auto b = std::make_shared<Choreographer>(cat, home, facing);
            b->panelWidth = 380;
            b->layoutHomeX = 380 * home;
            b->entered = true;
            b->pose = "sit";
            cat->play("rest", 0, *b->layoutHomeX, facing);
            birds.push_back(b);
        }
        for (int i = 0; i < 10; ++i) {
            fake.runUntilIdle();
            engine.offlineTick(fake.mediaTime() + 1.0 / 60);
            fake.advance(1.0 / 60);
        }
        fake.runUntilIdle();

        // Seats where the birds' bodies are, for a picture whose column 0 stands at x 40.
        json cats;
        for (const auto& b : birds) {
            const auto body = b->cat->ranges(b->cat->sheet().clips.at("rest"), 0, b->cat->x(), b->cat->facing())->body;
            json seat{{"rest", {{"clip", "rest"}}}, {"bodyPx", {body->lower - 40, body->upper - 41}}, {"footRow", 44}};
            if (b->layoutFacing < 0) seat["facing"] = "left";
            cats[b->name] = seat;
        }
        const auto paar = dir.path() / "paar";
        std::filesystem::create_directories(paar);
        json doc{{"width", 300}, {"height", 48}, {"footRow", 44}, {"pxPerPt", 2}, {"clips", json::object()}};
        for (const char* n : {"one", "two", "three"}) {
            const std::string file = std::string(n) + ".mov";
            std::ofstream(paar / file) << "";
            doc["clips"][n] = {{"hevc", file}, {"frames", kPairFrames}, {"fps", 50}, {"pair", {{"cats", cats}}}};
        }
        std::ofstream(paar / "sprite.json") << doc.dump();
        player = PairPlayer::create(engine, engine.host(), {dir.path()});
        if (!player) throw std::runtime_error("no pair player");
        player->brains = [this] { return birds; };
        player->running = [] { return true; };
        player->measureClip = [](const ClipInfo& c) {
            ExtentsTable t;
            for (int f = 0; f < c.frames; ++f) t.push_back(bodyRow(20, 260, f));
            return std::optional<ExtentsTable>(t);
        };
        player->measure({});
        fake.runUntilIdle();
        const auto ready = player->prepareStart("one+two+three");
        if (!ready) throw std::runtime_error(ready.error());
    }
};

void BM_PairStartToArmingDecision(benchmark::State& state) {
    PairBench b;
    for (auto _ : state) benchmark::DoNotOptimize(b.player->prepareStart("one+two+three"));
    state.SetItemsProcessed(state.iterations() * 3 * kPairFrames);
}
BENCHMARK(BM_PairStartToArmingDecision)->Unit(benchmark::kMicrosecond);

// The same rows mapped to host ranges and nothing else.
void BM_PairBareRowPass(benchmark::State& state) {
    PairBench b;
    const Cat& cat = *b.player->cat;
    for (auto _ : state) {
        double lo = 1e9, hi = -1e9;
        for (const char* n : {"one", "two", "three"}) {
            const ClipInfo& info = b.player->clips.at(n).info;
            for (const auto& row : cat.extents.at(n)) {
                if (const auto r = cat.hostRange(row[2], row[3], info, 40, 1)) {
                    lo = std::min(lo, r->lower);
                    hi = std::max(hi, r->upper);
                }
            }
        }
        benchmark::DoNotOptimize(lo);
        benchmark::DoNotOptimize(hi);
    }
    state.SetItemsProcessed(state.iterations() * 3 * kPairFrames);
}
BENCHMARK(BM_PairBareRowPass)->Unit(benchmark::kMicrosecond);

}  // namespace
