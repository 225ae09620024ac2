// Planner costs on a synthetic sheet shaped like a real world's (50 fps; a dozen sit actions
// and looks, walk, turn, curl, doze, lying; clips of 1 to 10 s), measured but never played:
// the stage's three queries for two birds, one walk plan, one action choice that tries every
// candidate, one report, and the fit simulation per picture beside bare Cat::ranges and
// Cat::covers calls over the same pictures.
#include "bench/support/synthetic_extents.hpp"
#include "engine/choreo/choreographer.hpp"
#include "engine/core/layer_renderer.hpp"
#include "engine/platform/fake/fake_platform.hpp"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

namespace {

using namespace zephrane;
using namespace zephrane::choreo;

std::shared_ptr<Cat> bird(const std::string& name) {
    SpriteSheet sheet;
    sheet.name = name;
    auto add = [&](const std::string& n, int seconds10, bool loop, const char* from, const char* to, double slide = 0,
                   bool turns = false) {
        ClipInfo c;
        c.name = n;
        c.frames = seconds10 * 5;  // tenths of a second at 50 fps
        c.fps = 50;
        c.loop = loop;
        c.width = 160;
        c.heightPx = 160;
        c.footRow = 150;
        c.mirrorPx = 80;
        c.pxPerPt = 2;
        c.startsIn = from;
        c.endsIn = to;
        if (turns) c.endsFacingRight = false;
        c.root = RootCurve(std::vector<double>(static_cast<std::size_t>(c.frames), slide), c.frames);
        sheet.clips[n] = c;
    };
    add("sitDown", 15, false, "stand", "sit");
    add("sitUp", 12, false, "sit", "stand");
    add("walk", 20, true, "stand", "stand", 2);
    add("turn", 14, false, "stand", "stand", 0, true);
    add("standLook", 30, false, "stand", "stand");
    add("sitCurl", 20, false, "sit", "curl");
    add("curlSleep", 100, true, "curl", "curl");
    add("curlSit", 20, false, "curl", "sit");
    add("sitSleepIn", 20, false, "sit", "sit");
    add("sitSleep", 80, true, "sit", "sit");
    add("sitWake", 15, false, "sit", "sit");
    add("sitBreathe", 40, true, "sit", "sit");
    const char* actions[] = {"groomFace", "groomShoulder", "groomChest", "pawOverEdge", "pawPatEdge", "yawn",
                             "pawDown",   "happyPaw",      "holdOn",     "tailFlick",   "scratch",    "stretchSit"};
    for (int i = 0; i < 12; ++i) add(actions[i], 10 + 8 * i, false, "sit", "sit");
    for (const char* look : {"lookAtYouSit", "lookLeft", "lookRight", "lookUp"}) add(look, 25, false, "sit", "sit");
    auto cat = std::make_shared<Cat>(name, sheet, std::make_shared<LayerRenderer>(2.0), 0, 0.5);
    cat->scale = 1;
    for (const auto& [n, c] : sheet.clips) {
        ExtentsTable t;
        for (int f = 0; f < c.frames; ++f) t.push_back(zephrane::bench::syntheticRow(f));
        cat->extents[n] = t;
    }
    return cat;
}

struct Birds {
    std::shared_ptr<Choreographer> a = std::make_shared<Choreographer>(bird("duvedo"), 0.29, 1);
    std::shared_ptr<Choreographer> b = std::make_shared<Choreographer>(bird("vido"), 0.71, -1);
    Birds() {
        for (auto* p : {&a, &b}) {
            (*p)->panelWidth = 700;
            (*p)->layoutHomeX = 700 * (*p)->home;
        }
    }
};

void BM_StageQueriesTwoBirds(benchmark::State& state) {
    Birds birds;
    for (auto _ : state) {
        for (const auto& p : {birds.a, birds.b}) {
            benchmark::DoNotOptimize(p->idleReach(*p->layoutHomeX, std::nullopt));
            benchmark::DoNotOptimize(p->lieOverhang(*p->layoutHomeX, std::nullopt));
            benchmark::DoNotOptimize(p->sitClipOverhangs(std::nullopt, *p->layoutHomeX));
        }
    }
}
BENCHMARK(BM_StageQueriesTwoBirds)->Unit(benchmark::kMillisecond);

void BM_PlanWalk(benchmark::State& state) {
    Birds birds;
    for (auto _ : state) benchmark::DoNotOptimize(birds.a->planWalk(0, 200, 1));
}
BENCHMARK(BM_PlanWalk)->Unit(benchmark::kMicrosecond);

// One bird's report as the stage's statistics ask for it, in a world that adds every key.
void BM_ReportOneBird(benchmark::State& state) {
    World w;
    w.name = "bench";
    setCurrentWorld(w);
    Birds birds;
    for (auto _ : state) benchmark::DoNotOptimize(birds.a->report());
    setCurrentWorld(World{});
}
BENCHMARK(BM_ReportOneBird)->Unit(benchmark::kMillisecond);

// Draws for the chooser that keep nothing, so a long run does not grow.
class BenchRandom final : public RandomSource {
public:
    std::uint64_t draw(std::uint64_t upper) override {
        return upper == 0 ? 0 : std::uniform_int_distribution<std::uint64_t>(0, upper)(engine_);
    }

private:
    std::mt19937_64 engine_{11};
};

// One chooseAction() of a seated bird in a world with its own junctions, where every candidate
// joins the breathing loop and each fits up to its last picture, which leaves the room: the
// chooser tries all of them and refuses.
void chooseEveryCandidate(benchmark::State& state, Choreographer::ReachLookup reach) {
    platform::FakePlatform fake{100};
    platform::ScopedPlatform scoped{fake};
    World w;
    w.name = "bench";
    w.breaths["duvedo"] = {"sitBreathe"};
    setCurrentWorld(w);
    Birds birds;
    Choreographer& p = *birds.a;
    SpriteSheet sheet = p.cat->sheet();
    std::vector<std::string> sits;
    for (const auto& [n, c] : sheet.clips) {
        if (c.startsIn == std::optional<std::string>("sit")) sits.push_back(n);
    }
    for (auto& [n, c] : sheet.clips) {
        if (c.endsIn != std::optional<std::string>("sit")) continue;
        for (const auto& to : sits) c.joins[to] = {static_cast<int>(c.frames) - 1, 0};
    }
    auto cat = std::make_shared<Cat>("duvedo", sheet, std::make_shared<LayerRenderer>(2.0), 0, 0.5);
    cat->scale = 1;
    for (const auto& [n, c] : sheet.clips) {
        ExtentsTable t;
        for (int f = 0; f < c.frames; ++f) {
            ExtentsRow r = zephrane::bench::syntheticRow(f);
            if (f == c.frames - 1 && n != "sitBreathe") {
                r[2] = 0;
                r[3] = 159;
            }
            t.push_back(r);
        }
        cat->extents[n] = t;
    }
    auto bird = std::make_shared<Choreographer>(cat, 0.29, 1);
    bird->random = std::make_shared<BenchRandom>();
    bird->entered = true;
    bird->pose = "sit";
    bird->otherCat = [other = birds.b->cat] { return other; };
    const double x = 200;
    bird->panelLeft = x + 10;
    bird->panelWidth = 60;
    bird->layoutHomeX = x;
    bird->lookDueAt = 1e18;
    cat->play("sitBreathe", 0, x, 1);
    std::size_t tried = 0;
    std::string first;
    bird->emit = [&](const Event& e) {
        if (e.value("t", "") != "refused" || !e.contains("tried")) return;
        tried = e["tried"].size();
        if (tried > 0) first = e["tried"][0].get<std::string>();
    };
    for (auto _ : state) {
        bird->actionDue = 0.0001;
        bird->chooseActionWith(reach);
        if (cat->hasPending()) {
            state.SkipWithError("a candidate fitted");
            break;
        }
    }
    bird->holdTimer.reset();
    state.counters["candidates"] = static_cast<double>(tried);
    state.SetLabel(first);
    setCurrentWorld(World{});
}

void BM_ChooseActionReachOncePerCall(benchmark::State& state) {
    chooseEveryCandidate(state, Choreographer::ReachLookup::oncePerCall);
}
BENCHMARK(BM_ChooseActionReachOncePerCall)->Unit(benchmark::kMillisecond);

void BM_ChooseActionReachPerCandidate(benchmark::State& state) {
    chooseEveryCandidate(state, Choreographer::ReachLookup::perCandidate);
}
BENCHMARK(BM_ChooseActionReachPerCandidate)->Unit(benchmark::kMillisecond);

// One leg of the longest action, 1 obstacle; per picture.
void BM_SimulatePerPicture(benchmark::State& state) {
    Birds birds;
    const ClipInfo& c = birds.a->cat->sheet().clips.at("stretchSit");
    birds.a->obstacles = [] { return std::vector<HostRange>{{600, 640}}; };
    const std::vector<Choreographer::Leg> legs{{c, 0, c.frames}};
    for (auto _ : state) {
        benchmark::DoNotOptimize(birds.a->simulate(legs, 200, 1, true, false, false, std::nullopt, {}, 0, 0, {}));
    }
    state.SetItemsProcessed(state.iterations() * c.frames);
}
BENCHMARK(BM_SimulatePerPicture);

// The bare calls over the same pictures: ranges and, for each, a covers test of a head box.
void BM_BareRangesAndCoversPerPicture(benchmark::State& state) {
    Birds birds;
    const Cat& cat = *birds.a->cat;
    const ClipInfo& c = cat.sheet().clips.at("stretchSit");
    const HostRect box{{600, 620}, {100, 120}};
    for (auto _ : state) {
        for (int f = 0; f < c.frames; ++f) {
            benchmark::DoNotOptimize(cat.ranges(c, f, 200, 1));
            benchmark::DoNotOptimize(cat.covers(c, f, 200, 1, box));
        }
    }
    state.SetItemsProcessed(state.iterations() * c.frames);
}
BENCHMARK(BM_BareRangesAndCoversPerPicture);

// Ranges alone, the one geometry call a simulation without face tests makes per picture.
void BM_BareRangesPerPicture(benchmark::State& state) {
    Birds birds;
    const Cat& cat = *birds.a->cat;
    const ClipInfo& c = cat.sheet().clips.at("stretchSit");
    for (auto _ : state) {
        for (int f = 0; f < c.frames; ++f) benchmark::DoNotOptimize(cat.ranges(c, f, 200, 1));
    }
    state.SetItemsProcessed(state.iterations() * c.frames);
}
BENCHMARK(BM_BareRangesPerPicture);

}  // namespace
