// The engine's platform seam: media clock, serial and main queues, groups and timers.
// The process has one current platform, the real one unless a test installs a fake.
#pragma once

#include "engine/platform/group.hpp"
#include "engine/platform/queue.hpp"
#include "engine/platform/timer.hpp"

#include <functional>
#include <memory>
#include <string>

namespace zephrane::platform {

class Platform {
public:
    virtual ~Platform() = default;
    // Monotonic media time in seconds (the display link's clock).
    virtual double mediaTime() = 0;
    virtual std::shared_ptr<SerialQueue> makeSerialQueue(std::string label, QualityOfService qos) = 0;
    // The host's main thread, as a queue.
    virtual SerialQueue& mainQueue() = 0;
    virtual bool isMainThread() = 0;
    virtual std::unique_ptr<Group> makeGroup() = 0;
    // First run after firstAfter seconds, then every interval seconds; interval <= 0
    // makes a one-shot timer. The timer starts at once.
    virtual std::unique_ptr<Timer> makeTimer(std::shared_ptr<SerialQueue> queue, double firstAfter,
                                             double interval, std::function<void()> handler) = 0;
    // The same on the main queue, which the platform keeps for its whole life.
    std::unique_ptr<Timer> makeMainTimer(double firstAfter, double interval, std::function<void()> handler) {
        return makeTimer(std::shared_ptr<SerialQueue>(std::shared_ptr<void>{}, &mainQueue()), firstAfter, interval,
                         std::move(handler));
    }
};

// The current platform (the real one by default).
Platform& current();
// Makes p current; nullptr goes back to the real platform. Objects keep the platform
// they were made with, so install before making them.
void install(Platform* p);

// Installs a platform for the life of a scope.
class ScopedPlatform {
public:
    explicit ScopedPlatform(Platform& p) : previous_(&current()) { install(&p); }
    ~ScopedPlatform() { install(previous_); }
    ScopedPlatform(const ScopedPlatform&) = delete;
    ScopedPlatform& operator=(const ScopedPlatform&) = delete;

private:
    Platform* previous_;
};

// Shorthands for the current platform.
inline double mediaTime() { return current().mediaTime(); }
inline bool isMainThread() { return current().isMainThread(); }
inline SerialQueue& mainQueue() { return current().mainQueue(); }
inline std::shared_ptr<SerialQueue> makeSerialQueue(std::string label, QualityOfService qos) {
    return current().makeSerialQueue(std::move(label), qos);
}

}  // namespace zephrane::platform
