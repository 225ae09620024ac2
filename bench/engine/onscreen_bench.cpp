// On screen (run under Xvfb): two cats moved on every frame of a 380 × 214 pt window for
// 10 s, against an empty tick callback's rate in the same window just before. Reports
// ticks per second and their ratio, missed ticks, the tick's own p99 and the main
// thread's CPU time (drawing included) as a share of one core.
#include "engine/core/layer_renderer.hpp"
#include "engine/platform/gtk/gtk_view.hpp"
#include "engine/platform/platform.hpp"
#include "engine/platform/transaction.hpp"

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <vector>

namespace {

using namespace zephrane;
namespace zp = zephrane::platform;

constexpr double kSeconds = 10;
constexpr int kPicturePx = 512;

// Counts only the calling thread's CPU time, so a reading means something only as a difference
// between two calls on the same thread.
double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

void runFor(double seconds) {
    const gint64 end = g_get_monotonic_time() + static_cast<gint64>(seconds * 1e6);
    // The loop below blocks until some source is ready. This empty timer wakes it every 50 ms, so
    // the end time is checked even when nothing else happens; a run may overshoot by about one
    // beat.
    const guint beat = g_timeout_add(50, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    while (g_get_monotonic_time() < end) g_main_context_iteration(nullptr, TRUE);
    g_source_remove(beat);
}

struct Run {
    long ticks = 0;
    long missed = 0;
    std::vector<double> tickMs;
    // 0 means no tick yet, so the first tick has no gap to judge.
    double lastDisplay = 0;
    double cpu = 0;
};

// Ticks a link for kSeconds; work() is the tick's body.
template <class Work>
Run tickFor(zp::GtkLayerView& view, Work work) {
    Run r;
    // Room for 240 ticks a second, 2400 in all, so the vector need not grow in the middle of a
    // run.
    r.tickMs.reserve(static_cast<std::size_t>(kSeconds * 240));
    auto link = view.makeDisplayLink(60, [&](const zp::FrameTime& t) {
        const double start = zp::mediaTime();
        const double nominal = 1.0 / 60;
        // A gap above 25 ms counts as missed frames: 50 ms is three frame lengths, so two were
        // missed. Smaller jitter is ignored.
        if (r.lastDisplay > 0 && t.display - r.lastDisplay > 1.5 * nominal) {
            r.missed += std::lround((t.display - r.lastDisplay) / nominal) - 1;
        }
        r.lastDisplay = t.display;
        work(r.ticks);
        ++r.ticks;
        // The duration is worked out before the append, so storing it is not part of the figure.
        r.tickMs.push_back((zp::mediaTime() - start) * 1e3);
    });
    const double cpu0 = threadCpuSeconds();
    runFor(kSeconds);
    r.cpu = threadCpuSeconds() - cpu0;
    // The callback holds references to r and work, so the link must be stopped before they go out
    // of scope.
    link->invalidate();
    return r;
}

void BM_OnScreenTwoCats(benchmark::State& state) {
    // Reports a missing display by its result instead of ending the program, so the benchmark can
    // be skipped.
    if (!gtk_init_check(nullptr, nullptr)) {
        state.SkipWithError("no display (run under xvfb-run)");
        for (auto _ : state) {
        }
        return;
    }
    zp::PixelBufferPool pool(kPicturePx, kPicturePx);
    zp::PixelBufferRef pictures[2] = {pool.acquire(), pool.acquire()};
    for (auto& p : pictures) {
        // A band of opaque rows in the middle, transparent above and below.
        std::fill(p->data(), p->data() + p->byteSize(), 0);
        // The same byte in all four channels keeps colour equal to alpha, which is valid
        // premultiplied data in any channel order.
        std::fill(p->data() + p->byteSize() / 4, p->data() + p->byteSize() * 3 / 4, 0xC0);
    }
    zp::GtkWindowView window("bench", {380, 214});
    LayerRenderer cats[2] = {LayerRenderer(2), LayerRenderer(2)};
    for (auto& c : cats) c.attach(window.view().layer());
    window.show();
    // Runs the main loop for half a second so the window's start-up work stays out of the first
    // measurement.
    runFor(0.5);

    for (auto _ : state) {
        const Run empty = tickFor(window.view(), [](long) {});
        const Run busy = tickFor(window.view(), [&](long n) {
            // Lives until the tick's end, so both cats are presented within one transaction.
            zp::TransactionScope transaction;
            for (int i = 0; i < 2; ++i) {
                SpriteFrame f;
                f.pixelBuffer = pictures[i];
                f.size = {256, 256};
                f.anchorX = (i == 0 ? 120 : 260) + 60 * std::sin(static_cast<double>(n) * 0.05 + i);
                f.topY = 236;
                f.anchorInPicture = 128;
                f.mirrored = i == 1;
                f.pixelsPerPoint = 2;
                cats[i].present(f);
            }
        });
        std::vector<double> ms = busy.tickMs;
        std::sort(ms.begin(), ms.end());
        // Takes the sorted value at the truncated index: for 600 ticks, 0.99 × 599 gives 593,
        // which leaves six entries above it. An empty run gives 0.
        const double p99 = ms.empty() ? 0 : ms[static_cast<std::size_t>(0.99 * static_cast<double>(ms.size() - 1))];
        state.counters["emptyTicksPerSec"] = static_cast<double>(empty.ticks) / kSeconds;
        state.counters["ticksPerSec"] = static_cast<double>(busy.ticks) / kSeconds;
        state.counters["ratio"] = empty.ticks > 0 ? static_cast<double>(busy.ticks) / static_cast<double>(empty.ticks) : 0;
        // The share is of shown plus missed ticks: 590 shown and 10 missed give 1.67. The floor of
        // 1 avoids dividing by zero when there were none.
        state.counters["missedPct"] =
            100.0 * static_cast<double>(busy.missed) / static_cast<double>(std::max(1L, busy.ticks + busy.missed));
        state.counters["tickMsP99"] = p99;
        state.counters["mainCpuPct"] = 100.0 * busy.cpu / kSeconds;
        state.counters["emptyCpuPct"] = 100.0 * empty.cpu / kSeconds;
        state.counters["draws"] = static_cast<double>(window.view().draws());
    }
}

// One iteration already holds two runs of 10 s, and the counters are overwritten by each
// iteration, so it is not repeated.
BENCHMARK(BM_OnScreenTwoCats)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
