// GTK stage windows. A host window is accepted only when it is one of the live toplevels,
// compared as a pointer, so a stale or foreign pointer is never dereferenced.
#include "engine/platform/gtk/gtk_stage_window.hpp"

#include "engine/platform/gtk/gtk_view.hpp"

#include <gtk/gtk.h>

#include <vector>

namespace zephrane::platform {
namespace {

class GtkStageWindow final : public StageWindow {
public:
    explicit GtkStageWindow(GtkWindow* parent) : parent_(parent) {
        g_object_ref(parent_);
        window_ = gtk_window_new(GTK_WINDOW_POPUP);
        g_object_ref_sink(window_);
        gtk_window_set_title(GTK_WINDOW(window_), "Zephrane");
        gtk_window_set_decorated(GTK_WINDOW(window_), FALSE);
        gtk_window_set_default_size(GTK_WINDOW(window_), 10, 10);
        gtk_window_set_accept_focus(GTK_WINDOW(window_), FALSE);
        gtk_window_set_transient_for(GTK_WINDOW(window_), parent_);
        gtk_window_set_keep_above(GTK_WINDOW(window_), TRUE);
        gtk_widget_set_app_paintable(window_, TRUE);
        if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window_))) {
            gtk_widget_set_visual(window_, rgba);
        }
        gtk_container_add(GTK_CONTAINER(window_), view_.widget());
        // The stage never takes a click: an empty input shape lets every event through.
        g_signal_connect(window_, "realize", G_CALLBACK(+[](GtkWidget* w, gpointer) {
                             cairo_region_t* none = cairo_region_create();
                             gdk_window_input_shape_combine_region(gtk_widget_get_window(w), none, 0, 0);
                             cairo_region_destroy(none);
                         }),
                         nullptr);
    }

    ~GtkStageWindow() override {
        stopObserving();
        if (window_) {
            gtk_widget_destroy(window_);
            g_object_unref(window_);
        }
        g_object_unref(parent_);
    }

    View& view() override { return view_; }

    void observeParent(ParentSignals signals) override {
        auto* box = new ParentSignals(std::move(signals));
        boxes_.push_back(box);
        const auto on = [&](const char* name, GCallback cb) {
            ids_.push_back(g_signal_connect(parent_, name, cb, box));
        };
        if (box->geometryChanged) {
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
        for (gulong id : ids_) {
            if (g_signal_handler_is_connected(parent_, id)) g_signal_handler_disconnect(parent_, id);
        }
        ids_.clear();
        for (auto* box : boxes_) delete box;
        boxes_.clear();
    }

    int observerCount() const override { return static_cast<int>(ids_.size()); }

    bool attached() const override { return attached_; }

    void detachAndClose() override {
        attached_ = false;
        gtk_window_set_transient_for(GTK_WINDOW(window_), nullptr);
        gtk_widget_hide(window_);
    }

    GtkWidget* widget() const { return window_; }

private:
    GtkWindow* parent_;
    GtkWidget* window_ = nullptr;
    GtkLayerView view_;
    std::vector<gulong> ids_;
    std::vector<ParentSignals*> boxes_;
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
        g_list_free(all);
        return found;
    }

    std::unique_ptr<StageWindow> make(void* parent) override {
        if (!isHostWindow(parent)) return nullptr;
        installGtkMainQueueWakeup();
        return std::make_unique<GtkStageWindow>(static_cast<GtkWindow*>(parent));
    }
};

}  // namespace

void installGtkStageWindows() {
    static GtkStageWindows windows;
    installStageWindows(&windows);
}

}  // namespace zephrane::platform
