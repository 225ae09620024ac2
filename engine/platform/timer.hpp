// A timer whose handler runs on a serial queue, once or repeatedly.
#pragma once

namespace zephrane::platform {

class Timer {
public:
    // Destroying a timer cancels it.
    virtual ~Timer() = default;
    // No handler starts after cancel() returns (one already running finishes).
    virtual void cancel() = 0;
};

}  // namespace zephrane::platform
