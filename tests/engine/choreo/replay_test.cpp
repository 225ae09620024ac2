// Every planner decision replays exactly: a walk scenario on a seeded source records its draws
// and events as JSON lines, and played back from those draws gives the same lines byte for
// byte; so does a two-bird scene played back from its recorded script of intents and draws.
// BV_SCENARIO_SEED picks the walk scenario's seed; BV_SCENARIO_EVENTS, when set, receives its lines.
#include "tests/engine/choreo/support/choreo_test.hpp"
#include "tests/engine/choreo/support/scene.hpp"

#include <cstdlib>
#include <fstream>

namespace zephrane::choreo::testing {
namespace {

struct Run {
    std::vector<std::string> lines;
    std::vector<Draw> draws;
};

// A draw source that writes each draw as a line too.
class Logged final : public RandomSource {
public:
    Logged(std::shared_ptr<RandomSource> inner, std::vector<std::string>& lines) : inner_(std::move(inner)), lines_(lines) {}
    std::uint64_t draw(std::uint64_t upper) override {
        const std::uint64_t v = inner_->draw(upper);
        lines_.push_back(Event{{"draw", v}, {"upper", upper}}.dump());
        return v;
    }

private:
    std::shared_ptr<RandomSource> inner_;
    std::vector<std::string>& lines_;
};

// Two birds walk of their own accord for eight seconds of engine ticks.
std::vector<std::string> scenario(std::shared_ptr<RandomSource> source) {
    platform::FakePlatform fake{100};
    platform::ScopedPlatform scope{fake};
    TestStage stage{fake};
    std::vector<std::string> lines;
    auto random = std::make_shared<Logged>(std::move(source), lines);
    std::vector<std::shared_ptr<Choreographer>> birds;
    for (const auto& [name, home, x] : {std::tuple{"vido", 0.25, 100.0}, std::tuple{"duvedo", 0.75, 300.0}}) {
        BirdShape b{.name = name, .clips = walkingClips()};
        b.body.headL = 30;
        b.body.headR = 37;
        auto p = stage.add(makeBird(b), home, 1);
        p->random = random;
        p->entered = true;
        p->pose = "sit";
        p->cat->play("sitBreathe", 0, x, 1);
        birds.push_back(p);
    }
    stage.layout(0, 400);
    std::size_t seen = 0;
    for (int tick = 0; tick < 400; ++tick) {
        stage.tick();
        for (const auto& p : birds) {
            if (!p->walking && !p->cat->hasPending() && p->cat->shownClip()) p->startWalk(fake.mediaTime(), 0);
        }
        for (; seen < stage.events.size(); ++seen) {
            Event e = stage.events[seen];
            e["tick"] = tick;
            lines.push_back(e.dump());
        }
    }
    return lines;
}

// One input of a scene's script: an intent for a bird at that tick, or, while recording, at the
// first tick from then on at which `when` holds.
struct Input {
    int tick = 0;
    std::string cat;
    std::string intent;
    std::function<bool(Scene&)> when = {};
};

// Two birds enter, and the script asks one to walk, the other to sleep while it walks, then
// to wake, and both to leave; every input, draw and event is a line.
std::vector<std::string> recordedScene(std::shared_ptr<RandomSource> source, const std::vector<Input>& inputs) {
    platform::FakePlatform fake{100};
    platform::ScopedPlatform scope{fake};
    TestStage stage{fake};
    std::vector<std::string> lines;
    Scene scene{fake, stage, std::make_shared<Logged>(std::move(source), lines)};
    scene.enter();
    std::size_t seen = 0, next = 0;
    for (int tick = 0; tick < 60 * 50; ++tick) {
        for (; next < inputs.size() && tick >= inputs[next].tick && (!inputs[next].when || inputs[next].when(scene));
             ++next) {
            const Input& in = inputs[next];
            lines.push_back(Event{{"input", in.intent}, {"cat", in.cat}, {"tick", tick}}.dump());
            scene.ask(in.cat == "vido" ? scene.vido() : scene.duvedo(), in.intent);
        }
        stage.tick();
        const auto events = scene.lines();
        for (; seen < events.size(); ++seen) lines.push_back(events[seen]);
    }
    return lines;
}

using Replay = ChoreoTest;

TEST_F(Replay, aTwoBirdSceneRecordedWithItsInputsPlaysBackToTheSameLines) {
    useEnvironment({{"ZEPHID_AWAY", "3,4"}});
    const std::vector<Input> script{
        {75, "vido", "walk"},
        {75, "duvedo", "sleep", [](Scene& s) { return s.vido().walking; }},
        {300, "duvedo", "wake", [](Scene& s) { return s.duvedo().pose == "lie"; }},
        {1300, "vido", "room:on"},
        {1300, "vido", "exit"},
        {1300, "duvedo", "room:on"},
        {1300, "duvedo", "exit"}};
    auto recorder = std::make_shared<SeededRandom>(424242);
    const auto recorded = recordedScene(recorder, script);
    for (const char* must : {"\"t\":\"walked\"", "\"t\":\"deferred\"", "\"t\":\"left\"", "\"mode\":\"entry\""}) {
        EXPECT_TRUE(std::any_of(recorded.begin(), recorded.end(), [&](const std::string& l) { return l.find(must) != std::string::npos; }))
            << must;
    }
    // Played back from the recording alone: its inputs and its draws.
    std::vector<Input> inputs;
    for (const auto& l : recorded) {
        const Event e = Event::parse(l);
        if (e.contains("input")) inputs.push_back({e["tick"], e["cat"], e["input"]});
    }
    EXPECT_EQ(inputs.size(), script.size());
    auto player = std::make_shared<PlaybackRandom>(recorder->draws());
    const auto replayed = recordedScene(player, inputs);
    EXPECT_EQ(player->used(), recorder->draws().size());
    std::string a, b;
    for (const auto& l : recorded) a += l + '\n';
    for (const auto& l : replayed) b += l + '\n';
    EXPECT_EQ(a, b);
}

TEST_F(Replay, aWalkScenarioPlaysBackFromItsDraws) {
    useEnvironment({{"ZEPHID_WALK_GAP", "0.5,2"}});
    const char* seedText = std::getenv("BV_SCENARIO_SEED");
    const std::uint64_t seed = seedText ? std::strtoull(seedText, nullptr, 10) : 20261231;
    auto recorder = std::make_shared<SeededRandom>(seed);
    const auto recorded = scenario(recorder);
    int walks = 0;
    for (const auto& l : recorded) walks += l.find("\"t\":\"walked\"") != std::string::npos;
    EXPECT_GE(walks, 2) << "seed " << seed;
    if (const char* file = std::getenv("BV_SCENARIO_EVENTS")) {
        std::ofstream out(file);
        for (const auto& l : recorded) out << l << '\n';
    }
    auto player = std::make_shared<PlaybackRandom>(recorder->draws());
    const auto replayed = scenario(player);
    EXPECT_EQ(player->used(), recorder->draws().size());
    std::string a, b;
    for (const auto& l : recorded) a += l + '\n';
    for (const auto& l : replayed) b += l + '\n';
    EXPECT_EQ(a, b) << "seed " << seed;
}

TEST_F(Replay, drawsMapOntoRangesAndChoices) {
    PlaybackRandom ends({{RandomSource::kTwo53, 0}, {RandomSource::kTwo53, RandomSource::kTwo53},
                         {RandomSource::kTwo53, RandomSource::kTwo53 / 2}, {1, 1}, {2, 2}});
    EXPECT_EQ(ends.uniform({30, 60}), 30);
    EXPECT_EQ(ends.uniform({30, 60}), 60);
    EXPECT_EQ(ends.uniform({30, 60}), 45);
    EXPECT_TRUE(ends.coin());
    EXPECT_EQ(ends.element(std::vector<int>{7, 8, 9}), 9);
    EXPECT_THROW(ends.coin(), std::runtime_error);  // past the recording
    PlaybackRandom wrong({{5, 1}});
    EXPECT_THROW(wrong.coin(), std::runtime_error);  // another kind of draw than recorded
    SystemRandom system;
    for (int i = 0; i < 100; ++i) {
        const double v = system.uniform({1, 3.5});
        EXPECT_GE(v, 1);
        EXPECT_LE(v, 3.5);
    }
    EXPECT_FALSE(system.element(std::vector<int>{}));
}

}  // namespace
}  // namespace zephrane::choreo::testing
