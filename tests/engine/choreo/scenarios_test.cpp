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
    scene.askWalk(scene.vido());
    ASSERT_TRUE(scene.run(5, [&] { return scene.vido().walking; }));
    const double walkUntil = scene.vido().walkUntil;
    const double asked = fake.mediaTime();
    scene.askSleep(scene.duvedo());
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

    scene.askWake(scene.duvedo());
    ASSERT_TRUE(scene.run(10, [&] { return scene.duvedo().pose == "sit"; }));
    scene.expectInOrder({ev("started", "duvedo", {{"clip", "wake"}}), ev("started", "duvedo", {{"clip", "sitDown"}}),
                         ev("pose", "duvedo", {{"pose", "sit"}})},
                        *sleep);
}

}  // namespace
}  // namespace zephrane::choreo::testing
