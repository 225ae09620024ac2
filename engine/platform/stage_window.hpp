// The stage's own window: a transparent, click-through child window laid over a host
// window, holding the view the engine draws into. The host window is an opaque native
// pointer; the platform decides whether it is one of its windows.
#pragma once

#include "engine/platform/geometry.hpp"
#include "engine/platform/view.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace zephrane::platform {

// What the stage hears of its host window.
struct ParentSignals {
    std::function<void()> geometryChanged;  // moved, resized, other screen, other scale
    std::function<void()> occlusionChanged;
    std::function<void()> willClose;
};

// Pointer news from the whole process: a left button went down or up, the pointer moved.
// Handlers read the position themselves (pointerLocation()).
struct PointerSignals {
    std::function<void()> leftDown;
    std::function<void()> leftUp;
    std::function<void()> moved;
};

// Screen coordinates here are points with the origin at the bottom left of the first
// screen and y growing upwards.
class StageWindow {
public:
    virtual ~StageWindow() = default;
    virtual View& view() = 0;
    // Starts delivering the parent's signals; every handler is removed by stopObserving().
    virtual void observeParent(ParentSignals signals) = 0;
    virtual void stopObserving() = 0;
    virtual int observerCount() const = 0;
    virtual bool attached() const = 0;
    // Detaches from the parent, hides and closes; the object stays usable for queries.
    virtual void detachAndClose() = 0;

    // The parent's content area on the screen; none while it has none.
    virtual std::optional<Rect> parentContentRect() const = 0;
    // The parent's whole frame on the screen.
    virtual Rect parentFrame() const = 0;
    // Shown and not minimised.
    virtual bool parentVisible() const = 0;
    // Not fully covered by other windows.
    virtual bool parentUnobscured() const = 0;
    // Device pixels per point of the parent.
    virtual double parentBackingScale() const = 0;
    virtual long long parentNumber() const = 0;
    // Height of the first screen; 0 without one.
    virtual double firstScreenHeight() const = 0;

    // The child's own frame; setFrame moves and sizes it without redrawing at once.
    virtual Rect frame() const = 0;
    virtual void setFrame(Rect frame) = 0;
    // On screen now.
    virtual bool isVisible() const = 0;
    virtual long long number() const = 0;
    // Back over the parent, showing and hiding with it.
    virtual void attach() = 0;
    // Off the parent and off the screen, ready to be attached again.
    virtual void detachAndOrderOut() = 0;
    // Puts the child back right above its parent where the parent was raised over it.
    virtual void stayAboveParent() = 0;

    // The pointer on the screen.
    virtual Point pointerLocation() const = 0;
    // Starts delivering pointer news; stopMonitoringPointer() removes every handler.
    virtual void monitorPointer(PointerSignals signals) = 0;
    virtual void stopMonitoringPointer() = 0;
    virtual int pointerMonitorCount() const = 0;
};

class StageWindows {
public:
    virtual ~StageWindows() = default;
    // Whether the pointer names a live host window of this platform.
    virtual bool isHostWindow(void* native) = 0;
    virtual std::unique_ptr<StageWindow> make(void* parent) = 0;
};

// The current window maker: a test's, or the desktop's once its layer installed one.
StageWindows* stageWindows();
void installStageWindows(StageWindows* maker);

}  // namespace zephrane::platform
