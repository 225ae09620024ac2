// The engine: the frame clock of one scene. It ticks its cats once per displayed frame (or
// offline at a given time) inside one layer transaction, measures its own timing, logs tick
// records and timing notes, and hands the cats' events to its host after the tick.
#pragma once

#include "engine/core/cat.hpp"
#include "engine/core/engine_log.hpp"
#include "engine/platform/layer.hpp"
#include "engine/platform/view.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace zephrane {

// The timing rules of the frame clock, as numbers in and out.
namespace frameclock {
constexpr int tickBuckets = 501;      // 0.05 ms each; the last one also takes 25 ms and more
constexpr double slowTickMs = 4.0;    // a tick longer than this writes a note
constexpr double hitchFactor = 1.25;  // an interval beyond this many nominal ones is a hitch
constexpr double missFactor = 1.5;    // and beyond this many a missed tick
int tickBucket(double tickMs);
// Key of an interval in the interval counts: tenths of a millisecond, rounded.
long long intervalKey(double dtSeconds);
}  // namespace frameclock

class Engine {
public:
    using EventsCallback = std::function<void(const std::vector<CatEvent>&)>;

    static constexpr int markBits = 12;
    static constexpr double markSize = 8;
    static constexpr double markPitch = 10;
    static constexpr double markInset = 8;
    static constexpr double markRow = 12;

    // The host layer receives the cats' layers and the marks; the log must outlive the engine.
    Engine(platform::LayerRef host, EngineLog& log);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The cat takes part from the next tick; its renderer attaches to the host layer.
    void add(std::shared_ptr<Cat> cat);
    // Ticks from the view's display link on every n-th frame, n = round(refresh rate / fps).
    // Nothing happens while running.
    void start(platform::View& view, float fps);
    void stop();
    bool isRunning() const { return link_ != nullptr; }
    // One tick at the latest target time (or now) while stopped; nothing while running.
    void redrawStill();
    // One tick with target and display time t, with or without a display link.
    void offlineTick(double t);
    // Seconds since the first tick; 0 before it.
    double now() const;
    // Seconds between ticks: as measured (the median of the latest 9) once known, before
    // that the running display link's; 0 while neither knows.
    double nominalInterval() const;
    void enableMarks(std::vector<std::string> clipNames);
    // The statistics dictionary of the frame clock, the tick guard and every listed cat.
    nlohmann::json summary() const;
    // Upper edge (ms) of the tick-duration bucket holding the q-th fraction of ticks.
    double tickPercentile(double q) const;

    const platform::LayerRef& host() const { return host_; }
    EngineLog& log() const { return log_; }
    const std::vector<std::shared_ptr<Cat>>& cats() const { return cats_; }
    int ticks() const { return ticks_; }
    double tickMsMax() const { return tickMsMax_; }
    int missedTicks() const { return missedTicks_; }
    double longestIntervalMs() const { return longestIntervalMs_; }

    EventsCallback onEvents;
    std::function<void()> afterTick;
    std::function<void()> beforeCommit;

private:
    void runTick(double target, double display);
    void updateMarks(std::size_t row, int frame, const std::string& clip);
    void deliver(std::vector<nlohmann::json> notes, std::vector<CatEvent> events, double t0);

    platform::LayerRef host_;
    EngineLog& log_;
    std::vector<std::shared_ptr<Cat>> cats_;
    std::unique_ptr<platform::DisplayLink> link_;
    double t0_ = 0;
    double lastTarget_ = 0;
    std::vector<CatEvent> events_;
    std::vector<nlohmann::json> notes_;
    double lastTickMs_ = 0;
    std::array<double, 9> recentDt_{};
    long long recentCount_ = 0;
    double nominal_ = 0;
    int ticks_ = 0;
    std::array<int, frameclock::tickBuckets> tickHist_{};
    double tickMsSum_ = 0;
    double tickMsMax_ = 0;
    std::unordered_map<long long, int> dtHist_;
    int missedTicks_ = 0;
    double longestIntervalMs_ = 0;
    std::vector<std::vector<platform::LayerRef>> marks_;
    std::vector<std::string> markClips_;
    // Queued deliveries hold this weakly, so they find a destroyed engine gone.
    std::shared_ptr<Engine*> self_;
};

}  // namespace zephrane
