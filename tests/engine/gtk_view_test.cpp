// The GTK view in a real window (run under Xvfb): display-link times on the media clock
// and their frame divisor, the main-queue wakeup, redraws limited to what changed, fades
// that drive their own frames, and screenshots.
#include "engine/core/layer_renderer.hpp"
#include "engine/platform/gtk/gtk_view.hpp"
#include "engine/platform/platform.hpp"
#include "engine/platform/real_platform.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>

namespace zephrane::platform {
namespace {

namespace fs = std::filesystem;

// Runs the GLib loop until done() or the deadline; a short heartbeat keeps it checking.
bool runUntil(const std::function<bool()>& done, double seconds = 5) {
    const gint64 end = g_get_monotonic_time() + static_cast<gint64>(seconds * 1e6);
    const guint beat = g_timeout_add(5, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    bool ok = true;
    while (!done()) {
        if (g_get_monotonic_time() > end) {
            ok = false;
            break;
        }
        g_main_context_iteration(nullptr, TRUE);
    }
    g_source_remove(beat);
    return ok;
}

class GtkViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }
    void SetUp() override {
        window_ = std::make_unique<GtkWindowView>("zephrane test", Size{200, 100});
        window_->show();
        ASSERT_TRUE(runUntil([&] { return view().draws() > 0 && view().layer()->bounds().size.width > 0; }));
    }
    GtkLayerView& view() { return window_->view(); }
    // Lets the pending redraws happen, then returns the area drawn by the next change.
    double areaDrawnBy(const std::function<void()>& change) {
        runUntil([] { return false; }, 0.1);
        const long long draws = view().draws();
        const double area = view().drawnArea();
        change();
        EXPECT_TRUE(runUntil([&] { return view().draws() > draws; }));
        return view().drawnArea() - area;
    }
    std::unique_ptr<GtkWindowView> window_;
};

LayerRef solid(PixelBufferPool& pool, Rect frame) {
    auto b = pool.acquire();
    for (std::size_t i = 0; i < b->byteSize(); i += 4) std::memcpy(b->data() + i, "\x00\x00\xff\xff", 4);
    auto l = Layer::make();
    l->setContents(b);
    l->setBounds({{0, 0}, frame.size});
    l->setAnchorPoint({0, 0});
    l->setPosition(frame.origin);
    return l;
}

TEST_F(GtkViewTest, displayLinkTimesAreMediaTimesAndFollowTheDivisor) {
    // The frame clock's time base and the engine's media clock are one clock.
    EXPECT_NEAR(static_cast<double>(g_get_monotonic_time()) / 1e6, mediaTime(), 1e-3);

    struct Tick {
        FrameTime t;
        double now;
    };
    std::vector<Tick> every, half;
    auto fast = view().makeDisplayLink(60, [&](const FrameTime& t) { every.push_back({t, mediaTime()}); });
    auto slow = view().makeDisplayLink(30, [&](const FrameTime& t) { half.push_back({t, mediaTime()}); });
    ASSERT_TRUE(runUntil([&] { return every.size() >= 20; }));
    EXPECT_NEAR(static_cast<double>(half.size()), every.size() / 2.0, 1);
    for (std::size_t i = 0; i < every.size(); ++i) {
        const auto& k = every[i];
        // The frame clock may smooth its time a little ahead of the call; a loaded
        // machine may run the call late. Either way the two are one clock.
        EXPECT_NEAR(k.t.display, k.now, 0.25);
        EXPECT_GT(k.t.target, k.t.display);
        if (i > 0) {
            EXPECT_GT(k.t.display, every[i - 1].t.display);
        }
    }
    ASSERT_GT(fast->nominalInterval(), 0);
    EXPECT_LT(fast->nominalInterval(), 0.05);
    EXPECT_NEAR(slow->nominalInterval(), 2 * fast->nominalInterval(), 1e-9);

    slow->invalidate();
    EXPECT_FALSE(slow->isValid());
    const std::size_t halfCalls = half.size();
    const std::size_t upTo = every.size() + 6;
    ASSERT_TRUE(runUntil([&] { return every.size() >= upTo; }));
    EXPECT_EQ(half.size(), halfCalls);
}

TEST_F(GtkViewTest, aHandlerMayDropItsLinkAndOutliveTheView) {
    std::unique_ptr<DisplayLink> link;
    int calls = 0;
    link = view().makeDisplayLink(60, [&](const FrameTime&) {
        ++calls;
        link.reset();
    });
    ASSERT_TRUE(runUntil([&] { return calls > 0; }));
    runUntil([] { return false; }, 0.1);
    EXPECT_EQ(calls, 1);

    auto kept = view().makeDisplayLink(60, [](const FrameTime&) {});
    window_.reset();
    EXPECT_FALSE(kept->isValid());
    kept->invalidate();
}

// The view installed the wakeup when it was made.
TEST_F(GtkViewTest, mainQueueWorkRunsFromTheGLibLoop) {
    std::atomic<int> ran{0};
    bool onMain = false;
    std::thread([&] {
        realPlatform().mainQueue().async([&] {
            onMain = realPlatform().isMainThread();
            ++ran;
            // Work queued while the queue drains runs too.
            realPlatform().mainQueue().async([&] { ++ran; });
        });
    }).join();
    ASSERT_TRUE(runUntil([&] { return ran == 2; }));
    EXPECT_TRUE(onMain);
}

TEST_F(GtkViewTest, redrawsOnlyTheOldAndNewPlacesOfWhatChanged) {
    PixelBufferPool pool(4, 4);
    auto l = solid(pool, {{20, 20}, {10, 10}});
    const double whole = 200.0 * 100;
    const double addArea = areaDrawnBy([&] { view().layer()->addSublayer(l); });
    EXPECT_GE(addArea, 100);
    EXPECT_LE(addArea, 12 * 12);

    const double moveArea = areaDrawnBy([&] { l->setPosition({120, 50}); });
    EXPECT_GE(moveArea, 200);
    EXPECT_LE(moveArea, 2 * 12 * 12);

    // A picture taken away leaves its place to be redrawn.
    const auto picture = l->contents();
    const double clearArea = areaDrawnBy([&] { l->setContents(nullptr); });
    EXPECT_GE(clearArea, 100);
    EXPECT_LE(clearArea, 12 * 12);
    l->setContents(picture);

    // A change of a superlayer reaches the places of its sublayers.
    auto holder = Layer::make();
    holder->setBounds({{0, 0}, {1, 1}});
    holder->setAnchorPoint({0, 0});
    areaDrawnBy([&] {
        view().layer()->addSublayer(holder);
        holder->addSublayer(l);
    });
    const double parentMove = areaDrawnBy([&] { holder->setPosition({-100, 0}); });
    EXPECT_GE(parentMove, 100);
    EXPECT_LE(parentMove, 3 * 12 * 12);

    const double removeArea = areaDrawnBy([&] { holder->removeFromSuperlayer(); });
    EXPECT_GE(removeArea, 100);
    EXPECT_LT(removeArea, whole / 10);
}

TEST_F(GtkViewTest, aFadeDrivesItsOwnFramesUntilItEnds) {
    PixelBufferPool pool(8, 8);
    LayerRenderer r(2);
    r.attach(view().layer());
    SpriteFrame f;
    f.pixelBuffer = pool.acquire();
    f.size = {4, 4};
    f.anchorX = 50;
    f.topY = 50;
    r.present(f);
    EXPECT_FALSE(view().animating());
    const long long before = view().draws();
    r.fade(0, 0.5);
    EXPECT_TRUE(view().animating());
    ASSERT_TRUE(runUntil([&] { return !view().animating(); }));
    // More than the one redraw the fade's own publication asks for.
    EXPECT_GE(view().draws() - before, 3);
    EXPECT_FLOAT_EQ(r.layer()->presentationOpacity(mediaTime()), 0);
}

TEST_F(GtkViewTest, screenshotsShowTheTreeAtTheScaleFactor) {
    // GDK_SCALE is set for this test's second run by ctest.
    const char* scaleVar = std::getenv("GDK_SCALE");
    const int scale = scaleVar ? std::atoi(scaleVar) : 1;
    EXPECT_EQ(view().scaleFactor(), scale);

    PixelBufferPool pool(2, 2);
    view().layer()->addSublayer(solid(pool, {{10, 10}, {20, 20}}));
    const fs::path dir = fs::temp_directory_path() / ("zephrane-gtk-view-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path file = dir / "shot.png";
    ASSERT_TRUE(view().savePng(file));
    cairo_surface_t* png = cairo_image_surface_create_from_png(file.c_str());
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(png), 200 * scale);
    EXPECT_EQ(cairo_image_surface_get_height(png), 100 * scale);
    const auto pixel = [&](int x, int y) {
        std::uint32_t v;
        std::memcpy(&v, cairo_image_surface_get_data(png) + y * scale * cairo_image_surface_get_stride(png) + x * scale * 4,
                    4);
        return v;
    };
    EXPECT_EQ(pixel(20, 100 - 20), 0xFFFF0000u);  // opaque red where the layer is
    EXPECT_EQ(pixel(50, 50), 0u);                 // transparent elsewhere
    cairo_surface_destroy(png);

    auto failed = view().savePng(dir / "missing" / "shot.png");
    EXPECT_FALSE(failed);
    fs::remove_all(dir);
}

TEST(GtkApplicationId, isTheDefaultApplicationsOrNone) {
    EXPECT_EQ(gtkApplicationIdentifier(), std::nullopt);
    GApplication* app = g_application_new("org.example.ZephraneTest", G_APPLICATION_NON_UNIQUE);
    g_application_set_default(app);
    EXPECT_EQ(gtkApplicationIdentifier(), "org.example.ZephraneTest");
    g_application_set_default(nullptr);
    g_object_unref(app);
}

}  // namespace
}  // namespace zephrane::platform
