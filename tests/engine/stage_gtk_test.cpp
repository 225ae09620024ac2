// The stage's child window on GTK under Xvfb: only live toplevels are host windows, the
// child is a titled, app-painted RGBA popup kept over its parent, the parent's signals
// reach it until it stops observing, its geometry is in screen points from the first
// monitor's bottom left, it hides and shows with its parent, clicks go through it, the
// pointer reaches every stage through one handler, and the C interface creates a stage on
// a real window.
#include "engine/platform/gtk/gtk_stage_window.hpp"
#include "engine/platform/real_platform.hpp"
#include "engine/stage/c_interface.hpp"

#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

using namespace zephrane;

namespace {

// Handles at most 50 events and never blocks, so a window that keeps producing events cannot hang
// a test. One call may therefore leave events queued; tests that depend on a result use spinUntil.
void spin() {
    for (int i = 0; i < 50 && gtk_events_pending(); ++i) gtk_main_iteration_do(FALSE);
}

// Returns a borrowed pointer: the list is freed here, but its windows are neither referenced nor
// owned. A window may have no title, hence the null check, and with several matches the last one
// in the list is returned.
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

// Gives each test a shown 300 × 200 toplevel of its own as the host window. GTK, the main thread
// binding and the window maker are set up once for the whole suite, with gtk_init first because
// the other GTK calls need its display connection.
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
        // A test that destroys the parent itself must set the pointer to null, or the window would
        // be destroyed twice.
        if (parent) gtk_widget_destroy(parent);
        // Works off what the destruction has queued, so that it does not run into the next test.
        spin();
    }
    GtkWidget* parent = nullptr;
};

TEST_F(StageGtk, OnlyLiveToplevelsAreHostWindows) {
    auto* maker = platform::stageWindows();
    ASSERT_NE(maker, nullptr);
    // The address of an int is no widget at all, so the check has to reject the pointer without
    // treating it as a GTK object. The maker and the C interface both answer such a pointer with
    // null.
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
    // A screen may have no RGBA visual, in which case there is nothing to compare.
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(GTK_WIDGET(w)))) {
        EXPECT_EQ(gtk_widget_get_visual(GTK_WIDGET(w)), rgba);
    }

    // Three separate signal sets with one callback each, so that the handlers connected for each
    // kind can be counted and every observeParent call is seen to add to the earlier ones.
    int geometry = 0, occlusion = 0, closing = 0;
    platform::ParentSignals g, o, c;
    g.geometryChanged = [&] { ++geometry; };
    o.occlusionChanged = [&] { ++occlusion; };
    c.willClose = [&] { ++closing; };
    child->observeParent(g);
    child->observeParent(o);
    child->observeParent(c);
    // Three handlers for geometry, four for occlusion and one for closing, 8 in all. Connecting
    // another GTK signal for one of them changes this sum.
    EXPECT_EQ(child->observerCount(), 3 + 4 + 1);
    gtk_window_resize(GTK_WINDOW(parent), 320, 210);
    gtk_widget_hide(parent);
    gtk_widget_show(parent);
    // The resize, hide and show are answered by the X server later, so the loop is run for at
    // least 20 × 10 ms = 200 ms before counting.
    for (int i = 0; i < 20; ++i) {
        spin();
        g_usleep(10000);
    }
    EXPECT_GT(geometry, 0);
    EXPECT_GT(occlusion, 0);
    // Has to come before the parent is destroyed: the destruction is itself the close signal, and
    // `closing` must stay 0.
    child->stopObserving();
    EXPECT_EQ(child->observerCount(), 0);
    gtk_widget_destroy(parent);
    parent = nullptr;
    EXPECT_EQ(closing, 0);  // stopped observing first
    // The parent no longer exists at this point, so closing the child must not depend on it.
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
    // Checked without spinning first, because gtk_widget_destroy emits its signal before it
    // returns.
    EXPECT_EQ(closing, 1);
}

// Spins the loop until the condition holds or about two seconds pass.
template <class F>
bool spinUntil(F done) {
    // Pumps, tests, then sleeps 10 ms, up to 200 times. The sleep gives the X server and other
    // processes time to answer.
    for (int i = 0; i < 200; ++i) {
        spin();
        if (done()) return true;
        g_usleep(10000);
    }
    return done();
}

TEST_F(StageGtk, GeometryIsInScreenPointsFromTheFirstMonitorsBottomLeft) {
    GtkWidget* content = gtk_drawing_area_new();
    gtk_container_add(GTK_CONTAINER(parent), content);
    gtk_widget_show(content);
    gtk_window_move(GTK_WINDOW(parent), 120, 90);
    auto child = platform::stageWindows()->make(parent);
    // Moving and laying out are asynchronous. The origin is compared with ≥ because window
    // decorations may push the client area further right and down than the position asked for.
    ASSERT_TRUE(spinUntil([&] {
        int x = 0, y = 0;
        gdk_window_get_origin(gtk_widget_get_window(parent), &x, &y);
        return x >= 120 && y >= 90 && gtk_widget_get_allocated_width(content) == 300;
    }));
    GdkRectangle monitor;
    // Monitor 0 is the reference for all stage coordinates, whichever monitor the parent is on.
    gdk_monitor_get_geometry(gdk_display_get_monitor(gdk_display_get_default(), 0), &monitor);
    EXPECT_EQ(child->firstScreenHeight(), monitor.height);

    int ox = 0, oy = 0;
    gdk_window_get_origin(gtk_widget_get_window(parent), &ox, &oy);
    GtkAllocation a;
    gtk_widget_get_allocation(content, &a);
    auto rect = child->parentContentRect();
    ASSERT_TRUE(rect);
    EXPECT_EQ(rect->origin.x, ox + a.x - monitor.x);
    // GDK counts y downwards from the top, the stage upwards from the monitor's bottom, and a
    // rectangle's origin is its lower left corner. With a monitor 768 high at y 0 and a content
    // area from 90 to 290, the expected y is 768 − 290 = 478.
    EXPECT_EQ(rect->origin.y, monitor.y + monitor.height - (oy + a.y + a.height));
    EXPECT_EQ(rect->size.width, a.width);
    EXPECT_EQ(rect->size.height, a.height);
    EXPECT_TRUE(child->parentVisible());
    EXPECT_TRUE(child->parentUnobscured());
    EXPECT_EQ(child->parentBackingScale(), gtk_widget_get_scale_factor(parent));
    // The window numbers are X window ids, which is what lets the stacking check below find both
    // windows in the server's list.
    EXPECT_EQ(child->parentNumber(), static_cast<long long>(GDK_WINDOW_XID(gtk_widget_get_window(parent))));
    EXPECT_NE(child->number(), 0);
    EXPECT_NE(child->number(), child->parentNumber());

    // The child lands where its frame says, in the same coordinates.
    const platform::Rect frame{{rect->origin.x + 10, rect->origin.y + 20}, {200, 40}};
    child->setFrame(frame);
    GtkWindow* w = findChild("Zephrane");
    ASSERT_NE(w, nullptr);
    // Waits for the mapping, the x position and the height together; the window may be mapped
    // before its final geometry has arrived.
    ASSERT_TRUE(spinUntil([&] {
        if (!gtk_widget_get_mapped(GTK_WIDGET(w))) return false;
        int x = 0, y = 0;
        gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(w)), &x, &y);
        return x == ox + a.x + 10 && gdk_window_get_height(gtk_widget_get_window(GTK_WIDGET(w))) == 40;
    }));
    int x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(w)), &x, &y);
    // The frame's bottom is 20 above the content's bottom and it is 40 high, so its top lies 60
    // above that bottom. With the content ending at 290 from the top, the child starts at 230.
    EXPECT_EQ(y, oy + a.y + a.height - 20 - 40);
    EXPECT_EQ(child->frame(), frame);
    EXPECT_TRUE(child->isVisible());

    // Raised over the child, the parent gets it back on top.
    gdk_window_raise(gtk_widget_get_window(parent));
    child->stayAboveParent();
    spin();
    Window rootWindow = 0, parentOfAll = 0, *children = nullptr;
    unsigned int count = 0;
    Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    // XQueryTree lists the root's children in stacking order, lowest first, so a higher index
    // means nearer to the viewer. The array belongs to the caller and is released with XFree.
    XQueryTree(display, DefaultRootWindow(display), &rootWindow, &parentOfAll, &children, &count);
    // A child window that is not in the list stays at −1, which can never be greater than the
    // parent's index, so the test fails then too.
    int childAt = -1, parentAt = -1;
    for (unsigned int i = 0; i < count; ++i) {
        if (static_cast<long long>(children[i]) == child->number()) childAt = static_cast<int>(i);
        if (static_cast<long long>(children[i]) == child->parentNumber()) parentAt = static_cast<int>(i);
    }
    XFree(children);
    EXPECT_GT(childAt, parentAt);  // bottom to top
}

TEST_F(StageGtk, TheChildHidesAndShowsWithItsParent) {
    gtk_container_add(GTK_CONTAINER(parent), gtk_drawing_area_new());
    gtk_widget_show_all(parent);
    auto child = platform::stageWindows()->make(parent);
    EXPECT_FALSE(child->isVisible());  // nothing placed yet
    child->setFrame({{0, 0}, {50, 20}});
    ASSERT_TRUE(spinUntil([&] { return child->isVisible(); }));
    gtk_widget_hide(parent);
    ASSERT_TRUE(spinUntil([&] { return !child->isVisible(); }));
    EXPECT_FALSE(child->parentVisible());
    // Being hidden along with the parent is not a detachment; the link has to stay for the child
    // to come back by itself.
    EXPECT_TRUE(child->attached());
    gtk_widget_show(parent);
    ASSERT_TRUE(spinUntil([&] { return child->isVisible(); }));

    // Unlike the hiding above, this cuts the link to the parent, so only attach can bring the
    // child back.
    child->detachAndOrderOut();
    EXPECT_FALSE(child->isVisible());
    EXPECT_FALSE(child->attached());
    gtk_widget_hide(parent);
    gtk_widget_show(parent);
    // Waits for the parent to be visible again, since only then has a child that wrongly followed
    // it had its chance to appear.
    spinUntil([&] { return child->parentVisible(); });
    EXPECT_FALSE(child->isVisible());  // ordered out: the parent does not bring it back
    // No new setFrame is needed: the child comes back with the frame it was given before.
    child->attach();
    ASSERT_TRUE(spinUntil([&] { return child->isVisible(); }));
}

TEST_F(StageGtk, AShownChildWindowsViewTicks) {
    gtk_container_add(GTK_CONTAINER(parent), gtk_drawing_area_new());
    gtk_widget_show_all(parent);
    auto child = platform::stageWindows()->make(parent);
    child->setFrame({{0, 0}, {200, 60}});
    ASSERT_TRUE(spinUntil([&] { return child->isVisible(); }));
    int ticks = 0;
    // The link is kept in a local variable so that it lives while the loop runs. Five ticks are
    // asked for because a single one would not show that it repeats.
    auto link = child->view().makeDisplayLink(60, [&](const platform::FrameTime&) { ++ticks; });
    EXPECT_TRUE(spinUntil([&] { return ticks >= 5; })) << ticks;
}

// Clicks the middle of a placed child window with XTest; the parent's content must see it.
void expectClickReachesParent(GtkWidget* parent, platform::StageWindow& child) {
    // The parent must already hold a content widget that receives button events. The ASSERT lines
    // only leave this helper, not the calling test.
    int presses = 0;
    GtkWidget* content = gtk_bin_get_child(GTK_BIN(parent));
    // Returning FALSE from the handler lets the press travel on, so counting does not change how
    // it is handled.
    const gulong id = g_signal_connect(content, "button-press-event",
                                       G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer p) -> gboolean {
                                           ++*static_cast<int*>(p);
                                           return FALSE;
                                       }),
                                       &presses);
    ASSERT_TRUE(spinUntil([&] { return child.isVisible(); }));
    // The condition never holds, so this just runs the loop for the full two seconds and lets the
    // window's last changes reach the server before the click.
    spinUntil([] { return false; });
    const platform::Rect f = child.frame();
    const int x = static_cast<int>(f.origin.x + f.size.width / 2);
    // Turns the bottom-left coordinates back into the top-left ones xdotool expects. On a screen
    // 768 high, a frame at y 50 with height 60 has its middle at 80, which is clicked at 688.
    const int y = static_cast<int>(child.firstScreenHeight() - (f.origin.y + f.size.height / 2));
    const std::string click = "xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1";
    // The click is made at the X server, which itself picks the window under the pointer. An event
    // put into GTK's queue would already name its window and prove nothing about click-through.
    ASSERT_EQ(std::system(click.c_str()), 0);
    EXPECT_TRUE(spinUntil([&] { return presses > 0; })) << click;
    // The handler points at the local `presses`, so it must be gone before this function returns;
    // the test above may also call the helper twice on one content widget.
    g_signal_handler_disconnect(content, id);
}

TEST_F(StageGtk, ClicksOnTheChildReachTheParentBeneath) {
    // An event box has a window of its own that takes button presses, which the click helper
    // relies on.
    gtk_container_add(GTK_CONTAINER(parent), gtk_event_box_new());
    gtk_widget_show_all(parent);
    gtk_window_move(GTK_WINDOW(parent), 0, 0);
    auto child = platform::stageWindows()->make(parent);
    ASSERT_TRUE(spinUntil([&] { return child->parentContentRect().has_value(); }));
    const platform::Rect content = *child->parentContentRect();
    child->setFrame({{content.origin.x + 50, content.origin.y + 50}, {100, 60}});
    expectClickReachesParent(parent, *child);
    // Moved and enlarged from 100 × 60 to 120 × 70, because click-through has to hold for the new
    // size and not just for the first one.
    child->setFrame({{content.origin.x + 40, content.origin.y + 40}, {120, 70}});
    expectClickReachesParent(parent, *child);
}

TEST_F(StageGtk, ClicksThroughAPlacedStageReachTheParent) {
    GtkWidget* content = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(parent), content);
    gtk_widget_show_all(parent);
    // The geometry below is meant for the 300 wide content, so the layout has to be done first.
    ASSERT_TRUE(spinUntil([&] { return gtk_widget_get_allocated_width(content) == 300; }));
    void* h = zephrane_create(parent, nullptr, nullptr, nullptr);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(zephrane_set_stage_geometry(h, 20, 100, 250, 0), 0);
    // The C handle is opaque to callers; the test casts it back to reach the stage's child window
    // and its frame.
    Stage& stage = *static_cast<HandleBox*>(h)->handle->stage;
    expectClickReachesParent(parent, stage.child());
    zephrane_destroy(h);
}

TEST_F(StageGtk, AFullyCoveredParentIsObscured) {
    gtk_container_add(GTK_CONTAINER(parent), gtk_drawing_area_new());
    gtk_widget_show_all(parent);
    gtk_window_move(GTK_WINDOW(parent), 100, 100);
    auto child = platform::stageWindows()->make(parent);
    int occlusion = 0;
    platform::ParentSignals o;
    o.occlusionChanged = [&] { ++occlusion; };
    child->observeParent(o);
    ASSERT_TRUE(spinUntil([&] { return child->parentVisible(); }));
    EXPECT_TRUE(child->parentUnobscured());

    // A popup is not placed by the window manager, so it lands where asked. It spans 50 to 550 by
    // 50 to 450 and so covers the parent, which is 300 × 200 at 100, 100.
    GtkWidget* cover = gtk_window_new(GTK_WINDOW_POPUP);
    gtk_window_move(GTK_WINDOW(cover), 50, 50);
    gtk_window_resize(GTK_WINDOW(cover), 500, 400);
    gtk_widget_show(cover);
    // Showing the parent may already have raised the signal, so only the increase from here on
    // counts.
    const int before = occlusion;
    EXPECT_TRUE(spinUntil([&] { return !child->parentUnobscured(); }));
    EXPECT_GT(occlusion, before);  // the stage hears of it
    // Covered and hidden are two separate states: the parent is still mapped, it just cannot be
    // seen.
    EXPECT_TRUE(child->parentVisible());
    gtk_widget_destroy(cover);
    EXPECT_TRUE(spinUntil([&] { return child->parentUnobscured(); }));
}

TEST_F(StageGtk, PointerMovesOverOtherWindowsArePolledWhileTheStageShows) {
    gtk_container_add(GTK_CONTAINER(parent), gtk_drawing_area_new());
    gtk_widget_show_all(parent);
    auto child = platform::stageWindows()->make(parent);
    int moves = 0;
    platform::PointerSignals s;
    s.moved = [&] { ++moves; };
    child->monitorPointer(s);
    ASSERT_EQ(std::system("xdotool mousemove 900 700"), 0);
    // Runs the full two seconds, long enough for a poll to notice the move if there were one.
    spinUntil([] { return false; });
    EXPECT_EQ(moves, 0);  // not shown yet: no polling
    child->setFrame({{0, 0}, {50, 20}});
    ASSERT_TRUE(spinUntil([&] { return child->isVisible(); }));
    // Over the root window GTK gets no motion events from the server, so a reported move can only
    // come from polling.
    ASSERT_EQ(std::system("xdotool mousemove 950 720"), 0);  // over the root window, not ours
    EXPECT_TRUE(spinUntil([&] { return moves > 0; }));
    const platform::Point at = child->pointerLocation();
    EXPECT_EQ(at.x, 950);
    // The pointer uses the same coordinates as the frames, with y counted upwards from the first
    // screen's bottom.
    EXPECT_EQ(at.y, child->firstScreenHeight() - 720);
}

// Two stages on two different parents register for the pointer, and events are put on the first
// parent's window only. Both stages must hear each of them, because the handler is shared and not
// tied to one parent.
TEST_F(StageGtk, EveryStageHearsThePointerThroughOneHandler) {
    GtkWidget* other = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_show(other);
    auto a = platform::stageWindows()->make(parent);
    auto b = platform::stageWindows()->make(other);
    int downs[2] = {0, 0}, ups[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        platform::PointerSignals s;
        s.leftDown = [&downs, i] { ++downs[i]; };
        s.leftUp = [&ups, i] { ++ups[i]; };
        (i == 0 ? a : b)->monitorPointer(s);
    }
    // Still 1 after the second stage has registered as well.
    EXPECT_EQ(a->pointerMonitorCount(), 1);
    bool parentSaw = false;
    gtk_widget_add_events(parent, GDK_BUTTON_PRESS_MASK);
    g_signal_connect(parent, "button-press-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer p) -> gboolean {
                         *static_cast<bool*>(p) = true;
                         return FALSE;
                     }),
                     &parentSaw);
    // Sends a made-up button event through GDK's queue. The event owns a reference to its window,
    // which gdk_event_free drops, hence the g_object_ref. gdk_event_put queues a copy, so the
    // original is freed here.
    const auto put = [&](GdkEventType type, guint button) {
        GdkEvent* e = gdk_event_new(type);
        e->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(parent)));
        e->button.button = button;
        e->button.time = GDK_CURRENT_TIME;
        // A button event needs a pointer device, and an event made by hand has none until it is
        // set.
        gdk_event_set_device(e, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
        gdk_event_put(e);
        gdk_event_free(e);
        spin();
    };
    put(GDK_BUTTON_PRESS, 1);
    put(GDK_BUTTON_RELEASE, 1);
    put(GDK_BUTTON_PRESS, 3);  // only the left button counts
    EXPECT_EQ(downs[0], 1);
    EXPECT_EQ(downs[1], 1);
    EXPECT_EQ(ups[0], 1);
    EXPECT_EQ(ups[1], 1);
    EXPECT_TRUE(parentSaw);  // and GTK still gets every event

    // Stopping one stage must not take the shared handler away from the other: the next press
    // leaves the first count at 1 and raises the second to 2.
    a->stopMonitoringPointer();
    put(GDK_BUTTON_PRESS, 1);
    EXPECT_EQ(downs[0], 1);
    EXPECT_EQ(downs[1], 2);
    // Destroyed without stopping first, so the destructor has to sign off. Otherwise the next
    // press would call into a stage window that no longer exists.
    b.reset();
    put(GDK_BUTTON_PRESS, 1);
    EXPECT_EQ(downs[1], 2);
    gtk_widget_destroy(other);
}

TEST_F(StageGtk, CInterfaceMakesAStageOnARealWindow) {
    void* h = zephrane_create(parent, nullptr, nullptr, nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_NE(findChild("Zephrane"), nullptr);
    // Called with no buffer and size 0, the function still has to return a positive number.
    EXPECT_GT(zephrane_stats(h, nullptr, 0), 0);
    zephrane_destroy(h);
    // Handles what destroying the stage has queued while the parent still exists; TearDown
    // destroys that afterwards.
    spin();
}

}  // namespace
