// The frame clock's cost per tick without a display: 2 and 8 cats playing a looping clip,
// each tick an Engine::offlineTick at the next 60 Hz target, decoding on the decoders' own
// queues as in the application. Counters: the cats' new pictures and repeated ticks per tick.
#include "bench/engine/sprite_scene.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/layer_renderer.hpp"
#include "engine/platform/real_platform.hpp"
#include "tests/engine/support/clip_maker.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace {

namespace tc = zephrane::testclips;
using zephrane::Cat;
using zephrane::ClipInfo;
using zephrane::Engine;
using zephrane::EngineLog;
using zephrane::LayerRenderer;
using zephrane::RootCurve;
using zephrane::SpriteSheet;

constexpr int kSide = 256;  // px; 128 pt at 2 px per point
constexpr int kFrames = 48;
constexpr double kFps = 30;

// One clip for all runs, made on first use.
const ClipInfo& walkClip() {
    static tc::TempDir dir;
    static const ClipInfo clip = [] {
        ClipInfo c;
        c.name = "walk";
        c.file = dir / ("walk." + tc::clipExtension());
        c.frames = kFrames;
        c.fps = kFps;
        c.loop = true;
        c.width = kSide;
        c.heightPx = kSide;
        c.footRow = kSide - 16;
        c.mirrorPx = kSide / 2;
        c.pxPerPt = 2;
        c.root = RootCurve(std::vector<double>(kFrames, 1.5), kFrames);
        tc::ClipRequest r;
        r.width = kSide;
        r.height = kSide;
        r.frames = kFrames;
        r.fps = kFps;
        r.paint = zephrane::bench::paintCreature;
        if (auto made = tc::makeClip(c.file, r); !made) {
            std::fprintf(stderr, "offline tick bench: %s\n", made.error().c_str());
            std::exit(1);
        }
        return c;
    }();
    return clip;
}

void offlineTick(benchmark::State& state) {
    namespace platform = zephrane::platform;
    platform::bindMainThread();
    const ClipInfo& clip = walkClip();
    SpriteSheet sheet;
    sheet.name = "bench";
    sheet.width = kSide;
    sheet.height = kSide;
    sheet.clips[clip.name] = clip;

    EngineLog log(std::nullopt);
    auto host = platform::Layer::make();
    host->setBounds({{0, 0}, {380, 214}});
    Engine engine(host, log);
    const int cats = static_cast<int>(state.range(0));
    std::vector<std::shared_ptr<Cat>> all;
    for (int i = 0; i < cats; ++i) {
        auto cat = std::make_shared<Cat>("cat" + std::to_string(i), sheet, std::make_shared<LayerRenderer>(2.0), 20, 0.5);
        engine.add(cat);
        cat->play(clip.name, (i * 7) % kFrames, 40.0 + 30 * i, i % 2 ? -1 : 1);
        all.push_back(cat);
    }
    // Decoding runs in real time on the decoders' queues while the ticks step media time
    // ahead at 60 Hz; only the tick is timed, and between ticks the queues are let refill so
    // the figures are of steady playback (queues above the glide line), not of a starved scene.
    auto refill = [&] {
        for (int spin = 0; spin < 2000; ++spin) {
            bool full = true;
            for (const auto& c : all)
                for (const auto& [key, d] : c->decoders()) full = full && (d->hasFailed() || d->depth() >= 10);
            if (full) return;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    };
    refill();
    double t = platform::mediaTime();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        engine.offlineTick(t += 1.0 / 60);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        platform::drainMainQueue();
        refill();
    }
    long long shown = 0, repeated = 0;
    for (const auto& c : all) {
        shown += c->newFrames();
        repeated += c->repeatedTicks();
    }
    state.counters["newFramesPerTick"] = benchmark::Counter(static_cast<double>(shown) / state.iterations());
    state.counters["repeatedPerTick"] = benchmark::Counter(static_cast<double>(repeated) / state.iterations());
    state.counters["cats"] = cats;
}

BENCHMARK(offlineTick)->Arg(2)->Arg(8)->Iterations(5000)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
