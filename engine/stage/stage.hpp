// The scene of one host window: the child window over it, the engine drawing into the
// child's view, the cats with their planners, the perches and the stage line. Main thread
// only; every callback it hands out holds it weakly.
#pragma once

#include "engine/choreo/choreographer.hpp"
#include "engine/choreo/pair_player.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/engine_log.hpp"
#include "engine/core/extents.hpp"
#include "engine/core/sprite_sheet.hpp"
#include "engine/platform/stage_window.hpp"
#include "engine/platform/timer.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zephrane {

namespace stagework {
class MeasurePool;
}

class Stage : public std::enable_shared_from_this<Stage> {
public:
    struct Perch {
        double left = 0;
        double top = 0;
        double width = 0;
        bool shown = true;
    };
    struct Edge {
        double left = 0;
        double top = 0;
        double width = 0;
    };
    struct Room {
        double above = 0;
        double below = 0;
        double side = 0;
    };

    // None when the platform has no stage windows. The log is the stage's from here on.
    static std::shared_ptr<Stage> make(void* parent, std::unique_ptr<EngineLog> log);
    ~Stage();
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;

    // One {"cat", "clips", "files"} dictionary per cat, in load order; the first sheet
    // that fails to load ends the call with its error, the cats before it staying loaded.
    std::expected<nlohmann::json, SpriteError> loadSprites(const std::vector<std::string>& cats,
                                                           const std::vector<std::filesystem::path>& roots);
    void teardown();

    // The stage's side of the C interface.
    void setPerches(const nlohmann::json& list);
    bool playIntent(const std::string& cat, const std::string& intent);
    nlohmann::json statsReport() const;
    void relayout();
    void applyVisibility();
    void hide(const std::string& why);
    // A planner's or the pair player's event: the log copy carries "src" and "now".
    void emitFrom(const std::string& source, nlohmann::json event);

    platform::StageWindow& child() { return *child_; }
    Engine& engine() { return *engine_; }
    EngineLog& log() { return *log_; }

    std::function<void(const nlohmann::json&)> onEvent = [](const nlohmann::json&) {};
    std::vector<std::shared_ptr<choreo::Choreographer>> brains;
    bool testOffline = false;
    std::optional<Edge> edge;
    bool wantVisible = true;
    bool running = false;
    Room room;
    bool entered = false;
    bool measured = false;
    bool allMeasured = false;
    double askedScale = 0;
    std::map<std::string, Perch> perches;
    std::vector<platform::LayerRef> clips;
    std::vector<bool> clipOn;

    // ---- Intents, perches, engine events, layout, visibility, statistics and pointer.
    struct ScreenPoint {
        double x = 0;
        double y = 0;
    };
    // A stage point and whether the pointer lay outside the stage's reach.
    struct Probe {
        platform::Point at;
        bool outside = false;
    };
    using ProbeSource = std::function<Probe()>;

    void handleEngineEvents(const std::vector<CatEvent>& events);
    void scheduleSettle();
    void updateClipLayers();
    void checkFaces();
    std::optional<std::string> clickTest(platform::Point at);
    std::shared_ptr<choreo::Choreographer> hoverTarget(platform::Point at, bool outside) const;
    void scheduleHoverCheck(platform::Point at, bool outside, ProbeSource source, bool retry);
    // The pointer as the hover path sees it.
    Probe readPointer() const;
    // Whether the parent counts as visible and the stage can show.
    bool parentCountsVisible() const;
    bool canShow() const;

    std::vector<double> lastShape;
    double contentHeight = 0;
    ScreenPoint edgeScreen;
    std::unique_ptr<platform::Timer> settleWork;
    std::unique_ptr<platform::Timer> hoverCheck;
    std::optional<std::string> hoverCandidate;
    int hoverRetries = 0;
    int headHiddenFrames = 0;
    double headHiddenMaxPt = 0;
    double bodyOverlapMaxPt = 0;
    int faceChecks = 0;
    bool still = false;
    bool stillShown = false;
    // Set when the parent announced its close: the stage never shows again.
    bool parentClosed = false;
    // The pending 0.4 s fade-ins of birds shown again.
    std::map<int, std::unique_ptr<platform::Timer>> fadeIns;
    int nextFadeIn = 0;
    void installPointerMonitors();

    // ---- Measuring, home placement and entering (stage_measure.cpp, stage_home.cpp, stage_enter.cpp).
    void applyScale(double width);
    void layoutHomes();
    void applyWantedPerches();
    void enterIfReady();
    void startStillRefresh();
    std::optional<double> sitHeight(const choreo::Choreographer& brain) const;
    std::optional<double> sitWidth(const choreo::Choreographer& brain) const;

    // ---- Measuring, pair set-up, sizing, homes, order, entering and stills
    // (stage_measure.cpp, stage_home.cpp, stage_enter.cpp).
    struct MeasurePair {
        std::string cat;
        ClipInfo clip;
    };
    using Batch = std::vector<MeasurePair>;
    // One clip's extents; runs on a measuring worker. Extents::table unless a test hands
    // in another (a cache folder of its own, a failing clip).
    using MeasureTable = std::function<std::expected<ExtentsTable, DecoderError>(const std::string&, const ClipInfo&)>;
    // The body band of the last sit-down picture, in picture columns.
    struct SitExtent {
        ClipInfo clip;
        double first = 0;
        double last = 0;
    };

    void measureClips();
    void measureBatch(std::size_t index, std::shared_ptr<const std::vector<Batch>> batches, double start);
    void makePairPlayer(const std::vector<std::filesystem::path>& roots);
    std::optional<SitExtent> sitExtent(const choreo::Choreographer& brain) const;
    void setFrontCat(const std::shared_ptr<choreo::Choreographer>& brain);

    MeasureTable measureTable;
    std::shared_ptr<choreo::PairPlayer> pair;
    bool layoutFaceToFace = false;
    std::shared_ptr<choreo::Choreographer> frontCat;
    std::unique_ptr<platform::Timer> primeTimer;
    bool primed = false;
    std::unique_ptr<platform::Timer> stillTimer;

    // ---- The stage's view of the pair player: the answers without one are built in.
    bool pairIdle() const;     // no player, or it plays nothing
    bool pairShowing() const;  // a pair clip plays or ends
    std::optional<bool> pairHandle(const std::string& intent, const std::string& cat);
    bool pairPlay(const std::string& clip, const std::string& cat);
    void pairRelayout();
    void pairFinish(const std::string& why);
    nlohmann::json pairStats() const;
    // The pair sheet's room above and below the ground line at scale 1.
    std::optional<std::pair<double, double>> pairRoom() const;

private:
    Stage(void* parent, std::unique_ptr<platform::StageWindow> child, std::unique_ptr<EngineLog> log);
    void start();

    void* parent_;
    std::unique_ptr<platform::StageWindow> child_;
    std::unique_ptr<EngineLog> log_;
    std::unique_ptr<Engine> engine_;
    std::shared_ptr<stagework::MeasurePool> measurePool_;
};

}  // namespace zephrane
