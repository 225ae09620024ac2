// The stage's child window on GTK under Xvfb: only live toplevels are host windows, the
// child is a titled, app-painted RGBA popup kept over its parent, the parent's signals
// reach it until it stops observing, and the C interface creates a stage on a real window.
#include "engine/platform/gtk/gtk_stage_window.hpp"
#include "engine/platform/real_platform.hpp"
#include "engine/stage/c_interface.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

using namespace zephrane;

namespace {

void spin() {
    for (int i = 0; i < 50 && gtk_events_pending(); ++i) gtk_main_iteration_do(FALSE);
}

GtkWindow* findChild(const char* title) {
    GList* all = gtk_window_list_toplevels();
    GtkWindow* found = nullptr;
    for (GList* l = all; l; l = l->next) {
        const char* t = gtk_window_get_title(GTK_WINDOW(l->data));
        if (t && std::string(t) == title) found = GTK_WINDOW(l->data);
    }
    g_list_free(all);
    return found;
}

class StageGtk : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        gtk_init(nullptr, nullptr);
        platform::bindMainThread();
        platform::installGtkStageWindows();
    }
    void SetUp() override {
        parent = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(parent), 300, 200);
        gtk_widget_show(parent);
        spin();
    }
    void TearDown() override {
        if (parent) gtk_widget_destroy(parent);
        spin();
    }
    GtkWidget* parent = nullptr;
};

TEST_F(StageGtk, OnlyLiveToplevelsAreHostWindows) {
    auto* maker = platform::stageWindows();
    ASSERT_NE(maker, nullptr);
    int stranger = 0;
    EXPECT_TRUE(maker->isHostWindow(parent));
    EXPECT_FALSE(maker->isHostWindow(&stranger));
    EXPECT_EQ(maker->make(&stranger), nullptr);
    EXPECT_EQ(zephrane_create(&stranger, nullptr, nullptr, nullptr), nullptr);
}

TEST_F(StageGtk, ChildWindowOverTheParent) {
    auto child = platform::stageWindows()->make(parent);
    ASSERT_NE(child, nullptr);
    GtkWindow* w = findChild("Zephrane");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(gtk_window_get_window_type(w), GTK_WINDOW_POPUP);
    EXPECT_EQ(gtk_window_get_transient_for(w), GTK_WINDOW(parent));
    EXPECT_TRUE(gtk_widget_get_app_paintable(GTK_WIDGET(w)));
    EXPECT_FALSE(gtk_window_get_accept_focus(w));
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(GTK_WIDGET(w)))) {
        EXPECT_EQ(gtk_widget_get_visual(GTK_WIDGET(w)), rgba);
    }

    int geometry = 0, occlusion = 0, closing = 0;
    platform::ParentSignals g, o, c;
    g.geometryChanged = [&] { ++geometry; };
    o.occlusionChanged = [&] { ++occlusion; };
    c.willClose = [&] { ++closing; };
    child->observeParent(g);
    child->observeParent(o);
    child->observeParent(c);
    EXPECT_EQ(child->observerCount(), 3 + 4 + 1);
    gtk_window_resize(GTK_WINDOW(parent), 320, 210);
    gtk_widget_hide(parent);
    gtk_widget_show(parent);
    for (int i = 0; i < 20; ++i) {
        spin();
        g_usleep(10000);
    }
    EXPECT_GT(geometry, 0);
    EXPECT_GT(occlusion, 0);
    child->stopObserving();
    EXPECT_EQ(child->observerCount(), 0);
    gtk_widget_destroy(parent);
    parent = nullptr;
    EXPECT_EQ(closing, 0);  // stopped observing first
    child->detachAndClose();
    EXPECT_FALSE(child->attached());
}

TEST_F(StageGtk, DestroyingTheParentIsTheClose) {
    auto child = platform::stageWindows()->make(parent);
    int closing = 0;
    platform::ParentSignals c;
    c.willClose = [&] { ++closing; };
    child->observeParent(c);
    gtk_widget_destroy(parent);
    parent = nullptr;
    EXPECT_EQ(closing, 1);
}

TEST_F(StageGtk, CInterfaceMakesAStageOnARealWindow) {
    void* h = zephrane_create(parent, nullptr, nullptr, nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_NE(findChild("Zephrane"), nullptr);
    EXPECT_GT(zephrane_stats(h, nullptr, 0), 0);
    zephrane_destroy(h);
    spin();
}

}  // namespace
