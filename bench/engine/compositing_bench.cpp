// Compositing two cats into the stage: our layer tree and compositor against the same
// pictures drawn with bare cairo calls, at scale factors 1 and 2. Each frame moves both
// cats, clears the stage and draws it whole. Compare the two "fps" counters per scale.
#include "engine/core/layer_renderer.hpp"
#include "engine/platform/gtk/compositor.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using namespace zephrane;
using platform::PixelBufferPool;
using platform::PixelBufferRef;

constexpr int kPicturePx = 512;
constexpr double kPxPerPt = 2;
constexpr double kStageW = 380, kStageH = 214;

// An opaque disc with a soft edge on a transparent ground, premultiplied like decoded pictures.
PixelBufferRef catPicture(PixelBufferPool& pool, std::uint8_t tint) {
    // Each call takes a buffer of its own from the pool, so the two cats don't share pixels.
    auto b = pool.acquire();
    const double c = kPicturePx / 2.0;
    for (int y = 0; y < kPicturePx; ++y) {
        for (int x = 0; x < kPicturePx; ++x) {
            const double d = std::hypot(x - c, y - c * 1.2);
            // Coverage falls from 1 to 0 over 8 px: with c = 256 the disc is solid up to 196.8 px
            // from its centre and gone at 204.8. The centre lies at y = 307.2, so the rim just
            // reaches the picture's bottom at 512.
            const double a = std::clamp((c * 0.8 - d) / 8, 0.0, 1.0);
            auto* p = b->data() + y * b->bytesPerRow() + x * 4;
            // Colours are scaled by the same a as alpha, so none exceeds it, as premultiplied
            // blending requires. A tint of 40 at a = 0.5 gives 20, 60, 107 and 127.
            p[0] = static_cast<std::uint8_t>(tint * a);
            p[1] = static_cast<std::uint8_t>(120 * a);
            p[2] = static_cast<std::uint8_t>((255 - tint) * a);
            p[3] = static_cast<std::uint8_t>(255 * a);
        }
    }
    return b;
}

// Member order matters: the pool is built before the pictures drawn from it and outlives them. The
// stage is owned here and freed by the destructor.
struct Scene {
    PixelBufferPool pool{kPicturePx, kPicturePx};
    PixelBufferRef pictures[2] = {catPicture(pool, 40), catPicture(pool, 200)};
    cairo_surface_t* stage;

    explicit Scene(double scale) {
        stage = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(kStageW * scale),
                                           static_cast<int>(kStageH * scale));
        // With the device scale set, both benchmarks draw in points at either scale; the stage is
        // 380 × 214 px at 1 and 760 × 428 px at 2.
        cairo_surface_set_device_scale(stage, scale, scale);
    }
    ~Scene() { cairo_surface_destroy(stage); }

    // Where cat i stands in frame n: walking to and fro, the second one mirrored.
    static double anchorX(int i, long n) { return (i == 0 ? 120 : 260) + 60 * std::sin(n * 0.05 + i); }
    static constexpr double size = kPicturePx / kPxPerPt;

    // The caller must destroy the returned context. CLEAR wipes the whole stage to transparent;
    // without the switch back to OVER, later drawing would erase too.
    cairo_t* begin() {
        cairo_t* cr = cairo_create(stage);
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        return cr;
    }
};

void BM_CompositeTwoCats_Ours(benchmark::State& state) {
    const double scale = static_cast<double>(state.range(0));
    Scene scene(scale);
    auto root = platform::Layer::make();
    root->setBounds({{0, 0}, {kStageW, kStageH}});
    LayerRenderer cats[2] = {LayerRenderer(kPxPerPt), LayerRenderer(kPxPerPt)};
    for (auto& c : cats) c.attach(root);
    long n = 0;
    for (auto _ : state) {
        for (int i = 0; i < 2; ++i) {
            SpriteFrame f;
            f.pixelBuffer = scene.pictures[i];
            f.size = {Scene::size, Scene::size};
            f.anchorX = Scene::anchorX(i, n);
            // 236 pt, counted up from the stage's bottom. The stage is 214 pt high, so the top 22
            // pt of the picture fall outside it; they are transparent, as the disc starts 51.2 pt
            // down.
            f.topY = Scene::size - 20;
            f.anchorInPicture = Scene::size / 2;
            f.mirrored = i == 1;
            f.pixelsPerPoint = kPxPerPt;
            cats[i].present(f);
        }
        cairo_t* cr = scene.begin();
        platform::compositeTree(cr, *root, kStageH, 0);
        cairo_destroy(cr);
        // Finishes pending drawing inside the timed loop, before the pixels are touched.
        cairo_surface_flush(scene.stage);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(scene.stage));
        ++n;
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_CompositeTwoCats_BareCairo(benchmark::State& state) {
    const double scale = static_cast<double>(state.range(0));
    Scene scene(scale);
    cairo_surface_t* surfaces[2];
    for (int i = 0; i < 2; ++i) {
        auto& b = *scene.pictures[i];
        // Wraps the picture's memory without copying it, so these surfaces must go before the
        // scene releases its pictures.
        surfaces[i] = cairo_image_surface_create_for_data(b.data(), CAIRO_FORMAT_ARGB32, b.width(), b.height(),
                                                          b.bytesPerRow());
    }
    long n = 0;
    for (auto _ : state) {
        cairo_t* cr = scene.begin();
        for (int i = 0; i < 2; ++i) {
            // In frame 0 the first cat's anchor is 120, so left is 120 - 128 = -8 and top is -22.
            const double left = Scene::anchorX(i, n) - Scene::size / 2;
            const double top = kStageH - (Scene::size - 20);
            cairo_save(cr);
            if (i == 1) {
                // Mirroring starts from the right edge and runs leftwards: picture column 0 lands
                // at left + 256 and column 512 at left, so the cat fills the same box either way.
                cairo_translate(cr, left + Scene::size, top);
                cairo_scale(cr, -1 / kPxPerPt, 1 / kPxPerPt);
            } else {
                cairo_translate(cr, left, top);
                cairo_scale(cr, 1 / kPxPerPt, 1 / kPxPerPt);
            }
            cairo_set_source_surface(cr, surfaces[i], 0, 0);
            // Filter and extend belong to the current source pattern, so they must follow each
            // set_source. PAD repeats the border pixels, which keeps bilinear sampling from mixing
            // in emptiness at the edges.
            cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
            cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
            cairo_rectangle(cr, 0, 0, kPicturePx, kPicturePx);
            cairo_fill(cr);
            cairo_restore(cr);
        }
        cairo_destroy(cr);
        cairo_surface_flush(scene.stage);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(scene.stage));
        ++n;
    }
    for (auto* s : surfaces) cairo_surface_destroy(s);
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Interleaved per scale, so each pair runs under the same machine load.
BENCHMARK(BM_CompositeTwoCats_Ours)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CompositeTwoCats_BareCairo)->Arg(1)->Unit(benchmark::kMicrosecond);
// At scale 2 one picture pixel covers one stage pixel; at scale 1 the picture is shrunk by half.
BENCHMARK(BM_CompositeTwoCats_Ours)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CompositeTwoCats_BareCairo)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
