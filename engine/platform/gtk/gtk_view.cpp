// The GTK view: a drawing area whose draw handler composites the host layer's tree, told of
// every publication so it can ask GTK to redraw only the old and new places of what
// changed; display links are tick callbacks on the area's frame clock.
#include "engine/platform/gtk/gtk_view.hpp"

#include "engine/platform/gtk/compositor.hpp"
#include "engine/platform/platform.hpp"
#include "engine/platform/real_platform.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <unistd.h>
#include <unordered_map>

namespace zephrane::platform {

void installGtkMainQueueWakeup() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    // The wakeup comes from any thread; g_idle_add is safe there. Default priority, so
    // queued work and timers run ahead of redraws as they would on a dispatch main queue.
    setMainQueueWakeup([] {
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer) -> gboolean {
                drainMainQueue();
                return G_SOURCE_REMOVE;
            },
            nullptr, nullptr);
    });
}

std::optional<std::string> gtkApplicationIdentifier() {
    GApplication* app = g_application_get_default();
    const char* id = app ? g_application_get_application_id(app) : nullptr;
    if (!id || !*id) return std::nullopt;
    return std::string(id);
}

namespace {

constexpr double kFallbackRefresh = 1.0 / 60;

struct GtkLink : std::enable_shared_from_this<GtkLink> {
    GtkWidget* widget = nullptr;  // none once the view has gone
    guint id = 0;
    FrameHandler handler;
    double fps = 0;
    long long frames = 0;
    double refreshInterval = 0;  // seconds, 0 while unknown
    bool valid = true;

    void invalidate() {
        valid = false;
        if (widget && id) gtk_widget_remove_tick_callback(widget, id);
        id = 0;
        widget = nullptr;
        handler = nullptr;
    }
};

gboolean onLinkTick(GtkWidget*, GdkFrameClock* clock, gpointer data) {
    auto* link = static_cast<GtkLink*>(data);
    if (!link->valid) return G_SOURCE_REMOVE;
    // The handler may drop the link (the engine stopping): keep it alive for this call.
    auto keep = link->shared_from_this();
    const gint64 frameTime = gdk_frame_clock_get_frame_time(clock);
    GdkFrameTimings* timings = gdk_frame_clock_get_current_timings(clock);
    gint64 refresh = timings ? gdk_frame_timings_get_refresh_interval(timings) : 0;
    const gint64 predicted = timings ? gdk_frame_timings_get_predicted_presentation_time(timings) : 0;
    if (refresh <= 0) {
        gint64 presentation = 0;
        gdk_frame_clock_get_refresh_info(clock, frameTime, &refresh, &presentation);
    }
    link->refreshInterval = refresh > 0 ? static_cast<double>(refresh) / 1e6 : 0;
    const int n = frameDivisor(refresh > 0 ? 1e6 / static_cast<double>(refresh) : 0, link->fps);
    if (link->frames++ % n != 0) return G_SOURCE_CONTINUE;
    // Frame times are g_get_monotonic_time microseconds: CLOCK_MONOTONIC, the media clock.
    const double display = static_cast<double>(frameTime) / 1e6;
    const double target = predicted > 0 ? static_cast<double>(predicted) / 1e6
                                        : display + (link->refreshInterval > 0 ? link->refreshInterval : kFallbackRefresh);
    auto handler = link->handler;
    if (handler) handler(FrameTime{target, display});
    return link->valid ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

void linkCallbackGone(gpointer data) { static_cast<GtkLink*>(data)->id = 0; }

class GtkDisplayLink final : public DisplayLink {
public:
    explicit GtkDisplayLink(std::shared_ptr<GtkLink> link) : link_(std::move(link)) {}
    ~GtkDisplayLink() override { link_->invalidate(); }
    void invalidate() override { link_->invalidate(); }
    bool isValid() const override { return link_->valid; }
    double nominalInterval() const override {
        const double r = link_->refreshInterval;
        return r > 0 ? frameDivisor(1 / r, link_->fps) * r : 0;
    }

private:
    std::shared_ptr<GtkLink> link_;
};

bool usable(const Rect& r) {
    return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
           std::isfinite(r.size.height) && r.size.width > 0 && r.size.height > 0;
}

}  // namespace

struct GtkLayerView::Native {
    GtkWidget* area = nullptr;
    LayerRef root = Layer::make();
    // Where each layer of the tree (with its sublayers) was last drawn, in root points.
    struct Known {
        std::weak_ptr<Layer> layer;
        Rect rect;
    };
    std::unordered_map<const Layer*, Known> known;
    std::vector<std::weak_ptr<Layer>> fading;
    guint fadeTick = 0;
    std::vector<std::shared_ptr<GtkLink>> links;
    long long draws = 0;
    double drawnArea = 0;

    double height() const { return root->bounds().size.height; }

    // A rectangle of the tree (y up) as widget pixels (y down), one pixel wider all
    // round for the bilinear filter's reach.
    void damage(const Rect& r) {
        if (!usable(r)) return;
        const double h = height();
        const double x0 = std::floor(r.origin.x) - 1, x1 = std::ceil(r.origin.x + r.size.width) + 1;
        const double y0 = std::floor(h - r.origin.y - r.size.height) - 1, y1 = std::ceil(h - r.origin.y) + 1;
        const double w = std::max(1.0, root->bounds().size.width);
        const double cx0 = std::max(0.0, x0), cy0 = std::max(0.0, y0);
        const double cx1 = std::min(w, x1), cy1 = std::min(std::max(1.0, h), y1);
        if (cx1 <= cx0 || cy1 <= cy0) return;
        gtk_widget_queue_draw_area(area, static_cast<int>(cx0), static_cast<int>(cy0), static_cast<int>(cx1 - cx0),
                                   static_cast<int>(cy1 - cy0));
    }

    // Damages where the layer itself was drawn before and forgets it.
    void damageOld(const Layer& l) {
        auto it = known.find(&l);
        if (it == known.end()) return;
        // The address may have been reused by a new layer: then nothing of it was drawn.
        if (it->second.layer.lock().get() == &l) damage(it->second.rect);
        known.erase(it);
    }

    // What the layer itself draws on: nothing without contents or a background.
    static Rect drawnRect(const Layer& l) {
        return (l.contents() || l.backgroundColor()) ? visibleRectInRoot(l) : Rect{};
    }

    // The layer and its sublayers changed: their old and new places are redrawn, each on
    // its own (a bounding box of a sparse tree would redraw what lies between).
    void refresh(const Layer& l) {
        damageOld(l);
        const Rect r = drawnRect(l);
        damage(r);
        // Layers are always held by shared pointers (Layer::make), so this never throws.
        known[&l] = Known{std::const_pointer_cast<Layer>(l.shared_from_this()), r};
        for (const auto& s : l.sublayers()) refresh(*s);
    }

    void forget(const Layer& l) {
        damageOld(l);
        for (const auto& s : l.sublayers()) forget(*s);
    }

    void published(const Commit& commit) {
        bool whole = false;
        for (const auto& u : commit.updates) {
            const Layer& l = *u.layer;
            if (&l == root.get()) {
                whole = true;
            } else if (&l.root() == root.get()) {
                refresh(l);
                if ((u.changes & fadeChanged) && l.fade()) startFade(l);
            } else if (u.changes & treeChanged) {
                // Taken out of this tree: its old place needs redrawing.
                forget(l);
            }
        }
        if (whole) {
            known.clear();
            for (const auto& s : root->sublayers()) refresh(*s);
            gtk_widget_queue_draw(area);
        }
        if (known.size() > 4096) prune();
    }

    void prune() {
        std::erase_if(known, [](const auto& e) { return e.second.layer.expired(); });
    }

    void startFade(const Layer& l) {
        auto self = std::const_pointer_cast<Layer>(l.shared_from_this());
        if (std::none_of(fading.begin(), fading.end(), [&](const auto& w) { return w.lock() == self; }))
            fading.push_back(self);
        // The fade needs frames even when no engine is ticking.
        if (!fadeTick) fadeTick = gtk_widget_add_tick_callback(area, onFadeTick, this, fadeTickGone);
    }

    static void fadeTickGone(gpointer data) { static_cast<Native*>(data)->fadeTick = 0; }

    static gboolean onFadeTick(GtkWidget*, GdkFrameClock*, gpointer data) {
        auto* n = static_cast<Native*>(data);
        const double now = mediaTime();
        std::erase_if(n->fading, [&](const std::weak_ptr<Layer>& w) {
            auto l = w.lock();
            if (!l || &l->root() != n->root.get()) return true;
            n->refresh(*l);
            // Its last frame (at the final value) is drawn by the damage above.
            return !l->isFading(now);
        });
        if (!n->fading.empty()) return G_SOURCE_CONTINUE;
        n->fadeTick = 0;
        return G_SOURCE_REMOVE;
    }

    static gboolean onDraw(GtkWidget* widget, cairo_t* cr, gpointer data) {
        auto* n = static_cast<Native*>(data);
        ++n->draws;
        if (cairo_rectangle_list_t* list = cairo_copy_clip_rectangle_list(cr)) {
            if (list->status == CAIRO_STATUS_SUCCESS) {
                for (int i = 0; i < list->num_rectangles; ++i)
                    n->drawnArea += list->rectangles[i].width * list->rectangles[i].height;
            }
            cairo_rectangle_list_destroy(list);
        }
        compositeTree(cr, *n->root, gtk_widget_get_allocated_height(widget), mediaTime());
        return FALSE;
    }

    static void onSizeAllocate(GtkWidget*, GdkRectangle* allocation, gpointer data) {
        auto* n = static_cast<Native*>(data);
        const Rect b{{0, 0}, {static_cast<double>(allocation->width), static_cast<double>(allocation->height)}};
        if (n->root->bounds() != b) {
            TransactionScope transaction;
            n->root->setBounds(b);
        }
    }
};

GtkLayerView::GtkLayerView() : native_(std::make_unique<Native>()) {
    // Without it the engine's deliveries and main-queue timers would never run.
    installGtkMainQueueWakeup();
    auto& n = *native_;
    n.area = gtk_drawing_area_new();
    g_object_ref_sink(n.area);
    g_signal_connect(n.area, "draw", G_CALLBACK(Native::onDraw), &n);
    g_signal_connect(n.area, "size-allocate", G_CALLBACK(Native::onSizeAllocate), &n);
    Transaction::addHost(this);
}

GtkLayerView::~GtkLayerView() {
    auto& n = *native_;
    Transaction::removeHost(this);
    for (auto& l : n.links) l->invalidate();
    if (n.fadeTick) gtk_widget_remove_tick_callback(n.area, n.fadeTick);
    g_signal_handlers_disconnect_by_data(n.area, &n);
    g_object_unref(n.area);
}

GtkWidget* GtkLayerView::widget() const { return native_->area; }

const LayerRef& GtkLayerView::layer() const { return native_->root; }

double GtkLayerView::scaleFactor() const { return gtk_widget_get_scale_factor(native_->area); }

std::unique_ptr<DisplayLink> GtkLayerView::makeDisplayLink(double fps, FrameHandler handler) {
    auto& n = *native_;
    std::erase_if(n.links, [](const auto& l) { return !l->valid; });
    auto link = std::make_shared<GtkLink>();
    link->widget = n.area;
    link->handler = std::move(handler);
    link->fps = fps;
    link->id = gtk_widget_add_tick_callback(n.area, onLinkTick, link.get(), linkCallbackGone);
    n.links.push_back(link);
    return std::make_unique<GtkDisplayLink>(std::move(link));
}

void GtkLayerView::published(const Commit& commit) { native_->published(commit); }

bool GtkLayerView::animating() const { return native_->fadeTick != 0; }

long long GtkLayerView::draws() const { return native_->draws; }

double GtkLayerView::drawnArea() const { return native_->drawnArea; }

std::expected<void, std::string> GtkLayerView::savePng(const std::filesystem::path& file) const {
    const auto& n = *native_;
    const Size size = n.root->bounds().size;
    const double scale = scaleFactor();
    const int w = static_cast<int>(std::ceil(size.width * scale)), h = static_cast<int>(std::ceil(size.height * scale));
    if (w <= 0 || h <= 0) return std::unexpected("screenshot: the view has no size");
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_surface_set_device_scale(surface, scale, scale);
    cairo_t* cr = cairo_create(surface);
    compositeTree(cr, *n.root, size.height, mediaTime());
    cairo_destroy(cr);
    // Written aside and renamed, so a failed write never leaves half a picture.
    const std::filesystem::path tmp = file.string() + "." + std::to_string(getpid()) + ".tmp";
    const cairo_status_t status = cairo_surface_write_to_png(surface, tmp.c_str());
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        std::error_code ec;
        std::filesystem::remove(tmp, ec);
        return std::unexpected(std::string("screenshot: ") + cairo_status_to_string(status));
    }
    std::error_code ec;
    std::filesystem::rename(tmp, file, ec);
    if (ec) {
        std::filesystem::remove(tmp, ec);
        return std::unexpected("screenshot: " + ec.message());
    }
    return {};
}

GtkWindowView::GtkWindowView(const std::string& title, Size size) : window_(gtk_window_new(GTK_WINDOW_TOPLEVEL)) {
    g_object_ref_sink(window_);
    gtk_window_set_title(GTK_WINDOW(window_), title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window_), static_cast<int>(std::lround(size.width)),
                                static_cast<int>(std::lround(size.height)));
    gtk_container_add(GTK_CONTAINER(window_), view_.widget());
}

GtkWindowView::~GtkWindowView() {
    gtk_widget_destroy(window_);
    g_object_unref(window_);
}

void GtkWindowView::show() { gtk_widget_show_all(window_); }

}  // namespace zephrane::platform
