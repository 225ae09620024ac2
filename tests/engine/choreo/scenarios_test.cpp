// Whole scenes of two birds on the test stage over virtual time, each a short script with the
// events it must bring in order: entering, acting, walking, sleeping and waking, leaving and
// coming back, rehoming; a half-hour liveness run; one scene recorded and played back.
#include "tests/engine/choreo/support/choreo_test.hpp"
#include "tests/engine/choreo/support/scene.hpp"

#include "engine/core/layer_renderer.hpp"

#include <cmath>

namespace zephrane::choreo::testing {
namespace {

using Want = Choreographer::Want;

// Every draw the lowest: the first choice, the low end of each range, no even chance.
class FirstChoice final : public RandomSource {
public:
    std::uint64_t draw(std::uint64_t) override { return 0; }
};

class Scenario : public ChoreoTest {
protected:
    Scene scene{fake, stage, std::make_shared<SeededRandom>(20261231)};

    void TearDown() override {
        if (!HasFailure()) return;
        std::string all;
        for (const auto& l : scene.lines()) all += l + "\n";
        std::fprintf(stderr, "%s", all.c_str());
    }

    // Both birds in and seated.
    void settled() {
        scene.enter();
        scene.run(1.5);
        for (const auto& p : scene.birds) ASSERT_EQ(p->pose, "sit") << p->name;
    }
    // The first action queued for the bird from event `from` on.
    std::optional<std::string> firstAction(const char* bird, std::size_t from = 0) const {
        for (std::size_t i = from; i < scene.log.size(); ++i) {
            const Event& e = scene.log[i].second;
            if (e["t"] == "queued" && e["cat"] == bird && e.value("kind", "") == "action") return e["clip"].get<std::string>();
        }
        return std::nullopt;
    }
    static Event ev(const char* t, const char* cat, Event more = Event::object()) {
        more["t"] = t;
        more["cat"] = cat;
        return more;
    }
};

TEST_F(Scenario, firstEntryWalksInSitsDownAndActs) {
    scene.enter();
    ASSERT_TRUE(scene.run(15, [&] { return firstAction("vido") && firstAction("duvedo"); }));
    scene.run(2);
    // The left bird walks in; the right one has no room to and sits down where it is put.
    scene.expectInOrder({ev("started", "vido", {{"clip", "walk"}, {"intent", "enter"}, {"walkFrames", 24}}),
                         ev("started", "vido", {{"clip", "sitDown"}, {"from", "walk"}}), ev("pose", "vido", {{"pose", "sit"}})});
    scene.expectInOrder({ev("started", "duvedo", {{"clip", "sitDown"}, {"intent", "enter"}, {"fromFrame", 0}, {"fits", true}}),
                         ev("pose", "duvedo", {{"pose", "sit"}})});
    for (const char* bird : {"vido", "duvedo"}) {
        SCOPED_TRACE(bird);
        const std::string clip = *firstAction(bird);
        scene.expectInOrder({ev("queued", bird, {{"kind", "breathe"}}), ev("queued", bird, {{"kind", "action"}}),
                             ev("started", bird, {{"clip", clip}}), ev("finished", bird, {{"clip", clip}})});
    }
    for (const auto& p : scene.birds) {
        EXPECT_NEAR(p->cat->x(), *p->layoutHomeX, 1e-6) << p->name;
        EXPECT_EQ(p->mood, "ready");  // no intent came; the start mood acts
    }
    // A new mood from the pages: the bird goes on acting in it.
    const std::size_t mark = scene.log.size();
    ASSERT_TRUE(scene.ask(scene.vido(), "mood:normal"));
    ASSERT_TRUE(scene.run(15, [&] { return firstAction("vido", mark).has_value(); }));
    scene.run(2);
    scene.expectInOrder({ev("mood", "vido", {{"mood", "normal"}}), ev("queued", "vido", {{"kind", "action"}}),
                         ev("started", "vido", {{"clip", *firstAction("vido", mark)}})},
                        mark);
}

TEST_F(Scenario, inAWorldThatAppearsTheBirdsAreShownAtHome) {
    World w;
    w.name = "meadow";
    w.entry = "appear";
    setCurrentWorld(w);
    scene.enter();
    scene.run(0.2);
    for (const char* bird : {"vido", "duvedo"}) {
        scene.expectInOrder({ev("started", bird, {{"clip", "sitDown"}, {"intent", "enter"}, {"appear", true}, {"frame", 0}})});
    }
}

TEST_F(Scenario, anAskedWalkAndASleepPutOffWhileTheOtherWalksThenWaking) {
    settled();
    const std::size_t mark = scene.log.size();
    ASSERT_TRUE(scene.ask(scene.vido(), "walk"));
    ASSERT_TRUE(scene.run(5, [&] { return scene.vido().walking; }));
    const double walkUntil = scene.vido().walkUntil;
    const double asked = fake.mediaTime();
    ASSERT_TRUE(scene.ask(scene.duvedo(), "sleep"));
    ASSERT_TRUE(scene.run(20, [&] { return scene.duvedo().pose == "lie"; }));
    const auto sleep = scene.expectInOrder(
        {ev("walk", "vido", {{"mode", "room"}}),
         ev("deferred", "duvedo",
            {{"intent", "sleep"}, {"why", "the other cat walks"}, {"seconds", std::round((walkUntil - asked) * 10) / 10}}),
         ev("walked", "vido"), ev("planned", "duvedo", {{"intent", "sleep"}}), ev("pose", "duvedo", {{"pose", "lie"}})},
        mark);
    ASSERT_TRUE(sleep);
    // It lay down only after the walk.
    EXPECT_GE(*scene.timeOf(ev("planned", "duvedo"), mark), walkUntil);

    ASSERT_TRUE(scene.ask(scene.duvedo(), "wake"));
    ASSERT_TRUE(scene.run(10, [&] { return scene.duvedo().pose == "sit"; }));
    scene.expectInOrder({ev("started", "duvedo", {{"clip", "wake"}}), ev("started", "duvedo", {{"clip", "sitDown"}}),
                         ev("pose", "duvedo", {{"pose", "sit"}})},
                        *sleep);
}

TEST_F(Scenario, leavingByTheExitClipAndByWalkingAndComingBackThroughTheOtherEnd) {
    useEnvironment({{"ZEPHID_AWAY", "3.6,4.4"}});
    settled();
    const std::size_t mark = scene.log.size();
    Choreographer& vido = scene.vido();
    Choreographer& duvedo = scene.duvedo();
    // The right bird takes the first of its choices, so its plans decide where it goes: out
    // ahead of it, and, a draw below 0.6 taking the other end, back in at the right.
    duvedo.random = std::make_shared<FirstChoice>();
    for (const auto& p : scene.birds) {
        ASSERT_TRUE(scene.ask(*p, "room:on"));
        ASSERT_TRUE(scene.ask(*p, "exit"));
    }
    bool bothAway = false;
    const auto watch = [&](const std::function<bool()>& done) {
        return [&, done] {
            bothAway = bothAway || (vido.away && duvedo.away);
            return done();
        };
    };
    // Both leave and come back, one at a time: no bird leaves while the other is out.
    ASSERT_TRUE(scene.run(60, watch([&] {
        for (const auto& p : scene.birds) {
            if (p->exitsDone != 1 || p->entriesDone != 1 || p->walking || p->pose != "sit") return false;
        }
        return true;
    })));
    EXPECT_FALSE(bothAway);
    // The left bird leaves to the right by its exit clip, from its rest clip (moving there
    // first, "exitRest", unless it already sat in it).
    scene.expectInOrder(
        {ev("walk", "vido", {{"mode", "exit"}, {"kind", "exit-clip<right"}, {"legs", {"exitRight[0..<20]"}}}),
         ev("started", "vido", {{"clip", "exitRight"}}), ev("left", "vido", {{"side", 1.0}, {"backIn", 4.0}}),
         ev("walk", "vido", {{"mode", "entry"}}), ev("walked", "vido")},
        mark);
    // The right bird stands up and walks out at the left end, and comes back in at the right one.
    scene.expectInOrder({ev("walk", "duvedo", {{"mode", "exit"}, {"kind", "exit-ahead"}}),
                         ev("started", "duvedo", {{"clip", "sitUp"}}), ev("started", "duvedo", {{"clip", "walk"}}),
                         ev("left", "duvedo", {{"side", -1.0}, {"backIn", 4.0}}),
                         ev("walk", "duvedo", {{"mode", "entry"}, {"kind", "entry<right"}}),
                         ev("started", "duvedo", {{"clip", "sitDown"}}), ev("walked", "duvedo", {{"spot", Event::array()}})},
                        mark);
    for (const auto& p : scene.birds) {
        EXPECT_NEAR(p->cat->x(), *p->layoutHomeX, 1e-6) << p->name;
        EXPECT_EQ(p->cat->facing(), p->layoutFacing) << p->name;
        EXPECT_EQ(std::dynamic_pointer_cast<LayerRenderer>(p->cat->renderer())->layer()->opacity(), 1.f);
    }
}

TEST_F(Scenario, aLayoutChangeRehomesBehindTheFade) {
    settled();
    scene.run(2);
    const std::size_t mark = scene.log.size();
    stage.layout(20, 200);
    for (const auto& p : scene.birds) p->rehome(false, false);
    struct Fade {
        float to;
        double begin, duration;
    };
    std::map<std::string, std::vector<Fade>> fades;
    ASSERT_TRUE(scene.run(20, [&] {
        bool placed = true;
        for (const auto& p : scene.birds) {
            const auto& f = std::dynamic_pointer_cast<LayerRenderer>(p->cat->renderer())->layer()->fade();
            auto& seen = fades[p->name];
            if (f && (seen.empty() || seen.back().begin != f->begin)) seen.push_back({f->to, f->begin, f->duration});
            placed = placed && seen.size() == 2 && std::abs(p->cat->x() - *p->layoutHomeX) < 1e-6;
        }
        return placed;
    }));
    for (const char* bird : {"vido", "duvedo"}) {
        SCOPED_TRACE(bird);
        const Choreographer& p = bird == std::string("vido") ? scene.vido() : scene.duvedo();
        scene.expectInOrder({ev("rehomed", bird, {{"x", *p.layoutHomeX}, {"unseen", false}})}, mark);
        const double at = *scene.timeOf(ev("rehomed", bird), mark);
        const auto& f = fades[bird];
        ASSERT_EQ(f.size(), 2u);
        EXPECT_EQ(f[0].to, 0.f);
        EXPECT_DOUBLE_EQ(f[0].begin, at);
        EXPECT_DOUBLE_EQ(f[0].duration, 0.3);
        EXPECT_EQ(f[1].to, 1.f);
        EXPECT_NEAR(f[1].begin, at + 0.32 + 0.35, 1e-9);
        EXPECT_DOUBLE_EQ(f[1].duration, 0.45);
    }
}

TEST_F(Scenario, anAwayBirdIsPutHomeWhileTheStageIsHidden) {
    settled();
    Choreographer& vido = scene.vido();
    ASSERT_TRUE(scene.ask(vido, "room:on"));
    ASSERT_TRUE(scene.ask(vido, "exit"));
    ASSERT_TRUE(scene.run(10, [&] { return vido.away; }));
    const std::size_t mark = scene.log.size();
    for (const auto& p : scene.birds) p->rehome(true, false);
    scene.expectInOrder({ev("back", "vido", {{"why", "put home while unseen"}}),
                         ev("rehomed", "vido", {{"x", *vido.layoutHomeX}, {"unseen", true}})},
                        mark);
    EXPECT_FALSE(vido.away);
    EXPECT_FALSE(vido.awayTimer);
    EXPECT_EQ(vido.pose, "sit");
    EXPECT_EQ(std::dynamic_pointer_cast<LayerRenderer>(vido.cat->renderer())->layer()->opacity(), 1.f);
    // The other bird sat at home: nothing to do.
    for (std::size_t i = mark; i < scene.log.size(); ++i) {
        EXPECT_FALSE(scene.log[i].second["cat"] == "duvedo" && scene.log[i].second["t"] == "rehomed") << i;
    }
    scene.run(10);
    EXPECT_EQ(vido.entriesDone, 0);  // no return walk later
    EXPECT_NEAR(vido.cat->x(), *vido.layoutHomeX, 1e-6);
}

// Half an hour of two birds of a named world, leaving and coming back of their own accord,
// with no chooser call from the tick: each keeps queueing clips, and whenever one could fall
// silent (nothing queued, and no clip end to come) a timer of its own is armed.
TEST_F(Scenario, twoBirdsStayAliveForHalfAnHourWithoutPerTickChoices) {
    useEnvironment({{"ZEPHID_EXIT_GAP", "60,120"}});
    World w;
    w.name = "meadow";
    w.reportFrames = true;
    setCurrentWorld(w);
    platform::FakePlatform local{100};
    platform::ScopedPlatform scope{local};
    TestStage s{local};
    Scene live{local, s, std::make_shared<SeededRandom>(7), 200, true};
    for (const auto& p : live.birds) ASSERT_TRUE(live.ask(*p, "room:on"));
    live.enter();

    std::map<std::string, double> lastQueued, longestGap;
    std::size_t seen = 0;
    int silentTicks = 0;
    for (int tick = 0; tick < 30 * 60 * 50; ++tick) {
        s.tick();
        const double now = local.mediaTime();
        for (; seen < live.log.size(); ++seen) {
            const Event& e = live.log[seen].second;
            if (e["t"] != "queued") continue;
            const std::string bird = e["cat"];
            if (lastQueued.contains(bird)) longestGap[bird] = std::max(longestGap[bird], now - lastQueued[bird]);
            lastQueued[bird] = now;
        }
        for (const auto& p : live.birds) {
            const Cat& cat = *p->cat;
            const auto clip = cat.currentClipInfo();
            // A clip that plays out still reports its end, once.
            const bool endComing =
                clip && !clip->loop && (!cat.holdingLastPicture() || p->endedReported != clip->name);
            if (cat.hasPending() || endComing) continue;
            const bool armed = (p->holdTimer && local.isPending(*p->holdTimer)) ||
                               (p->awayTimer && local.isPending(*p->awayTimer));
            if (!armed && ++silentTicks < 5) ADD_FAILURE() << p->name << " silent at " << now << " in " << clip->name;
        }
    }
    writeScenarioEvents(live.lines());
    EXPECT_EQ(silentTicks, 0);
    for (const auto& p : live.birds) {
        SCOPED_TRACE(p->name);
        ASSERT_TRUE(lastQueued.contains(p->name));
        EXPECT_GT(lastQueued[p->name], local.mediaTime() - 60);
        EXPECT_LT(longestGap[p->name], 60);
        EXPECT_GE(p->exitsDone, 2);
        EXPECT_GE(p->entriesDone, 2);
    }
    // Every start reports its frames in this world.
    for (const auto& [now, e] : live.log) {
        if (e["t"] == "started" && e.contains("waitTicks")) {
            ASSERT_EQ(e.size(), 11u) << e;
            ASSERT_TRUE(e.contains("frame") && e.contains("fromFrame")) << e;
        }
    }
}

}  // namespace
}  // namespace zephrane::choreo::testing
