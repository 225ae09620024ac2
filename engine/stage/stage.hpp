// The scene of one host window: the child window over it, the engine drawing into the
// child's view, the cats with their planners, the perches and the stage line. Main thread
// only; every callback it hands out holds it weakly.
#pragma once

#include "engine/choreo/choreographer.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/engine_log.hpp"
#include "engine/core/sprite_sheet.hpp"
#include "engine/platform/stage_window.hpp"

#include <nlohmann/json.hpp>

#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zephrane {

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

private:
    Stage(void* parent, std::unique_ptr<platform::StageWindow> child, std::unique_ptr<EngineLog> log);
    void start();

    void* parent_;
    std::unique_ptr<platform::StageWindow> child_;
    std::unique_ptr<EngineLog> log_;
    std::unique_ptr<Engine> engine_;
};

}  // namespace zephrane
