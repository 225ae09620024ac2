// The pair player: a third engine bird, "paar", that plays two-bird clips on a layer above the
// two birds. It sends both birds to the rest pictures a clip names, swaps its picture in the
// instant both hold still there, chains further pair clips and hands the birds back.
// Main thread only, except the measuring of its clips.
#pragma once

#include "engine/choreo/choreographer.hpp"
#include "engine/choreo/pair_clips.hpp"
#include "engine/core/engine.hpp"
#include "engine/platform/layer.hpp"
#include "engine/platform/queue.hpp"
#include "engine/platform/timer.hpp"

#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zephrane::choreo {

// Where the pair clips are missing from, in the texts a user reads.
inline constexpr std::string_view kOnThisComputer = "on this computer";

// When each bird of a pair clip reaches its rest picture, and how long the earlier one waits.
struct ArrivalPlan {
    std::vector<int> skips;
    std::vector<int> delayTicks;
    std::vector<int> arrivalTicks;
    double expectS = 0;
    double expectWaitS = 0;
};

// One bird's way to its rest picture, as its planner tells it.
struct ArrivalInput {
    double lead = 0;
    double pass = 0;
    bool canHold = false;
};

class PairPlayer : public std::enable_shared_from_this<PairPlayer> {
public:
    enum class Phase { idle, arming, playing, ending };
    static std::string_view rawValue(Phase p);
    static std::optional<Phase> phaseFrom(std::string_view raw);

    struct Seated {
        PairClip::Seat seat;
        std::shared_ptr<Choreographer> brain;
    };
    struct Deferred {
        std::string cat;
        std::string what;
    };
    // Measures one clip for the pair bird; may run on any thread.
    using Measurer = std::function<std::optional<ExtentsTable>(const ClipInfo&)>;

    // None when the "paar" sheet cannot be loaded from the roots or holds no pair clip.
    static std::shared_ptr<PairPlayer> create(Engine& engine, const platform::LayerRef& host,
                                              const std::vector<std::filesystem::path>& roots);
    ~PairPlayer();
    PairPlayer(const PairPlayer&) = delete;
    PairPlayer& operator=(const PairPlayer&) = delete;

    Engine& engine;
    const std::shared_ptr<LayerRenderer> renderer;
    const std::shared_ptr<Cat> cat;
    const platform::LayerRef container;
    const std::map<std::string, PairClip> clips;
    const std::vector<std::string> loadErrors;
    Phase phase = Phase::idle;
    bool measured = false;
    std::function<std::vector<std::shared_ptr<Choreographer>>()> brains = [] {
        return std::vector<std::shared_ptr<Choreographer>>{};
    };
    std::function<platform::LayerRef(const Choreographer&)> containerOf = [](const Choreographer&) {
        return platform::LayerRef{};
    };
    std::function<bool()> running = [] { return false; };
    std::function<void(const Event&)> emit = [](const Event&) {};
    std::function<void(const std::string& cat, const std::string& intent)> replay = [](const std::string&,
                                                                                         const std::string&) {};
    std::optional<PairClip> current;
    std::vector<PairClip> chain;
    std::size_t nextAt = 0;
    bool chainQueued = false;
    std::optional<ClipInfo> playingInfo;
    std::vector<Seated> seated;
    int presentedBase = 0;
    int startTick = -1;
    int endTick = -1;
    int armDeadlineTick = std::numeric_limits<int>::max();
    std::unique_ptr<platform::Timer> deadline;
    std::vector<Deferred> deferred;
    Event last = Event::object();
    // The extents measurement; the engine core's cached table unless replaced.
    Measurer measureClip;

    // Measures every pair clip on a queue of its own and applies the results on the main
    // queue, then calls the completion there; nothing when the player is gone by then.
    void measure(std::function<void()> completion);
    bool isMeasured(const std::string& clip) const;

    // The intent "pair:" + request addressed to `cat`. False: refused ("unavailable" sent).
    bool playPairClip(const std::string& request, const std::string& cat);
    // The pair bird's release: true when both birds hold their rest pictures.
    bool trySwap();
    // Once per engine tick, before the tick's layer changes are committed.
    void checkStarted();
    void queueNextInChain();
    // Ends the pair clip at once; `breaker` is the bird that broke away, if one did.
    void finish(const std::string& why, const Choreographer* breaker = nullptr);
    void wrapUp(int catsBackTick);
    void replayDeferred();
    // None while idle; true when the intent is held back, false when refused.
    std::optional<bool> handle(const std::string& intent, const std::string& cat);
    void relayout();
    Event stats() const;

    // The engine's ticks per second: 1 / its nominal interval, 60 while that is unknown.
    double ticksPerSecond() const;
    // The cheapest of the 81 combinations of extra passes; empty when none arrives in 20 s.
    static ArrivalPlan planArrivals(const std::vector<ArrivalInput>& birds, double ticksPerSecond = 60);

private:
    PairPlayer(Engine& engine, SpriteSheet sheet, PairClipsRead read);
    bool refuse(const std::string& cat, const std::string& request, const std::string& why);
    void clearClip();
    void giveBack(const std::vector<Seated>& birds, const Choreographer* breaker);
    void showBirds(bool birds);
    // Runs `step` on the main queue after the current work, while the player exists.
    void post(std::function<void(PairPlayer&)> step);

    std::shared_ptr<platform::SerialQueue> measureQueue_;
    // Counts the pair clips started; a posted end step ends only the clip it was made for.
    unsigned long long generation_ = 0;
};

}  // namespace zephrane::choreo
