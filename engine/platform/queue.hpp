// Serial work queues: the engine's decode, seam and log work runs on these, one item
// at a time in submission order. The main queue is the host's main thread.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace zephrane::platform {

using Work = std::move_only_function<void()>;

// Scheduling hint; the real queues map it to a thread niceness.
enum class QualityOfService { userInteractive, userInitiated, utility, background };

class SerialQueue {
public:
    virtual ~SerialQueue() = default;
    virtual const std::string& label() const = 0;
    // Queues the work and returns at once.
    virtual void async(Work work) = 0;
    // Runs the work on the queue after everything queued before it and returns when it
    // is done. Called from the queue itself it runs the work inline instead of deadlocking.
    virtual void sync(Work work) = 0;
    // True while the calling thread runs work of this queue.
    virtual bool isCurrent() const = 0;
};

}  // namespace zephrane::platform
