// The view the engine draws into and its display link: the view shows a layer tree whose
// root is its host layer, and the link calls back once per displayed frame (or every n-th
// frame for a lower rate) on the main thread.
#pragma once

#include "engine/platform/layer.hpp"

#include <functional>
#include <memory>

namespace zephrane::platform {

// Media times (seconds, the platform's mediaTime() clock) of one display-link callback:
// when the frame being prepared will be shown, and when the current frame was shown.
struct FrameTime {
    double target = 0;
    double display = 0;
};

using FrameHandler = std::function<void(const FrameTime&)>;

class DisplayLink {
public:
    // Destroying the link invalidates it.
    virtual ~DisplayLink() = default;
    // No callback runs after invalidate() returns.
    virtual void invalidate() = 0;
    virtual bool isValid() const = 0;
    // Seconds between two callbacks (the refresh interval times the frame divisor); 0
    // while the display's refresh rate is unknown.
    virtual double nominalInterval() const = 0;
};

class View {
public:
    virtual ~View() = default;
    // The host layer: its bounds are the view's size in points (origin bottom left).
    virtual const LayerRef& layer() const = 0;
    // Device pixels per point of the window the view is in.
    virtual double scaleFactor() const = 0;
    // A link calling back on every n-th displayed frame, n = frameDivisor(refresh rate, fps).
    virtual std::unique_ptr<DisplayLink> makeDisplayLink(double fps, FrameHandler handler) = 0;
};

// n = max(1, round(refreshRate / fps)); 1 when either is not a positive finite number.
int frameDivisor(double refreshRate, double fps);

}  // namespace zephrane::platform
