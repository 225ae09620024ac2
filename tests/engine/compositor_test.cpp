// The cairo compositor drawing layer trees into image surfaces: stacking order, picture
// orientation and mirroring, opacity, masks, background colours, the scale factor, and
// trees with values that cannot be drawn.
#include "engine/core/layer_renderer.hpp"
#include "engine/platform/gtk/compositor.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <limits>

namespace zephrane::platform {
namespace {

using Bgra = std::array<std::uint8_t, 4>;
// Bytes are in memory order blue, green, red, alpha, as cairo's ARGB32 lies on a little-endian
// machine; kRed therefore has its 255 in the third place.
constexpr Bgra kRed{0, 0, 255, 255}, kBlue{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kWhite{255, 255, 255, 255},
    kNone{0, 0, 0, 0};

// A pool picture of w × h pixels, painted row by row from the top (premultiplied BGRA).
PixelBufferRef picture(PixelBufferPool& pool, const std::vector<Bgra>& pixels) {
    auto b = pool.acquire();
    // Copies row by row because bytesPerRow may be larger than width * 4. The vector must hold at
    // least width * height pixels, or the copy reads past its end.
    for (int y = 0; y < b->height(); ++y)
        std::memcpy(b->data() + y * b->bytesPerRow(), pixels.data() + y * b->width(), b->width() * 4);
    return b;
}

// Width and height are in points, while the surface has scale times as many pixels each way. The
// canvas owns the surface and keeps it between draws, so one canvas can check several states of a
// tree.
struct Canvas {
    Canvas(int w, int h, double scale = 1) : width(w), height(h) {
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(w * scale), int(h * scale));
        // Lets cairo map points to device pixels, so compositeTree gets the height in points at
        // any scale.
        cairo_surface_set_device_scale(surface, scale, scale);
        this->scale = scale;
    }
    ~Canvas() { cairo_surface_destroy(surface); }
    void draw(const Layer& root, double mediaTime = 0) {
        cairo_t* cr = cairo_create(surface);
        // Wipes what the previous draw left, so each check sees only the current tree. The
        // operator must go back to OVER afterwards, or the layers would erase instead of paint.
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        compositeTree(cr, root, height, mediaTime);
        cairo_destroy(cr);
        // Cairo requires a flush before the pixel memory is read directly, which at() does.
        cairo_surface_flush(surface);
    }
    // The device pixel at (x, y) of the tree's points (y up from the bottom).
    Bgra at(double x, double y) const {
        // Flips y, as rows count down from the top: with height 40 and scale 1, y 5 is row 35.
        // With height 4 and scale 2, (1.25, 2.75) is column 2, row 2. Here y must be above 0,
        // since y 0 would give the row below the last one.
        const int px = int(x * scale), py = int((height - y) * scale);
        const auto* p = cairo_image_surface_get_data(surface) + py * cairo_image_surface_get_stride(surface) + px * 4;
        return {p[0], p[1], p[2], p[3]};
    }
    int width, height;
    double scale;
    cairo_surface_t* surface;
};

LayerRef rootOf(double w, double h) {
    auto root = Layer::make();
    root->setBounds({{0, 0}, {w, h}});
    return root;
}

// The picture takes the pool's size and is stretched over the frame, so the two sizes are
// independent. With the anchor at (0, 0), the position is the frame's lower left corner, in the
// superlayer's coordinates.
LayerRef solidLayer(PixelBufferPool& pool, Bgra colour, Rect frame) {
    auto l = Layer::make();
    l->setContents(picture(pool, std::vector<Bgra>(pool.width() * pool.height(), colour)));
    l->setBounds({{0, 0}, frame.size});
    l->setAnchorPoint({0, 0});
    l->setPosition(frame.origin);
    return l;
}

TEST(Compositor, stacksByZPositionThenInsertion) {
    PixelBufferPool pool(2, 2);
    auto root = rootOf(40, 40);
    auto red = solidLayer(pool, kRed, {{0, 0}, {30, 30}});
    auto blue = solidLayer(pool, kBlue, {{10, 10}, {30, 30}});
    auto green = solidLayer(pool, kGreen, {{10, 10}, {10, 10}});
    root->addSublayer(red);
    root->addSublayer(blue);
    Canvas c(40, 40);
    c.draw(*root);
    EXPECT_EQ(c.at(20, 20), kBlue);
    EXPECT_EQ(c.at(5, 5), kRed);
    EXPECT_EQ(c.at(35, 5), kNone);

    // Red was inserted first, so only its higher z can bring it above blue at (20, 20), where the
    // two overlap.
    red->setZPosition(1);
    c.draw(*root);
    EXPECT_EQ(c.at(20, 20), kRed);
    // Same z as red, inserted later: above it.
    green->setZPosition(1);
    root->addSublayer(green);
    c.draw(*root);
    EXPECT_EQ(c.at(15, 15), kGreen);
    // Green ends at 20, so (25, 25) still shows red over blue.
    EXPECT_EQ(c.at(25, 25), kRed);

    // A z that is not a number stacks as 0, in insertion order.
    for (auto& l : {red, blue, green}) l->setZPosition(std::numeric_limits<double>::quiet_NaN());
    // Mixes a real 0 with two NaN layers: all three must tie and keep the order red, blue, green.
    // A plain comparison with NaN is false both ways and would not give a sort a consistent order.
    blue->setZPosition(0);
    c.draw(*root);
    EXPECT_EQ(c.at(15, 15), kGreen);
    EXPECT_EQ(c.at(25, 25), kBlue);
}

TEST(Compositor, showsRendererPicturesUprightAndMirroredAboutTheAnchor) {
    // 4 × 2 pixels: top row red red blue blue, bottom row white: the top left is red.
    PixelBufferPool pool(4, 2);
    const std::vector<Bgra> px{kRed, kRed, kBlue, kBlue, kWhite, kWhite, kWhite, kWhite};
    auto root = rootOf(100, 60);
    LayerRenderer r(0.1);  // 4 × 2 px shown at 40 × 20 pt
    r.attach(root);
    Canvas c(100, 60);

    struct Case {
        bool mirrored;
        Rect placed;
        Bgra topLeft, topRight;
    };
    // Anchor 10 pt from the picture's left edge, put at (50, 40): the picture spans x 40
    // to 80, or mirrored 20 to 60, with its top edge at y 40.
    for (const auto& k : {Case{false, {{40, 20}, {40, 20}}, kRed, kBlue}, Case{true, {{20, 20}, {40, 20}}, kBlue, kRed}}) {
        SpriteFrame f;
        f.pixelBuffer = picture(pool, px);
        f.size = {40, 20};
        f.anchorX = 50;
        f.topY = 40;
        f.anchorInPicture = 10;
        f.mirrored = k.mirrored;
        // The same renderer and layer serve both cases, so the second present must replace the
        // position and the mirroring of the first.
        r.present(f);
        // Mirroring must not turn the rectangle inside out: its width stays 40 and only the origin
        // moves, from 50 - 10 = 40 to 50 - 30 = 20.
        EXPECT_EQ(rectInRoot(*r.layer()), k.placed) << k.mirrored;
        c.draw(*root);
        const double x0 = k.placed.origin.x, x1 = x0 + 40;
        // Each picture pixel covers 10 × 10 pt, so y 37 lies in the top row and y 23 in the bottom
        // one. Points 3 pt from an edge stay clear of the borders between colours, where scaling
        // may blend.
        EXPECT_EQ(c.at(x0 + 3, 37), k.topLeft) << k.mirrored;
        EXPECT_EQ(c.at(x1 - 3, 37), k.topRight) << k.mirrored;
        EXPECT_EQ(c.at(x0 + 20, 23), kWhite) << k.mirrored;
        EXPECT_EQ(c.at(x0 - 3, 30), kNone) << k.mirrored;
        EXPECT_EQ(c.at(x1 + 3, 30), kNone) << k.mirrored;
    }
}

TEST(Compositor, drawsFromThePictureItselfNotACopy) {
    PixelBufferPool pool(1, 1);
    auto root = rootOf(10, 10);
    auto l = solidLayer(pool, kRed, {{0, 0}, {10, 10}});
    root->addSublayer(l);
    Canvas c(10, 10);
    c.draw(*root);
    EXPECT_EQ(c.at(5, 5), kRed);
    // Changes the pixel in place without calling setContents, so the next draw turns green only if
    // the compositor reads the buffer's own memory each time.
    std::memcpy(l->contents()->data(), kGreen.data(), 4);
    c.draw(*root);
    EXPECT_EQ(c.at(5, 5), kGreen);
}

TEST(Compositor, multipliesOpacityDownTheTreeAndFollowsFades) {
    PixelBufferPool pool(1, 1);
    auto root = rootOf(10, 10);
    auto parent = Layer::make();
    parent->setBounds({{0, 0}, {10, 10}});
    parent->setAnchorPoint({0, 0});
    auto child = solidLayer(pool, kWhite, {{0, 0}, {10, 10}});
    parent->addSublayer(child);
    root->addSublayer(parent);
    Canvas c(10, 10);

    struct Case {
        float parent, child;
        int alpha;
    };
    // Alpha is 255 times both opacities: 0.5 * 0.5 gives 63.75, hence 64 with a tolerance of 1 for
    // rounding. NaN counts as 0, and 2 is limited to 1.
    for (const auto& k : {Case{1, 1, 255}, Case{0.5f, 1, 128}, Case{0.5f, 0.5f, 64}, Case{0, 1, 0},
                          Case{std::numeric_limits<float>::quiet_NaN(), 1, 0}, Case{2, 1, 255}}) {
        parent->setOpacity(k.parent);
        child->setOpacity(k.child);
        c.draw(*root);
        EXPECT_NEAR(c.at(5, 5)[3], k.alpha, 1) << k.parent << " " << k.child;
    }

    child->setOpacity(0);
    parent->setOpacity(1);
    // A fade from 1 to 0 that starts at 10 and lasts 2. It overrides the layer's own opacity of 0
    // even before it starts, so time 9 shows full alpha; time 11 is halfway, with easeOut(0.5) of
    // the fade done.
    child->addFade({1, 0, 10, 2});
    c.draw(*root, 9);
    EXPECT_EQ(c.at(5, 5)[3], 255);
    c.draw(*root, 11);
    EXPECT_NEAR(c.at(5, 5)[3], 255 * (1 - easeOut(0.5)), 1);
    c.draw(*root, 12);
    EXPECT_EQ(c.at(5, 5)[3], 0);
}

TEST(Compositor, masksCutSublayersAndBackgroundsFillBounds) {
    PixelBufferPool pool(1, 1);
    auto root = rootOf(40, 40);
    auto clip = Layer::make();
    clip->setBounds({{0, 0}, {20, 20}});
    clip->setAnchorPoint({0, 0});
    clip->setPosition({10, 10});
    clip->setBackgroundColor(Color{0, 0, 1, 1});
    // The frame is in clip's coordinates, so with clip at (10, 10) it spans 20 to 50 in the root,
    // past the 40 pt canvas.
    auto big = solidLayer(pool, kRed, {{10, 10}, {30, 30}});  // half outside its superlayer
    clip->addSublayer(big);
    root->addSublayer(clip);
    Canvas c(40, 40);

    c.draw(*root);
    EXPECT_EQ(c.at(15, 15), kBlue);  // background, below the sublayer
    EXPECT_EQ(c.at(25, 25), kRed);
    EXPECT_EQ(c.at(35, 35), kRed);  // no mask yet
    // The union of clip, 10 to 30, and big, 20 to 50, is 10 to 50; the root's own bounds do not
    // cut it.
    EXPECT_EQ(subtreeRectInRoot(*clip), (Rect{{10, 10}, {40, 40}}));

    clip->setMasksToBounds(true);
    c.draw(*root);
    EXPECT_EQ(c.at(25, 25), kRed);
    EXPECT_EQ(c.at(35, 35), kNone);
    EXPECT_EQ(subtreeRectInRoot(*clip), (Rect{{10, 10}, {20, 20}}));
    // What is left of big is its overlap with clip, from 20 to 30 on both axes.
    EXPECT_EQ(visibleRectInRoot(*big), (Rect{{20, 20}, {10, 10}}));
}

TEST(Compositor, drawsAtTheScaleFactorsPixels) {
    // 2 × 2 pixels on a 1 × 1 point layer at scale 2: one device pixel each, unblurred.
    PixelBufferPool pool(2, 2);
    auto root = rootOf(4, 4);
    auto l = Layer::make();
    l->setContents(picture(pool, {kRed, kBlue, kGreen, kWhite}));
    l->setBounds({{0, 0}, {1, 1}});
    l->setAnchorPoint({0, 0});
    l->setPosition({1, 2});
    root->addSublayer(l);
    // The surface has 8 × 8 device pixels, and the layer at (1, 2) covers columns 2 and 3 of rows
    // 2 and 3. The samples below sit at the centres of those four pixels.
    Canvas c(4, 4, 2);
    c.draw(*root);
    EXPECT_EQ(c.at(1.25, 2.75), kRed);
    EXPECT_EQ(c.at(1.75, 2.75), kBlue);
    EXPECT_EQ(c.at(1.25, 2.25), kGreen);
    EXPECT_EQ(c.at(1.75, 2.25), kWhite);
    // One device pixel to the left of the layer, which must stay untouched.
    EXPECT_EQ(c.at(0.75, 2.25), kNone);
}

TEST(Compositor, skipsLayersThatCannotBeDrawn) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    PixelBufferPool pool(1, 1);
    struct Case {
        const char* name;
        Point position, scale;
        Rect bounds;
    };
    const Case cases[] = {
        {"NaN position", {nan, 5}, {1, 1}, {{0, 0}, {10, 10}}},
        {"infinite position", {inf, 0}, {1, 1}, {{0, 0}, {10, 10}}},
        {"zero scale", {0, 0}, {0, 1}, {{0, 0}, {10, 10}}},
        {"NaN scale", {0, 0}, {nan, 1}, {{0, 0}, {10, 10}}},
        {"NaN bounds", {0, 0}, {1, 1}, {{0, 0}, {nan, 10}}},
        {"empty bounds", {0, 0}, {1, 1}, {{0, 0}, {0, 10}}},
        {"negative bounds", {0, 0}, {1, 1}, {{0, 0}, {-10, 10}}},
    };
    for (const auto& k : cases) {
        auto root = rootOf(10, 10);
        auto l = solidLayer(pool, kRed, {{0, 0}, {10, 10}});
        // Overrides one valid setup at a time. Left as built, the layer would cover the canvas in
        // red, so a clear pixel at (5, 5) shows that it was skipped.
        l->setPosition(k.position);
        l->setScale(k.scale);
        l->setBounds(k.bounds);
        root->addSublayer(l);
        // A new canvas for each case keeps one bad tree from affecting the next. Within a draw, a
        // matrix that cannot be inverted, such as a zero scale, puts a cairo context into a
        // lasting error state.
        Canvas c(10, 10);
        c.draw(*root);
        EXPECT_EQ(c.at(5, 5), kNone) << k.name;
        (void)subtreeRectInRoot(*l);
    }
}

}  // namespace
}  // namespace zephrane::platform
