// Clip decoding figures, side by side in one run: our decoder's picture rate against the
// ffmpeg tool decoding the same clip to nothing on one thread, the premultiplication
// kernel against a plain per-pixel loop, and the memory one armed clip holds.
#include "bench/engine/sprite_scene.hpp"
#include "engine/core/clip_decoder.hpp"
#include "engine/core/premultiply.hpp"
#include "tests/engine/support/clip_maker.hpp"

#include <fmt/core.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <thread>
#include <vector>

namespace tc = zephrane::testclips;
namespace fs = std::filesystem;
using zephrane::ClipDecoder;
using zephrane::ClipInfo;

namespace {

constexpr int kWidth = 400, kHeight = 300, kFrames = 240;
constexpr double kFps = 24;

double seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

long rssKiB() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

double cliFps(const fs::path& file) {
    double best = std::numeric_limits<double>::max();
    for (int run = 0; run < 5; ++run) {
        std::string cmd = "ffmpeg -hide_banner -nostdin -benchmark -threads 1 -c:v libvpx-vp9 -i '" + file.string() +
                          "' -f null - 2>&1";
        FILE* p = popen(cmd.c_str(), "r");
        char line[1024];
        while (p && std::fgets(line, sizeof line, p))
            if (const char* at = std::strstr(line, "rtime=")) best = std::min(best, std::atof(at + 6));
        if (p) pclose(p);
    }
    return kFrames / best;
}

ClipInfo clipOf(const fs::path& file, bool loop) {
    ClipInfo c;
    c.name = "creature";
    c.file = file;
    c.frames = kFrames;
    c.fps = kFps;
    c.loop = loop;
    return c;
}

// The decoder end to end on the real queues: arm, take every picture as soon as it is ready.
double decoderFps(const fs::path& file) {
    double best = std::numeric_limits<double>::max();
    for (int run = 0; run < 5; ++run) {
        auto d = ClipDecoder::make(clipOf(file, false), "bench", 0, 6);
        double t0 = seconds();
        d->arm(0);
        int got = 0;
        while (!d->isExhausted() && !d->hasFailed()) {
            if (d->pop()) {
                ++got;
            } else {
                std::this_thread::yield();
            }
        }
        best = std::min(best, seconds() - t0);
        if (got != kFrames) std::fprintf(stderr, "decoder gave %d of %d pictures\n", got, kFrames);
    }
    return kFrames / best;
}

// The reader alone on this thread (decode and BGRA conversion, no premultiplication).
double readerFps(const fs::path& file) {
    double best = std::numeric_limits<double>::max();
    for (int run = 0; run < 5; ++run) {
        double t0 = seconds();
        auto r = ClipDecoder::openReader(file, true);
        while ((*r)->copyNextSample()) {
        }
        best = std::min(best, seconds() - t0);
    }
    return kFrames / best;
}

template <class Kernel>
double premultiplyGBs(Kernel kernel, int width, int height) {
    std::vector<std::uint8_t> px(static_cast<std::size_t>(width) * height * 4);
    std::vector<std::uint8_t> fresh(px.size());
    zephrane::bench::paintCreature(3, fresh.data(), width, height);
    double best = std::numeric_limits<double>::max();
    for (int run = 0; run < 20; ++run) {
        std::memcpy(px.data(), fresh.data(), px.size());
        double t0 = seconds();
        kernel(px.data(), width, height, width * 4);
        best = std::min(best, seconds() - t0);
    }
    return static_cast<double>(px.size()) / best / 1e9;
}

}  // namespace

int main() {
    tc::TempDir dir;
    fs::path file = dir / ("creature." + tc::clipExtension());
    tc::ClipRequest req;
    req.width = kWidth;
    req.height = kHeight;
    req.frames = kFrames;
    req.fps = kFps;
    req.paint = zephrane::bench::paintCreature;
    if (auto made = tc::makeClip(file, req); !made) {
        std::fprintf(stderr, "%s\n", made.error().c_str());
        return 1;
    }

    fmt::print("clip: {}x{}, {} pictures, {} ({} KiB)\n\n", kWidth, kHeight, kFrames, tc::clipExtension(),
               fs::file_size(file) / 1024);
    const double cli = cliFps(file), ours = decoderFps(file), reader = readerFps(file);
    fmt::print("decode rate (pictures/s)                    value    vs ffmpeg\n");
    fmt::print("  ffmpeg -threads 1 -f null                 {:7.0f}    1.00\n", cli);
    fmt::print("  ClipDecoder (BGRA, premultiplied)         {:7.0f}    {:.2f}  (goal >= 0.90)\n", ours, ours / cli);
    fmt::print("  clip reader alone (BGRA)                  {:7.0f}    {:.2f}\n\n", reader, reader / cli);

    fmt::print("premultiplication (GB/s, one core)          fast     plain loop\n");
    struct Size {
        const char* name;
        int w, h;
    };
    for (Size s : {Size{"400x300 picture (in cache)", 400, 300}, Size{"3840x2160 picture (memory)", 3840, 2160}}) {
        double fast = premultiplyGBs(zephrane::premultiplyBgra, s.w, s.h);
        double plain = premultiplyGBs(zephrane::premultiplyBgraPlain, s.w, s.h);
        fmt::print("  {:<40} {:6.2f}   {:6.2f}  (goal >= 4)\n", s.name, fast, plain);
    }

    // Memory: N looping decoders armed and warm, each with its queue full and a spare ready.
    constexpr int n = 16;
    { auto warm = ClipDecoder::make(clipOf(file, true), "warm", 0, 6); warm->arm(0); while (!warm->isWarm()) std::this_thread::sleep_for(std::chrono::milliseconds(1)); }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const long before = rssKiB();
    std::vector<std::shared_ptr<ClipDecoder>> decoders;
    for (int i = 0; i < n; ++i) {
        decoders.push_back(ClipDecoder::make(clipOf(file, true), fmt::format("m{}", i), 0, 6));
        decoders.back()->arm(0);
    }
    for (auto& d : decoders)
        while (!d->isWarm()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // let the spares finish
    const long after = rssKiB();
    const double pictureKiB = kWidth * kHeight * 4 / 1024.0;
    const int held = decoders[0]->capacity() + decoders[0]->armCount();
    fmt::print("\nmemory per armed looping clip                {:.0f} KiB (RSS over {} clips)\n", (after - before) / double(n), n);
    fmt::print("  of which pictures: {} ready + {} spare x {:.0f} KiB = {:.0f} KiB\n", decoders[0]->capacity(),
               decoders[0]->armCount(), pictureKiB, held * pictureKiB);
    return 0;
}
