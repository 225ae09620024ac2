// The stage's own window: a transparent, click-through child window laid over a host
// window, holding the view the engine draws into. The host window is an opaque native
// pointer; the platform decides whether it is one of its windows.
#pragma once

#include "engine/platform/view.hpp"

#include <functional>
#include <memory>

namespace zephrane::platform {

// What the stage hears of its host window.
struct ParentSignals {
    std::function<void()> geometryChanged;  // moved, resized, other screen, other scale
    std::function<void()> occlusionChanged;
    std::function<void()> willClose;
};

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
