// The layer renderer on the test view: which pictures it keeps alive, which frames count
// as faults, how it places its layer, and fades that start from what is on screen.
#include "engine/core/layer_renderer.hpp"
#include "engine/platform/fake/fake_platform.hpp"
#include "engine/platform/fake/fake_view.hpp"
#include "engine/platform/transaction.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace zephrane {
namespace {

using platform::FakePlatform;
using platform::FakeView;
using platform::PixelBuffer;
using platform::PixelBufferPool;
using platform::PixelBufferRef;
using platform::Point;
using platform::Rect;
using platform::Size;

// The defaults describe 32 by 24 points at 2 pixels per point, which is exactly the 64 by 48
// pixels of the pools used below, so a frame made with them counts no fault. The anchor and
// mirroring fields keep their own defaults unless a test sets them.
SpriteFrame frameOf(PixelBufferRef buffer, Size size = {32, 24}, double pixelsPerPoint = 2) {
    SpriteFrame f;
    f.pixelBuffer = std::move(buffer);
    f.size = size;
    f.pixelsPerPoint = pixelsPerPoint;
    return f;
}

TEST(LayerRenderer, keepsThreeReplacedPicturesAlive) {
    PixelBufferPool pool(64, 48);
    LayerRenderer r(2);
    std::vector<PixelBufferRef> made;
    // Holding all five here keeps any of them from being recycled, so each present gets a distinct
    // buffer.
    for (int i = 0; i < 5; ++i) made.push_back(pool.acquire());

    r.present(frameOf(made[0]));
    EXPECT_TRUE(r.retired().empty());
    for (int i = 1; i < 5; ++i) r.present(frameOf(made[i]));
    // After five presents the last picture is shown and the three before it are kept, oldest
    // first. The fourth replacement pushed the first picture out.
    EXPECT_EQ(r.retired(), (std::vector<PixelBufferRef>{made[1], made[2], made[3]}));
    EXPECT_EQ(r.shown(), made[4]);
    EXPECT_EQ(r.layer()->contents(), made[4]);
    EXPECT_EQ(r.presented(), 5);

    // The first picture went back to its pool once the test let go of it too.
    made.clear();
    // The renderer still refers to the other four: three retired and one shown.
    EXPECT_EQ(pool.idle(), 1);

    // Clearing must drop the shown picture, the layer's contents and the retired list together. A
    // reference left in one of them would keep its buffer out of the pool, and the idle count
    // would stay below five.
    r.clear();
    EXPECT_EQ(r.layer()->contents(), nullptr);
    EXPECT_EQ(r.shown(), nullptr);
    EXPECT_TRUE(r.retired().empty());
    EXPECT_EQ(pool.idle(), 5);
    EXPECT_EQ(r.presented(), 5);  // counters stay

    auto next = pool.acquire();
    r.present(frameOf(next));
    // Nothing was on screen after the clear, so this present replaced no picture and had none to
    // retire.
    EXPECT_TRUE(r.retired().empty());
    EXPECT_EQ(r.layer()->contents(), next);
}

// Each side of the buffer is compared with the frame's size times the scale, and each side that is
// off adds one fault. At 2 pixels per point a width of 100.25 points asks for 200.5 pixels, so a
// 200 pixel buffer is half a pixel off and passes, while 201 against 200 does not.
TEST(LayerRenderer, countsFaults) {
    struct Case {
        const char* name;
        int bufferW, bufferH;
        Size size;
        double framePxPerPt;
        std::optional<int> expectedWidth;
        int faults;
    };
    const Case cases[] = {
        {"fits at 2 px/pt", 200, 100, {100, 50}, 2, std::nullopt, 0},
        {"one pixel too wide", 201, 100, {100, 50}, 2, std::nullopt, 1},
        {"half a pixel off is fine", 200, 100, {100.25, 50.25}, 2, std::nullopt, 0},
        {"both sides wrong", 210, 90, {100, 50}, 2, std::nullopt, 2},
        {"frame's own px/pt wins over expected width", 200, 100, {100, 50}, 2, 999, 0},
        // Without the frame's pixels per point: no expected width, no width check; the
        // height is checked against the renderer's 3 px/pt.
        {"unknown px/pt, any width", 777, 150, {100, 50}, 0, std::nullopt, 0},
        {"unknown px/pt, height off", 777, 100, {100, 50}, 0, std::nullopt, 1},
        {"expected width met", 300, 150, {100, 50}, 0, 300, 0},
        {"expected width missed", 301, 150, {100, 50}, 0, 300, 1},
    };
    for (const auto& c : cases) {
        // The renderer's scale of 3 differs from the 2 that some frames carry, so the first row
        // passes only if the frame's scale wins: 50 points would otherwise ask for 150 pixels, not
        // 100.
        LayerRenderer r(3, c.expectedWidth);
        PixelBufferPool pool(c.bufferW, c.bufferH);
        auto b = pool.acquire();
        r.present(frameOf(b, c.size, c.framePxPerPt));
        EXPECT_EQ(r.faults(), c.faults) << c.name;
        // A mismatch is only counted: the picture shows at the frame's size.
        EXPECT_EQ(r.presented(), 1) << c.name;
        EXPECT_EQ(r.layer()->contents(), b) << c.name;
        EXPECT_EQ(r.layer()->bounds().size, c.size) << c.name;
    }
}

TEST(LayerRenderer, aPictureWithoutSurfaceChangesNothing) {
    PixelBufferPool pool(64, 48);
    LayerRenderer r(2);
    auto first = pool.acquire();
    r.present(frameOf(first));
    // A buffer without a surface and a null reference take the same path: one fault each and no
    // present.
    for (auto bad : {PixelBuffer::makeWithoutSurface(64, 48), PixelBufferRef{}}) {
        // The size and anchor differ from the first frame's, so a partial update would show up in
        // the bounds or the position checked below.
        SpriteFrame f = frameOf(bad, {10, 10});
        f.anchorX = 99;
        r.present(f);
    }
    EXPECT_EQ(r.faults(), 2);
    EXPECT_EQ(r.presented(), 1);
    EXPECT_EQ(r.layer()->contents(), first);
    EXPECT_EQ(r.layer()->bounds().size, (Size{32, 24}));
    EXPECT_EQ(r.layer()->position(), (Point{0, 0}));
    // The first picture is still the one shown, so it must not have been retired.
    EXPECT_TRUE(r.retired().empty());
}

TEST(LayerRenderer, placesTheLayerAboutThePicturesAnchor) {
    FakeView view;
    PixelBufferPool pool(64, 48);
    LayerRenderer r(2);
    r.attach(view.layer());
    ASSERT_EQ(r.layer()->superlayer(), view.layer().get());
    for (const char* key : {"contents", "position", "bounds", "transform", "anchorPoint"})
        EXPECT_TRUE(r.layer()->actionsDisabled(key)) << key;

    struct Case {
        bool mirrored;
        Point scale;
    };
    // Both passes use one renderer, so the second also checks that mirroring changes a layer
    // already placed. It flips the x scale about the anchor and leaves bounds, anchor point and
    // position as they were.
    for (const auto& c : {Case{false, {1, 1}}, Case{true, {-1, 1}}}) {
        view.clearCommits();
        SpriteFrame f = frameOf(pool.acquire());
        f.anchorX = 150;
        f.topY = 80;
        f.anchorInPicture = 8;
        f.mirrored = c.mirrored;
        r.present(f);
        EXPECT_EQ(r.layer()->bounds(), (Rect{{0, 0}, {32, 24}}));
        // The anchor is 8 points into a picture 32 wide, giving 8 / 32 = 0.25, and y = 1 is the
        // top edge, which therefore lands on topY.
        EXPECT_EQ(r.layer()->anchorPoint(), (Point{0.25, 1}));
        EXPECT_EQ(r.layer()->position(), (Point{150, 80}));
        EXPECT_EQ(r.layer()->scale(), c.scale);
        // One publication, every change made with actions off.
        ASSERT_EQ(view.commits().size(), 1u);
        for (const auto& u : view.updatesOf(*r.layer())) EXPECT_TRUE(u.actionsDisabled);
    }

    // Inside an open transaction (a tick) nothing shows before its commit.
    view.clearCommits();
    // The present's changes join this open transaction, and only the outermost commit publishes
    // them.
    platform::Transaction::begin();
    r.present(frameOf(pool.acquire()));
    EXPECT_TRUE(view.commits().empty());
    platform::Transaction::commit();
    EXPECT_EQ(view.commits().size(), 1u);
}

// With 0 for both the renderer's and the frame's scale there is no usable pixel scale, and a width
// of zero, NaN or less leaves no sensible anchor fraction, such as 3 / 0. Each such frame must
// still count as presented.
TEST(LayerRenderer, degenerateFramesNeverCrash) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    PixelBufferPool pool(4, 4);
    LayerRenderer r(0);
    for (Size s : {Size{0, 0}, Size{nan, nan}, Size{-5, 3}}) {
        SpriteFrame f = frameOf(pool.acquire(), s, 0);
        f.anchorInPicture = 3;
        r.present(f);
    }
    EXPECT_EQ(r.presented(), 3);
}

TEST(LayerRenderer, fadeStartsFromWhatIsOnScreenAndReplacesTheRunningOne) {
    FakePlatform fake(50);
    // The fade takes its begin time from the current platform, so the fake clock has to be
    // installed before the first fade.
    platform::ScopedPlatform scoped(fake);
    LayerRenderer r(2);
    const auto& layer = *r.layer();

    r.fade(0, 1);
    EXPECT_FLOAT_EQ(layer.opacity(), 0);  // the model takes the target at once
    EXPECT_FLOAT_EQ(layer.presentationOpacity(50), 1);
    fake.advance(0.5);
    // Halfway through, the ease-out has covered about 0.685 of the way, so about 0.315 is on
    // screen although the model already says 0.
    const float mid = layer.presentationOpacity(50.5);
    EXPECT_NEAR(mid, 1 - platform::easeOut(0.5), 1e-6);

    // The new fade must start at that shown value. Starting from the model's 0 would make the
    // picture jump.
    r.fade(1, 2);
    ASSERT_TRUE(layer.fade());
    EXPECT_FLOAT_EQ(layer.fade()->from, mid);
    EXPECT_FLOAT_EQ(layer.fade()->to, 1);
    EXPECT_DOUBLE_EQ(layer.fade()->begin, 50.5);
    // One second into two is again halfway: about 0.315 + 0.685 * 0.685 = 0.784. The fade ends at
    // 52.5, so 53 shows the target.
    EXPECT_FLOAT_EQ(layer.presentationOpacity(51.5), float(mid + (1 - mid) * platform::easeOut(0.5)));
    EXPECT_FLOAT_EQ(layer.presentationOpacity(53), 1);

    // A fade of no length is a plain change.
    r.fade(0.25f, 0);
    // The running fade has to go as well, or it would go on hiding the new model value.
    EXPECT_FALSE(layer.fade());
    EXPECT_FLOAT_EQ(layer.presentationOpacity(50.5), 0.25f);
}

}  // namespace
}  // namespace zephrane
