// Sending the cats into the room once, drawing their first still pictures when the engine
// does not run (priming), and drawing the still pictures again after a layout change once
// the decoders have caught up.
#include "engine/stage/stage.hpp"

#include "engine/platform/platform.hpp"

#include <algorithm>

namespace zephrane {

using nlohmann::json;

namespace {

// All four are seconds: the polling step, then the limits after which pictures are drawn even if
// the decoders lag.
constexpr double kTick = 0.03;
constexpr double kPrimeWait = 5.0;
constexpr double kInterimAfter = 3.0;
constexpr double kStillWait = 20.0;

// Cuts off the fraction: 0.0349 s gives 34.
long long wholeMs(double seconds) { return static_cast<long long>(seconds * 1000.0); }

bool allCaughtUp(const Engine& engine) {
    const auto& cats = engine.cats();
    return std::all_of(cats.begin(), cats.end(), [](const auto& c) { return c->decodersCaughtUp(); });
}

}  // namespace

// Can be called again at any time: it does nothing until measuring is done, an edge is set and a
// cat is loaded, and the entered and primed flags keep each half from repeating.
void Stage::enterIfReady() {
    if (!measured || !edge || brains.empty()) return;
    if (!entered) {
        // Set before the calls, so a nested call made while the cats enter does not send them in
        // twice.
        entered = true;
        for (const auto& brain : brains) brain->enterRoom();
    }
    if (primed || running || primeTimer) return;
    const double start = platform::mediaTime();
    std::weak_ptr<Stage> weak = weak_from_this();
    primeTimer = platform::current().makeMainTimer(kTick, kTick, [weak, start] {
        auto s = weak.lock();
        if (!s) return;  // the timer went with the stage
        // A running engine draws by itself, so priming is dropped and primed stays false.
        if (s->running) {
            s->primeTimer.reset();
            return;
        }
        const double now = platform::mediaTime();
        // Waits for the decoders, but for 5 s at most; after that the tick draws whatever is
        // ready.
        if (!allCaughtUp(*s->engine_) && now - start <= kPrimeWait) return;
        s->primeTimer.reset();
        s->engine_->offlineTick(now);
        s->primed = true;
        json presented = json::array();
        for (const auto& cat : s->engine_->cats()) {
            if (cat->listed) presented.push_back(cat->renderer()->presented());
        }
        s->onEvent(json{{"t", "primed"}, {"ms", wholeMs(now - start)}, {"presented", std::move(presented)}});
    });
}

// A new call replaces a refresh still under way and restarts its clock.
void Stage::startStillRefresh() {
    stillTimer.reset();
    const double start = platform::mediaTime();
    // Shared so that the flag keeps its value from one tick to the next.
    auto interim = std::make_shared<bool>(false);
    std::weak_ptr<Stage> weak = weak_from_this();
    stillTimer = platform::current().makeMainTimer(kTick, kTick, [weak, start, interim] {
        auto s = weak.lock();
        if (!s) return;
        if (!s->stillShown || s->running) {
            s->stillTimer.reset();
            return;
        }
        const double elapsed = platform::mediaTime() - start;
        const bool ready = allCaughtUp(*s->engine_);
        if (!ready) {
            // If the decoders never catch up, one interim redraw comes after 3 s and the final one
            // after 20 s with ready false. If they catch up after 1 s, there is a single redraw
            // with ready true.
            if (elapsed > kInterimAfter && !*interim) {
                *interim = true;
                s->engine_->redrawStill();
                s->log_->line(json{{"t", "stillRedraw"}, {"interim", true}, {"ms", wholeMs(elapsed)}});
            }
            if (elapsed <= kStillWait) return;
        }
        s->stillTimer.reset();
        s->engine_->redrawStill();
        s->log_->line(json{{"t", "stillRedraw"}, {"ms", wholeMs(elapsed)}, {"ready", ready}});
    });
}

}  // namespace zephrane
