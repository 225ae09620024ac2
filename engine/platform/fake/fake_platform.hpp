// A deterministic platform for tests: the clock moves only when the test advances it,
// queued work runs only when the test drains, and timers fire as the clock passes them.
// Everything runs on the test's thread; the fake is not for use from other threads.
#pragma once

#include "engine/platform/platform.hpp"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace zephrane::platform {

class FakePlatform final : public Platform {
public:
    explicit FakePlatform(double startTime = 100.0);
    ~FakePlatform() override;
    FakePlatform(const FakePlatform&) = delete;
    FakePlatform& operator=(const FakePlatform&) = delete;

    double mediaTime() override { return now_; }
    std::shared_ptr<SerialQueue> makeSerialQueue(std::string label, QualityOfService qos) override;
    SerialQueue& mainQueue() override { return *main_; }
    // True unless the caller is running work of a queue other than the main queue.
    bool isMainThread() override;
    // wait() runs queued work until the group is empty; it aborts when nothing is left
    // to run and the group is still entered (a real wait would hang there).
    std::unique_ptr<Group> makeGroup() override;
    std::unique_ptr<Timer> makeTimer(std::shared_ptr<SerialQueue> queue, double firstAfter, double interval,
                                     std::function<void()> handler) override;

    // Moves the clock forward; each timer due on the way fires at its own time, and
    // everything queued then runs before the clock goes on.
    void advance(double seconds);
    // Runs the oldest item whose queue is not busy; false when there is none.
    bool runNext();
    // Runs items until every queue is empty. Returns how many ran.
    int runUntilIdle();
    // Runs the items of one queue, including ones queued there meanwhile.
    int drain(const SerialQueue& queue);
    int drainMainQueue() { return drain(*main_); }
    int pending() const { return static_cast<int>(items_.size()); }
    int pending(const SerialQueue& queue) const;
    // Timers still to fire: repeating ones and one-shots not yet run, none cancelled.
    int timersPending() const;
    // Labels of the queues made so far, in order.
    const std::vector<std::string>& queueLabels() const { return labels_; }

    struct Lane;

private:
    friend class FakeQueue;
    struct Item {
        std::uint64_t seq;
        std::shared_ptr<Lane> lane;
        Work work;
    };
    struct TimerState;
    friend class FakeTimer;

    void post(const std::shared_ptr<Lane>& lane, Work work);
    bool runFirst(const Lane* only, std::uint64_t before);
    void runItem(std::deque<Item>::iterator it);
    bool isCurrent(const Lane* lane) const;
    void syncOn(const std::shared_ptr<Lane>& lane, Work work);

    double now_;
    std::uint64_t nextSeq_ = 0;
    std::deque<Item> items_;
    std::vector<const Lane*> running_;  // innermost last
    std::vector<std::shared_ptr<TimerState>> timers_;
    std::vector<std::string> labels_;
    std::shared_ptr<SerialQueue> main_;
};

}  // namespace zephrane::platform
