// Measuring the cats' clips in the background, in two batches (what the stage needs to
// place and enter the cats first, everything else after), on a small fixed pool of worker
// queues; the extents reach the cats on the main thread.
#include "engine/stage/stage.hpp"

#include "engine/choreo/pair_player.hpp"
#include "engine/choreo/settings.hpp"
#include "engine/platform/platform.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <thread>

namespace zephrane {

using nlohmann::json;

namespace stagework {

// A few serial queues that share one batch between them; the queues live as long as the
// pool, their threads only while they have work.
class MeasurePool {
public:
    // hardware_concurrency may answer 0 when the core count is unknown, so the count is raised to
    // 1 first. At least one queue therefore exists, and the modulo in queue() never divides by
    // zero. Eight cores give four queues, two cores give two.
    MeasurePool() {
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        const unsigned n = std::min(cores, 4u);
        for (unsigned i = 0; i < n; ++i)
            queues_.push_back(platform::makeSerialQueue(fmt::format("zephrane.measure.{}", i),
                                                        platform::QualityOfService::userInitiated));
    }
    // Any position in a batch is a valid index, because it wraps around. With four queues,
    // positions 0, 4 and 8 share queue 0 and run there one after another.
    platform::SerialQueue& queue(std::size_t i) { return *queues_[i % queues_.size()]; }

private:
    std::vector<std::shared_ptr<platform::SerialQueue>> queues_;
};

namespace {

// What the workers of one batch share.
struct BatchRun {
    // Guards results and errors while workers store into them. The completion reads both without
    // it, which works because it is posted only after the last worker has stored its outcome.
    std::mutex lock;
    // Cat name, then clip name, to the measured table. Clips that failed have no entry here, only
    // a line in errors.
    std::map<std::string, std::map<std::string, ExtentsTable>> results;
    // Workers finish in any order, so the position is kept to let the completion sort the messages
    // back into batch order.
    std::vector<std::pair<std::size_t, std::string>> errors;  // by position in the batch
    // Jobs not yet finished. It is set once before the first job is queued, and the worker that
    // takes it from 1 to 0 posts the completion.
    std::atomic<std::size_t> left{0};
};

}  // namespace
}  // namespace stagework

// Sorts the clips of all cats into two batches and starts the first; measureBatch then chains to
// the second by itself. Returns at once, before any extents are known.
void Stage::measureClips() {
    std::set<std::string> priority{"walk", "sitDown", "istub"};
    const choreo::World& world = choreo::currentWorld();
    // A world that is not built in brings its own sitting-down and breath clips, so their names
    // join the fixed three. The set absorbs names that several brains share.
    if (!world.isBuiltIn()) {
        for (const auto& brain : brains) {
            if (auto down = brain->sitDownClip()) priority.insert(down->name);
            if (auto b = world.breaths.find(brain->name); b != world.breaths.end())
                priority.insert(b->second.begin(), b->second.end());
        }
    }
    // Both batches exist from the start, even if one stays empty; measureBatch handles an empty
    // one.
    auto batches = std::make_shared<std::vector<Batch>>(2);
    for (const auto& brain : brains) {
        for (const auto& [name, clip] : brain->cat->sheet().clips) {
            // A clip goes first if its name is in the priority set, or if it loops and starts from
            // "sit". The names are pooled over all brains, so a name added for one cat also moves
            // another cat's clip of that name forward.
            const bool first = priority.contains(name) || (clip.loop && clip.startsIn == std::optional<std::string>("sit"));
            (*batches)[first ? 0 : 1].push_back(MeasurePair{brain->cat->name(), clip});
        }
    }
    // The same start time travels through both batches, so the second batch's "ms" counts from
    // here and includes the first batch's time.
    measureBatch(0, std::move(batches), platform::mediaTime());
}

// Queues one job per clip, then finishes on the main queue and calls itself for the next index.
// The next batch starts only when this one is complete, so batches never overlap.
void Stage::measureBatch(std::size_t index, std::shared_ptr<const std::vector<Batch>> batches, double start) {
    if (index >= batches->size()) return;
    if (!measurePool_) measurePool_ = std::make_shared<stagework::MeasurePool>();

    // The jobs hold the stage weakly, so a measurement under way does not keep it alive; the
    // completion does nothing once the stage is gone.
    std::weak_ptr<Stage> weak = weak_from_this();
    auto run = std::make_shared<stagework::BatchRun>();
    const Batch& batch = (*batches)[index];

    auto complete = [weak, run, batches, index, start] {
        auto s = weak.lock();
        if (!s) return;
        // The brains are looked up now, not when the batch began. Results for a cat that has no
        // brain any more are dropped.
        for (const auto& brain : s->brains) {
            auto found = run->results.find(brain->cat->name());
            if (found == run->results.end()) continue;
            for (const auto& [clip, table] : found->second) brain->cat->extents[clip] = table;
        }
        std::sort(run->errors.begin(), run->errors.end());
        json errors = json::array();
        for (const auto& e : run->errors) errors.push_back(e.second);
        json names = json::array();
        for (const auto& pair : (*batches)[index]) names.push_back(pair.cat + "/" + pair.clip.name);
        const auto ms = static_cast<long long>((platform::mediaTime() - start) * 1000.0);
        s->onEvent(json{{"t", "measured"}, {"batch", index}, {"ms", ms}, {"errors", std::move(errors)}, {"clips", names}});
        // The first batch is enough to lay out the stage, so this happens without waiting for the
        // remaining clips.
        if (index == 0) {
            s->measured = true;
            s->relayout();
        }
        // With two batches this holds for index 1. All brains are rehomed before any sitting one
        // chooses an action, so no choice is made while another brain still waits for its
        // rehoming.
        if (index + 1 == batches->size()) {
            s->allMeasured = true;
            s->relayout();
            for (const auto& brain : s->brains) brain->rehome(!s->running, false);
            for (const auto& brain : s->brains) {
                if (brain->pose == "sit") brain->chooseAction();
            }
        }
        s->measureBatch(index + 1, batches, start);
    };

    // An empty batch has no job to count down, so its completion is posted directly; otherwise the
    // chain would stop here. It still runs later on the main queue, as for a full batch.
    if (batch.empty()) {
        platform::mainQueue().async(std::move(complete));
        return;
    }
    MeasureTable measure = measureTable ? measureTable : MeasureTable([](const std::string& cat, const ClipInfo& clip) {
        return Extents::table(cat, clip);
    });
    auto shared = std::make_shared<decltype(complete)>(std::move(complete));
    // Must come before the first job is queued: a quick worker would otherwise count down from 0,
    // wrap around, and the completion would not run at the right moment.
    run->left = batch.size();
    for (std::size_t i = 0; i < batch.size(); ++i) {
        // Each job holds its own share of the batches and the run, so the reference to its pair
        // stays valid after this function has returned.
        measurePool_->queue(i).async([run, batches, index, i, measure, shared] {
            const MeasurePair& pair = (*batches)[index][i];
            auto table = measure(pair.cat, pair.clip);
            {
                // Taken only after the measuring, so workers measure side by side and wait for
                // each other only while storing.
                std::lock_guard lock(run->lock);
                if (table)
                    run->results[pair.cat][pair.clip.name] = std::move(*table);
                else
                    run->errors.emplace_back(i, pair.cat + "/" + pair.clip.name + ": " + table.error().description());
            }
            // fetch_sub returns the value before the subtraction. For three clips the workers see
            // 3, 2 and 1, and just the one that sees 1 posts the completion. Failed clips count
            // down too.
            if (run->left.fetch_sub(1) == 1) platform::mainQueue().async([shared] { (*shared)(); });
        });
    }
}

// Does nothing unless the stage has exactly two brains and no pair player yet. The stage owns the
// player, so the player's callbacks hold the stage weakly; a strong hold would keep both alive in
// a circle.
void Stage::makePairPlayer(const std::vector<std::filesystem::path>& roots) {
    if (pair || brains.size() != 2) return;
    auto player = choreo::PairPlayer::create(*engine_, engine_->host(), roots);
    if (!player) return;
    pair = player;
    std::weak_ptr<Stage> weak = weak_from_this();
    player->brains = [weak] {
        auto s = weak.lock();
        return s ? s->brains : std::vector<std::shared_ptr<choreo::Choreographer>>{};
    };
    player->containerOf = [weak](const choreo::Choreographer& brain) {
        auto s = weak.lock();
        if (!s) return platform::LayerRef{};
        // Brains and clip layers match by position. The loop stops at the shorter list, and a
        // brain that is not found gets an empty layer.
        for (std::size_t i = 0; i < s->brains.size() && i < s->clips.size(); ++i) {
            if (s->brains[i].get() == &brain) return s->clips[i];
        }
        return platform::LayerRef{};
    };
    // An offline test counts as running here, even while the stage itself is not.
    player->running = [weak] {
        auto s = weak.lock();
        return s && (s->running || s->testOffline);
    };
    player->emit = [weak](const json& event) {
        if (auto s = weak.lock()) s->emitFrom("pair", event);
    };
    player->replay = [weak](const std::string& cat, const std::string& intent) {
        if (auto s = weak.lock()) s->playIntent(cat, intent);
    };
    // Set only when the stage has a measuring function of its own. An error becomes an empty
    // optional, so its description is lost at this point.
    if (measureTable) {
        // The stage's measuring serves the pair bird too.
        player->measureClip = [measure = measureTable, name = player->cat->name()](const ClipInfo& clip) {
            auto table = measure(name, clip);
            return table ? std::optional<ExtentsTable>(std::move(*table)) : std::nullopt;
        };
    }
    std::weak_ptr<choreo::PairPlayer> weakPlayer = player;
    // The engine's hook holds the player weakly as well and does nothing after the player is gone.
    engine_->beforeCommit = [weakPlayer] {
        if (auto p = weakPlayer.lock()) p->checkStarted();
    };
    const auto sortedNames = [](const choreo::PairPlayer& p) {
        json names = json::array();
        for (const auto& [name, clip] : p.clips) names.push_back(name);  // a map: sorted
        return names;
    };
    log_->line(json{{"t", "pairPack"}, {"clips", sortedNames(*player)}, {"errors", player->loadErrors}});
    // Reports the clip names once the player has measured. If the player went away meanwhile, the
    // event is still sent, with an empty list.
    player->measure([weak, weakPlayer, sortedNames] {
        auto s = weak.lock();
        if (!s) return;
        auto p = weakPlayer.lock();
        s->onEvent(json{{"t", "pairMeasured"}, {"clips", p ? sortedNames(*p) : json::array()}});
    });
}

}  // namespace zephrane
