// GTK stage windows. A host window is accepted only when it is one of the live toplevels,
// compared as a pointer, so a stale or foreign pointer is never dereferenced.
#include "engine/platform/gtk/gtk_stage_window.hpp"

#include "engine/platform/gtk/gtk_view.hpp"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <vector>

namespace zephrane::platform {
namespace {

// The first monitor's rectangle in X11 root coordinates; screen points count from its
// bottom left corner upwards.
GdkRectangle firstMonitor() {
    // Stays all zero when there is no display or monitor; the callers then convert against an
    // empty monitor at the origin.
    GdkRectangle g{0, 0, 0, 0};
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) return g;
    if (GdkMonitor* m = gdk_display_get_monitor(display, 0)) gdk_monitor_get_geometry(m, &g);
    return g;
}

// A rectangle given from the root's top left, in screen points.
Rect fromRoot(double x, double y, double width, double height) {
    const GdkRectangle g = firstMonitor();
    // The result's origin is the bottom edge: on a monitor 1080 high at (0, 0), y 100 with height
    // 300 becomes 1080 - 400 = 680.
    return {{x - g.x, (g.y + g.height) - (y + height)}, {width, height}};
}

long long xid(GdkWindow* w) {
    // 0 stands for no window yet, or for a display backend other than X11, where there is no XID
    // to ask for.
    if (w == nullptr || !GDK_IS_X11_WINDOW(w)) return 0;
    return static_cast<long long>(GDK_WINDOW_XID(w));
}

// One process-wide event handler serves every stage's pointer monitors (the panel's and
// the strip's stages run at once); each event then goes on to GTK as usual.
struct PointerHub {
    // Borrowed pointers: each belongs to a stage window's pointerBoxes_ and must leave before it
    // is deleted. The address is also its identity here.
    std::vector<PointerSignals*> members;
    bool installed = false;

    static PointerHub& get() {
        static PointerHub hub;
        return hub;
    }
    void join(PointerSignals* s) {
        if (!installed) {
            // This replaces GTK's own event handler for the whole process, and it stays in place
            // when the last member leaves; dispatch then only passes events on.
            gdk_event_handler_set(&PointerHub::dispatch, nullptr, nullptr);
            installed = true;
        }
        members.push_back(s);
    }
    void leave(PointerSignals* s) { std::erase(members, s); }
    bool has(PointerSignals* s) const { return std::find(members.begin(), members.end(), s) != members.end(); }

    static void dispatch(GdkEvent* event, gpointer) {
        PointerHub& hub = get();
        const auto each = [&](std::function<void()> PointerSignals::*which) {
            // Runs over a copy, since a handler may join or leave. The has() test comes before the
            // pointer is used, because a set that left during this round is already deleted.
            for (PointerSignals* s : std::vector(hub.members)) {
                if (hub.has(s) && s->*which) (s->*which)();
            }
        };
        switch (event->type) {
            case GDK_BUTTON_PRESS:
                // Button 1 only. The second press of a double click arrives as an ordinary press
                // too; the extra double-click event falls to the default case, so no press is
                // counted twice.
                if (event->button.button == 1) each(&PointerSignals::leftDown);
                break;
            case GDK_BUTTON_RELEASE:
                if (event->button.button == 1) each(&PointerSignals::leftUp);
                break;
            case GDK_MOTION_NOTIFY:
                each(&PointerSignals::moved);
                break;
            default:
                break;
        }
        // GTK gets every event after the monitors have run; without this call no widget in the
        // process would receive input or redraw.
        gtk_main_do_event(event);
    }
};

class GtkStageWindow final : public StageWindow {
public:
    explicit GtkStageWindow(GtkWindow* parent) : parent_(parent) {
        // Our own reference keeps the parent object valid after it is destroyed, so the destructor
        // can still ask about its handlers and disconnect them.
        g_object_ref(parent_);
        window_ = gtk_window_new(GTK_WINDOW_POPUP);
        // Our own reference on the popup too, so that window_ stays a valid pointer until the
        // destructor lets go of it.
        g_object_ref_sink(window_);
        gtk_window_set_title(GTK_WINDOW(window_), "Zephrane");
        gtk_window_set_decorated(GTK_WINDOW(window_), FALSE);
        gtk_window_set_default_size(GTK_WINDOW(window_), 10, 10);
        gtk_window_set_accept_focus(GTK_WINDOW(window_), FALSE);
        gtk_window_set_transient_for(GTK_WINDOW(window_), parent_);
        gtk_window_set_keep_above(GTK_WINDOW(window_), TRUE);
        gtk_widget_set_app_paintable(window_, TRUE);
        // The visual has to be chosen before the window is realized below. With an RGBA visual the
        // window can be see-through; without one it keeps the default visual.
        if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window_))) {
            gtk_widget_set_visual(window_, rgba);
        }
        gtk_container_add(GTK_CONTAINER(window_), view_.widget());
        gtk_widget_show(view_.widget());  // shown with the window; a hidden area never draws or ticks
        // The stage never takes a click: an empty input shape lets every event through. GTK
        // keeps a widget's shape and applies it again whenever the window is realized.
        cairo_region_t* none = cairo_region_create();
        // An empty region differs from a null one: null would remove the shape and let the window
        // take input again.
        gtk_widget_input_shape_combine_region(window_, none);
        cairo_region_destroy(none);
        // Realized right away so that the X window exists, and number() has an answer, before the
        // first show.
        gtk_widget_realize(window_);

        // Our own view of the parent: whether it is fully covered, and, since a hidden X11
        // parent does not take its popup along, hiding and showing the child with it.
        gtk_widget_add_events(GTK_WIDGET(parent_), GDK_VISIBILITY_NOTIFY_MASK | GDK_STRUCTURE_MASK);
        // These handlers belong to the window itself. They are kept apart from ids_ so that
        // stopObserving() leaves them connected.
        own_.push_back(g_signal_connect(parent_, "visibility-notify-event",
                                        G_CALLBACK(+[](GtkWidget*, GdkEventVisibility* e, gpointer p) -> gboolean {
                                            static_cast<GtkStageWindow*>(p)->obscured_ =
                                                e->state == GDK_VISIBILITY_FULLY_OBSCURED;
                                            // FALSE lets the event go on to the other handlers,
                                            // including GTK's own.
                                            return FALSE;
                                        }),
                                        this));
        own_.push_back(g_signal_connect(parent_, "map", G_CALLBACK(+[](GtkWidget*, gpointer p) {
                                            auto* self = static_cast<GtkStageWindow*>(p);
                                            // A window that never got a frame would come up in its
                                            // initial 10 by 10 size, so the first show waits for
                                            // setFrame().
                                            if (self->attached_ && self->placed_) gtk_widget_show(self->window_);
                                        }),
                                        this));
        own_.push_back(g_signal_connect(parent_, "unmap", G_CALLBACK(+[](GtkWidget*, gpointer p) {
                                            auto* self = static_cast<GtkStageWindow*>(p);
                                            // A covered state must not outlast the mapping; X
                                            // reports visibility afresh once the parent is mapped
                                            // again.
                                            self->obscured_ = false;
                                            gtk_widget_hide(self->window_);
                                        }),
                                        this));
        // Polling follows our own window's mapping, whichever path shows or hides it. These two
        // handlers are not in own_; the destructor removes them by their data pointer.
        g_signal_connect(window_, "map", G_CALLBACK(+[](GtkWidget*, gpointer p) {
                             static_cast<GtkStageWindow*>(p)->startPolling();
                         }),
                         this);
        g_signal_connect(window_, "unmap", G_CALLBACK(+[](GtkWidget*, gpointer p) {
                             static_cast<GtkStageWindow*>(p)->stopPolling();
                         }),
                         this);
    }

    ~GtkStageWindow() override {
        stopObserving();
        stopMonitoringPointer();
        for (gulong id : own_) {
            // Disposing of a destroyed parent drops its handlers already, and disconnecting an id
            // that is gone would raise a GLib warning.
            if (g_signal_handler_is_connected(parent_, id)) g_signal_handler_disconnect(parent_, id);
        }
        // Must come before the destroy, which unmaps the window and would otherwise call back into
        // this object while it is being torn down.
        if (window_) g_signal_handlers_disconnect_by_data(window_, this);
        if (window_) {
            gtk_widget_destroy(window_);
            g_object_unref(window_);
        }
        g_object_unref(parent_);
    }

    View& view() override { return view_; }

    void observeParent(ParentSignals signals) override {
        // On the heap because GTK keeps the raw address as user data: it must not move when the
        // vector grows. It is freed in stopObserving().
        auto* box = new ParentSignals(std::move(signals));
        boxes_.push_back(box);
        const auto on = [&](const char* name, GCallback cb) {
            ids_.push_back(g_signal_connect(parent_, name, cb, box));
        };
        // Signals are connected only for handlers that are set, so the callbacks can call them
        // without a test.
        if (box->geometryChanged) {
            // Configure events cover both moves and resizes of the parent.
            on("configure-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer p) -> gboolean {
                   static_cast<ParentSignals*>(p)->geometryChanged();
                   return FALSE;
               }));
            on("screen-changed", G_CALLBACK(+[](GtkWidget*, GdkScreen*, gpointer p) {
                   static_cast<ParentSignals*>(p)->geometryChanged();
               }));
            on("notify::scale-factor", G_CALLBACK(+[](GObject*, GParamSpec*, gpointer p) {
                   static_cast<ParentSignals*>(p)->geometryChanged();
               }));
        }
        if (box->occlusionChanged) {
            // Any of these can change whether the parent shows; the handler gets no details and
            // has to ask parentVisible() or parentUnobscured().
            for (const char* name : {"map-event", "unmap-event", "window-state-event", "visibility-notify-event"}) {
                on(name, G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer p) -> gboolean {
                       static_cast<ParentSignals*>(p)->occlusionChanged();
                       return FALSE;
                   }));
            }
        }
        // The shell hides its windows on delete, so the close that matters is destroy.
        if (box->willClose) {
            on("destroy", G_CALLBACK(+[](GtkWidget*, gpointer p) { static_cast<ParentSignals*>(p)->willClose(); }));
        }
    }

    void stopObserving() override {
        // Disconnect first, delete after: a signal still connected would reach a freed box.
        for (gulong id : ids_) {
            if (g_signal_handler_is_connected(parent_, id)) g_signal_handler_disconnect(parent_, id);
        }
        ids_.clear();
        for (auto* box : boxes_) delete box;
        boxes_.clear();
    }

    // Counts connected signals, not calls to observeParent: one set with all three handlers gives
    // 3 + 4 + 1 = 8.
    int observerCount() const override { return static_cast<int>(ids_.size()); }

    bool attached() const override { return attached_; }

    void detachAndClose() override {
        // Cleared so that a later map of the parent or a setFrame() does not show the window
        // again. The widget itself lives on, hidden, until the destructor.
        attached_ = false;
        gtk_window_set_transient_for(GTK_WINDOW(window_), nullptr);
        gtk_widget_hide(window_);
    }

    std::optional<Rect> parentContentRect() const override {
        GdkWindow* w = gtk_widget_get_window(GTK_WIDGET(parent_));
        GtkWidget* content = gtk_bin_get_child(GTK_BIN(parent_));
        // An unrealized parent has no place on the screen, and one without a child has no content.
        if (w == nullptr || content == nullptr) return std::nullopt;
        int ox = 0, oy = 0;
        gdk_window_get_origin(w, &ox, &oy);
        GtkAllocation a;
        gtk_widget_get_allocation(content, &a);
        // The allocation counts from the parent's own GDK window. With that at (100, 50) and
        // content 400 by 300 at (0, 40), the top is at 90, and on a 1080 high monitor at (0, 0)
        // the result's y is 690.
        return fromRoot(ox + a.x, oy + a.y, a.width, a.height);
    }

    Rect parentFrame() const override {
        GdkWindow* w = gtk_widget_get_window(GTK_WIDGET(parent_));
        if (w == nullptr) return {};
        GdkRectangle r;
        // These extents take in the window manager's title bar and borders, unlike the content
        // rectangle above.
        gdk_window_get_frame_extents(w, &r);
        return fromRoot(r.x, r.y, r.width, r.height);
    }

    bool parentVisible() const override {
        GdkWindow* w = gtk_widget_get_window(GTK_WIDGET(parent_));
        // Being mapped is not enough, since a minimized window may still count as mapped; the
        // iconified state is asked as well.
        return w != nullptr && gtk_widget_get_mapped(GTK_WIDGET(parent_)) &&
               (gdk_window_get_state(w) & GDK_WINDOW_STATE_ICONIFIED) == 0;
    }

    bool parentUnobscured() const override { return parentVisible() && !obscured_; }
    double parentBackingScale() const override { return gtk_widget_get_scale_factor(GTK_WIDGET(parent_)); }
    long long parentNumber() const override { return xid(gtk_widget_get_window(GTK_WIDGET(parent_))); }
    double firstScreenHeight() const override { return firstMonitor().height; }

    Rect frame() const override { return frame_; }

    void setFrame(Rect frame) override {
        // Kept exactly as asked, with its fractions; frame() returns this and not what the window
        // system made of it.
        frame_ = frame;
        const GdkRectangle g = firstMonitor();
        // GTK refuses sizes below 1, so an empty frame still gives a window of one pixel.
        const int w = std::max(1, static_cast<int>(frame.size.width));
        const int h = std::max(1, static_cast<int>(frame.size.height));
        // The size request is the window's minimum. It is set before the resize because a resize
        // cannot go below the old minimum when the frame shrinks.
        gtk_widget_set_size_request(window_, w, h);
        gtk_window_resize(GTK_WINDOW(window_), w, h);
        // Back from screen points to root coordinates: with the monitor at (1920, 0) and 1080
        // high, a 400 by 300 frame at (100, 200) moves to x 2020 and y 1080 - 500 = 580.
        gtk_window_move(GTK_WINDOW(window_), static_cast<int>(frame.origin.x) + g.x,
                        g.y + g.height - static_cast<int>(frame.origin.y + frame.size.height));
        placed_ = true;
        // While the parent is hidden only the placing is done; its map handler shows the window
        // later.
        if (attached_ && gtk_widget_get_mapped(GTK_WIDGET(parent_))) gtk_widget_show(window_);
    }

    bool isVisible() const override { return gtk_widget_get_mapped(window_); }
    long long number() const override { return xid(gtk_widget_get_window(window_)); }

    void attach() override {
        attached_ = true;
        // Set again here because detachAndClose() cleared it.
        gtk_window_set_transient_for(GTK_WINDOW(window_), parent_);
        if (placed_ && gtk_widget_get_mapped(GTK_WIDGET(parent_))) gtk_widget_show(window_);
    }

    void detachAndOrderOut() override {
        // Unlike detachAndClose(), this keeps the transient link to the parent.
        attached_ = false;
        gtk_widget_hide(window_);
    }

    // X11 has no window levels; a window manager may raise the parent over our popup, so
    // the child is stacked right above it again.
    void stayAboveParent() override {
        GdkWindow* mine = gtk_widget_get_window(window_);
        GdkWindow* theirs = gtk_widget_get_window(GTK_WIDGET(parent_));
        // Both need their X windows, and restacking makes sense only while ours is shown.
        if (mine != nullptr && theirs != nullptr && gtk_widget_get_mapped(window_)) gdk_window_restack(mine, theirs, TRUE);
    }

    Point pointerLocation() const override {
        GdkDisplay* display = gdk_display_get_default();
        GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
        GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
        // Without a display, seat or pointer the answer is (0, 0).
        if (pointer == nullptr) return {};
        int x = 0, y = 0;
        gdk_device_get_position(pointer, nullptr, &x, &y);
        const GdkRectangle g = firstMonitor();
        // A point has no height to take off: on a 1080 high monitor at (0, 0), root y 0 becomes
        // 1080.
        return {static_cast<double>(x - g.x), static_cast<double>(g.y + g.height - y)};
    }

    void monitorPointer(PointerSignals signals) override {
        auto* box = new PointerSignals(std::move(signals));
        pointerBoxes_.push_back(box);
        PointerHub::get().join(box);
        // If the window already shows, no map signal will come to start the timer.
        if (gtk_widget_get_mapped(window_)) startPolling();
    }

    void stopMonitoringPointer() override {
        stopPolling();
        for (auto* box : pointerBoxes_) {
            // Left before it is deleted, so that the hub never holds a freed box.
            PointerHub::get().leave(box);
            delete box;
        }
        pointerBoxes_.clear();
    }

    int pointerMonitorCount() const override { return static_cast<int>(pointerBoxes_.size()); }

    GtkWidget* widget() const { return window_; }

private:
    // The pointer over other programs' windows sends us no motion: while the stage window
    // shows, the pointer is read every 50 ms and a move is reported as one.
    void startPolling() {
        // One timer serves every box, and none runs without a monitor. A window mapped before the
        // first monitor is caught up by monitorPointer().
        if (poll_ != 0 || pointerBoxes_.empty()) return;
        // Starts from the present position, so the first tick reports a move only if there was
        // one.
        lastPointer_ = pointerLocation();
        poll_ = g_timeout_add(50, +[](gpointer p) -> gboolean {
            auto* self = static_cast<GtkStageWindow*>(p);
            const Point now = self->pointerLocation();
            if (now == self->lastPointer_) return G_SOURCE_CONTINUE;
            // Only the poll updates this. A move over our own windows also arrives as a motion
            // event, so a handler may hear of the same move twice.
            self->lastPointer_ = now;
            for (auto* box : std::vector(self->pointerBoxes_)) {
                const auto& live = self->pointerBoxes_;
                // An earlier handler in this round may have stopped the monitoring and deleted the
                // boxes, so each is looked up again before use.
                if (std::find(live.begin(), live.end(), box) != live.end() && box->moved) box->moved();
            }
            return G_SOURCE_CONTINUE;
        }, this);
    }
    void stopPolling() {
        // 0 means no timer; GLib's source ids start above it, and removing 0 would raise a
        // warning.
        if (poll_ != 0) g_source_remove(poll_);
        poll_ = 0;
    }

    GtkWindow* parent_;
    GtkWidget* window_ = nullptr;
    GtkLayerView view_;
    std::vector<gulong> ids_;
    std::vector<ParentSignals*> boxes_;
    std::vector<gulong> own_;
    std::vector<PointerSignals*> pointerBoxes_;
    guint poll_ = 0;
    Point lastPointer_;
    Rect frame_{{0, 0}, {10, 10}};
    bool obscured_ = false;
    // Set by the first setFrame() and never cleared.
    bool placed_ = false;
    bool attached_ = true;
};

class GtkStageWindows final : public StageWindows {
public:
    bool isHostWindow(void* native) override {
        GList* all = gtk_window_list_toplevels();
        bool found = false;
        for (GList* l = all; l != nullptr; l = l->next) {
            if (l->data == native) found = true;
        }
        // The list is ours to free, but not the windows in it.
        g_list_free(all);
        return found;
    }

    std::unique_ptr<StageWindow> make(void* parent) override {
        // Checked before the cast, so only a live toplevel is ever treated as a GtkWindow; for
        // anything else, null included, the caller gets no window.
        if (!isHostWindow(parent)) return nullptr;
        installGtkMainQueueWakeup();
        return std::make_unique<GtkStageWindow>(static_cast<GtkWindow*>(parent));
    }
};

}  // namespace

void installGtkStageWindows() {
    // Static, so the address handed over stays valid until the process ends.
    static GtkStageWindows windows;
    installStageWindows(&windows);
}

}  // namespace zephrane::platform
