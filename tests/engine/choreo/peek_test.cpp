// The peek position: a share of the seated body stays inside the perch's near end.
#include "tests/engine/choreo/support/choreo_test.hpp"

#include "engine/core/layer_renderer.hpp"

namespace zephrane::choreo::testing {
namespace {

using Peek = ChoreoTest;

TEST_F(Peek, aShareOfTheSeatedBodyStaysInsideTheNearEnd) {
    // Body columns 2 … 61: 60 pt wide at one point per sprite pixel.
    const BirdShape bird{.name = "vido", .clips = walkingClips(), .body = {.bodyL = 2, .bodyR = 61}};
    for (const double home : {0.29, 0.71}) {
        SCOPED_TRACE(home);
        const auto p = std::make_shared<Choreographer>(makeBird(bird), home, home < 0.5 ? 1 : -1);
        p->panelLeft = 40;
        p->panelWidth = 380;
        const auto x = p->sitHomeX();
        ASSERT_TRUE(x);
        const auto& down = p->cat->sheet().clips.at("sitDown");
        const auto body = p->cat->ranges(down, down.frames - 1, *x, p->layoutFacing)->body;
        ASSERT_TRUE(body);
        ASSERT_NEAR(body->upper - body->lower, 60, 1.01);
        const double share = (body->upper - body->lower) * 0.33;
        if (home < 0.5) EXPECT_NEAR(body->upper, 40 + share, 1e-6);
        else EXPECT_NEAR(body->lower, 420 - share, 1e-6);
    }
    BirdShape none = bird;
    none.clips = {{.name = "sitBreathe", .frames = 20, .loop = true, .startsIn = "sit", .endsIn = "sit"}};
    EXPECT_FALSE(std::make_shared<Choreographer>(makeBird(none), 0.29, 1)->sitHomeX());
}

// Hiding and showing is immediate: one change in a transaction with actions disabled.
TEST_F(Peek, opacityIsSetAtOnce) {
    const auto p = std::make_shared<Choreographer>(makeBird({.name = "vido", .clips = walkingClips()}), 0.29, 1);
    const auto renderer = std::dynamic_pointer_cast<LayerRenderer>(p->cat->renderer());
    ASSERT_TRUE(renderer);
    platform::FakeView view;
    renderer->attach(view.layer());
    view.clearCommits();
    p->setOpacity(0);
    EXPECT_EQ(renderer->layer()->opacity(), 0.f);
    const auto updates = view.updatesOf(*renderer->layer());
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_TRUE(updates[0].actionsDisabled);
    EXPECT_EQ(platform::Transaction::depth(), 0);
    p->setOpacity(1);
    EXPECT_EQ(renderer->layer()->opacity(), 1.f);
}

}  // namespace
}  // namespace zephrane::choreo::testing
