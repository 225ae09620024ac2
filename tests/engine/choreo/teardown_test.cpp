// Teardown and weak ownership: what a planner scheduled never touches it once it is gone,
// while the fades it started still finish on the bird and renderer they hold.
#include "tests/engine/choreo/support/choreo_test.hpp"

#include "engine/core/layer_renderer.hpp"

namespace zephrane::choreo::testing {
namespace {

using Teardown = ChoreoTest;

TEST_F(Teardown, aDestroyedPlannersTimersAndBlocksTouchNothing) {
    auto p = stage.add(makeBird({.clips = walkingClips()}), 0.25, 1);
    stage.layout(0, 400);
    p->entered = true;
    p->pose = "sit";
    show(*p, "sitBreathe", 130, 1);
    const std::shared_ptr<Cat> cat = p->cat;
    auto emitted = std::make_shared<int>(0);

    // The rest re-plan put off while the other bird walks (a timer of its own).
    p->want = Choreographer::Want::sleep;
    p->otherWalkingUntil = [this] { return fake.mediaTime() + 2; };
    p->settle();
    p->want = Choreographer::Want::sit;
    // A seen, forced rehome: its fade and placement blocks.
    p->rehome(false, true);
    ASSERT_TRUE(cat->gateOff);
    // The hold timer's retry, the return timer, a deferred intent and a pose report on the main queue.
    p->scheduleRetry();
    p->away = true;
    p->scheduleReturn(0.5);
    p->away = false;
    p->walking = true;
    p->deferredIntent = "sleep";
    p->abortWalk("gone soon");
    p->inReached = true;
    p->reachedSoon("sit");
    ASSERT_GT(fake.pending(fake.mainQueue()), 0);

    p->emit = [emitted](const Event&) { ++*emitted; };
    const std::weak_ptr<Choreographer> weak = p;
    stage.planners.clear();
    p.reset();
    ASSERT_TRUE(weak.expired());

    fake.advance(10);
    fake.runUntilIdle();
    EXPECT_EQ(*emitted, 0);
    // The placement needed the planner and did not run; the fade around it finished.
    EXPECT_EQ(cat->currentClip(), "sitBreathe");
    EXPECT_FALSE(cat->gateOff);
    const auto& layer = *std::dynamic_pointer_cast<LayerRenderer>(cat->renderer())->layer();
    ASSERT_TRUE(layer.fade());
    EXPECT_EQ(layer.fade()->to, 1.f);
    EXPECT_DOUBLE_EQ(layer.fade()->duration, 0.45);
    EXPECT_EQ(layer.opacity(), 1.f);
}

}  // namespace
}  // namespace zephrane::choreo::testing
