// Stage construction, sprite loading and tear-down. The layout, visibility, pointer and
// measuring work of the stage lives in the files beside this one.
#include "engine/stage/stage.hpp"

#include "engine/core/layer_renderer.hpp"
#include "engine/platform/platform.hpp"
#include "engine/platform/transaction.hpp"

namespace zephrane {

using nlohmann::json;

// Two-step construction: the callbacks below need a weak reference to the stage, which exists only
// once a shared_ptr owns it, so they are attached here and not in the constructor. Returns null
// when the child window cannot be made or no log is given.
std::shared_ptr<Stage> Stage::make(void* parent, std::unique_ptr<EngineLog> log) {
    platform::StageWindows* windows = platform::stageWindows();
    if (windows == nullptr || log == nullptr) return nullptr;
    auto child = windows->make(parent);
    if (child == nullptr) return nullptr;
    std::shared_ptr<Stage> stage(new Stage(parent, std::move(child), std::move(log)));
    std::weak_ptr<Stage> weak = stage;

    platform::ParentSignals geometry, occlusion, closing;
    geometry.geometryChanged = [weak] {
        auto s = weak.lock();
        if (!s) return;
        s->relayout();
        s->scheduleSettle();
    };
    occlusion.occlusionChanged = [weak] {
        if (auto s = weak.lock()) s->applyVisibility();
    };
    closing.willClose = [weak] {
        auto s = weak.lock();
        if (!s) return;
        s->parentClosed = true;
        s->hide("parent closed");
    };
    stage->child_->observeParent(std::move(geometry));
    stage->child_->observeParent(std::move(occlusion));
    stage->child_->observeParent(std::move(closing));
    // The stage owns the engine, so a strong capture in its callbacks would keep the stage alive
    // forever.
    stage->engine_->onEvents = [weak](const std::vector<CatEvent>& events) {
        if (auto s = weak.lock()) s->handleEngineEvents(events);
    };
    stage->engine_->afterTick = [weak] {
        if (auto s = weak.lock()) s->checkFaces();
    };
    stage->log_->line(json{{"t", "hide"}, {"why", "not shown yet"}});
    stage->installPointerMonitors();
    return stage;
}

Stage::Stage(void* parent, std::unique_ptr<platform::StageWindow> child, std::unique_ptr<EngineLog> log)
    : parent_(parent), child_(std::move(child)), log_(std::move(log)) {
    // Uses the members because the parameters have been moved from. Members are destroyed in
    // reverse order of declaration, so engine_ goes before the log_ and child_ it was built from;
    // keep that order in the header.
    engine_ = std::make_unique<Engine>(child_->view().layer(), *log_);
}

Stage::~Stage() {
    if (child_) child_->stopObserving();
}

// Each cat gets a sheet, a renderer, a clip layer and a planner in turn. The pair player, the
// layout and the measuring follow once, after the last cat, so a sheet that fails also ends the
// call before them.
std::expected<json, SpriteError> Stage::loadSprites(const std::vector<std::string>& cats,
                                                    const std::vector<std::filesystem::path>& roots) {
    const std::size_t n = cats.size();
    json result = json::array();
    std::weak_ptr<Stage> weak = weak_from_this();
    for (std::size_t i = 0; i < n; ++i) {
        auto sheet = SpriteSheet::load(cats[i], roots, false);
        if (!sheet) return std::unexpected(sheet.error());

        json clipNames = json::array();
        json files = json::object();
        for (const auto& [name, clip] : sheet->clips) {  // a map: names come sorted
            clipNames.push_back(name);
            files[name] = clip.file.string();
        }
        auto renderer = std::make_shared<LayerRenderer>(sheet->pxPerPt);
        // The sheet is moved into the cat here, so its clip names, files and pxPerPt have to be
        // read before this line.
        auto cat = std::make_shared<Cat>(cats[i], std::move(*sheet), renderer, 0.0, 0.5);
        engine_->add(cat);

        auto clip = platform::Layer::make();
        clip->setMasksToBounds(true);
        clip->disableActions({"bounds", "position", "frame"});
        // Takes the picture layer out of its present parent and puts it under a masking layer of
        // its own, giving host, clip, picture, so the clip's bounds can cut the picture.
        renderer->layer()->removeFromSuperlayer();
        clip->addSublayer(renderer->layer());
        engine_->host()->addSublayer(clip);
        // clips, clipOn and brains each grow by one entry per cat, so the same index means the
        // same cat in all three.
        clips.push_back(clip);
        clipOn.push_back(false);

        // The defaults mirror each other: cats 0 and 2 get home 0.29 and facing 1, cats 1 and 3
        // get 0.71 and -1.
        const bool even = i % 2 == 0;
        double home = even ? 0.29 : 0.71;
        double facing = even ? 1.0 : -1.0;
        const choreo::World& world = choreo::currentWorld();
        if (!world.isBuiltIn()) {
            // Home and facing are looked up separately, so a world that names only one of them
            // keeps the default for the other.
            if (auto h = world.homes.find(cats[i]); h != world.homes.end()) home = h->second;
            if (auto f = world.facing.find(cats[i]); f != world.facing.end()) facing = f->second;
        }
        auto brain = std::make_shared<choreo::Choreographer>(cat, home, facing);
        brain->onMoodChanged = [weak] {
            auto s = weak.lock();
            if (!s) return;
            s->relayout();
            // One cat's mood change rehomes every cat that has entered, not just its own, after
            // the layout has been redone.
            for (const auto& b : s->brains) {
                if (b->entered) b->rehome(!s->running, false);
            }
        };
        brain->emit = [weak](const json& event) {
            if (auto s = weak.lock()) s->emitFrom("brain", event);
        };
        brains.push_back(brain);

        // Earlier cats lie in front: three cats get 3, 2 and 1.
        const double z = static_cast<double>(n - i);
        renderer->layer()->setZPosition(z);
        clip->setZPosition(z);
        {
            // With actions disabled the cat becomes invisible at once instead of fading out.
            platform::Transaction::begin();
            platform::Transaction::setDisableActions(true);
            renderer->layer()->setOpacity(0);
            platform::Transaction::commit();
        }
        result.push_back(json{{"cat", cats[i]}, {"clips", std::move(clipNames)}, {"files", std::move(files)}});
    }
    makePairPlayer(roots);
    relayout();
    measureClips();
    return result;
}

// The order matters: pending timers go first, the pair player finishes while the engine and window
// are still there, then the engine stops and the window closes. The log closes last, so the
// earlier steps can still write to it.
void Stage::teardown() {
    settleWork.reset();
    child_->stopMonitoringPointer();
    for (const auto& brain : brains) {
        brain->holdTimer.reset();
        brain->awayTimer.reset();
    }
    pairFinish("stage destroyed");
    engine_->stop();
    child_->detachAndClose();
    child_->stopObserving();
    log_->close();
}

}  // namespace zephrane
