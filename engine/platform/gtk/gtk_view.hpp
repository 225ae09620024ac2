// The GTK side of the layer tree: a GtkDrawingArea that composites its host layer's tree
// with cairo, redrawing only the regions that changed, and a display link on the widget's
// frame clock. Also the main-queue wakeup the real platform needs under a GLib loop.
#pragma once

#include "engine/platform/transaction.hpp"
#include "engine/platform/view.hpp"

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

typedef struct _GtkWidget GtkWidget;

namespace zephrane::platform {

// Runs drainMainQueue() from a GLib idle source whenever work reaches the main queue.
// Call on the main thread after gtk_init (every GtkLayerView does); calling again does
// nothing more.
void installGtkMainQueueWakeup();

// The running GApplication's identifier, none without one; the engine's extents cache
// folder is named by it (hosts hand this to Extents::setApplicationIdentifierSource).
std::optional<std::string> gtkApplicationIdentifier();

class GtkLayerView final : public View, public LayerHost {
public:
    GtkLayerView();
    ~GtkLayerView() override;
    GtkLayerView(const GtkLayerView&) = delete;
    GtkLayerView& operator=(const GtkLayerView&) = delete;

    // The drawing area; the view holds a reference for its own life.
    GtkWidget* widget() const;
    const LayerRef& layer() const override;
    double scaleFactor() const override;
    std::unique_ptr<DisplayLink> makeDisplayLink(double fps, FrameHandler handler) override;

    // The tree as it shows now, at the view's size and scale factor.
    std::expected<void, std::string> savePng(const std::filesystem::path& file) const;
    // True while the view asks the frame clock for frames of its own (a fade running).
    bool animating() const;
    // Draw handler calls so far, and the device-independent area they were asked to cover.
    long long draws() const;
    double drawnArea() const;

    void published(const Commit& commit) override;

    struct Native;

private:
    std::unique_ptr<Native> native_;
};

// A top-level window holding one view, for tools and tests.
class GtkWindowView {
public:
    GtkWindowView(const std::string& title, Size size);
    ~GtkWindowView();
    GtkWindowView(const GtkWindowView&) = delete;
    GtkWindowView& operator=(const GtkWindowView&) = delete;

    GtkLayerView& view() { return view_; }
    GtkWidget* window() const { return window_; }
    void show();

private:
    GtkWidget* window_;
    GtkLayerView view_;
};

}  // namespace zephrane::platform
