// The real platform: serial queues on threads of their own (started on demand, ended
// when idle), one timer thread, CLOCK_MONOTONIC, and a main queue pumped by the host.
#include "engine/platform/real_platform.hpp"

#include <pthread.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <thread>

namespace zephrane::platform {

namespace {

using Clock = std::chrono::steady_clock;

// A queue thread that has had nothing to do this long ends; the next work starts a new one.
constexpr auto idleExit = std::chrono::seconds(2);

// A default id equals no running thread's id, so until bindMainThread() has run no thread counts
// as the main one.
std::atomic<std::thread::id> mainThreadId{};

// Runs one item; an exception must not take the host down with it.
void runGuarded(Work& work, const std::string& label) {
    try {
        work();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zephrane: work on %s threw: %s\n", label.c_str(), e.what());
    } catch (...) {
        std::fprintf(stderr, "zephrane: work on %s threw\n", label.c_str());
    }
}

int niceFor(QualityOfService qos) {
    switch (qos) {
        case QualityOfService::userInteractive: return 0;
        case QualityOfService::userInitiated: return 0;
        case QualityOfService::utility: return 5;
        case QualityOfService::background: return 10;
    }
    return 0;
}

struct QueueState;
// Set once by each queue thread and null on all others; isCurrent() compares it with the queue's
// own state.
thread_local const QueueState* runningQueue = nullptr;

struct QueueState {
    std::string label;
    int nice = 0;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Work> work;
    // Guarded by mutex, and true from the moment async() decides to start a thread until that
    // thread decides to end, so a queue has at most one thread taking work.
    bool threadRunning = false;
    bool released = false;
};

// Holds its own reference to the state, so the RealQueue may be destroyed while work is still
// waiting or running.
void queueThread(std::shared_ptr<QueueState> s) {
    // Linux allows 15 characters plus the terminator in a thread name and rejects longer ones.
    pthread_setname_np(pthread_self(), s->label.substr(0, 15).c_str());
    // On Linux, niceness set through a thread id applies to that thread alone.
    if (s->nice > 0) setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), s->nice);
    runningQueue = s.get();
    std::unique_lock lock(s->mutex);
    for (;;) {
        if (s->work.empty()) {
            // A released queue skips the idle wait, but the thread ends only once the remaining
            // work has run.
            if (!s->released)
                s->wake.wait_for(lock, idleExit, [&] { return !s->work.empty() || s->released; });
            if (s->work.empty()) {
                // Cleared under the same lock that found the queue empty. async() therefore either
                // pushes before this check and is seen here, or pushes after it and starts a new
                // thread; no item is stranded.
                s->threadRunning = false;
                return;
            }
        }
        Work item = std::move(s->work.front());
        s->work.pop_front();
        lock.unlock();
        runGuarded(item, s->label);
        item = nullptr;  // captured state dies here, off the lock
        lock.lock();
    }
}

class RealQueue final : public SerialQueue {
public:
    RealQueue(std::string label, QualityOfService qos) : s_(std::make_shared<QueueState>()) {
        s_->label = std::move(label);
        s_->nice = niceFor(qos);
    }
    // Does not join or drop work: it only tells an idle thread to end now rather than after
    // idleExit.
    ~RealQueue() override {
        std::lock_guard lock(s_->mutex);
        s_->released = true;
        s_->wake.notify_one();
    }
    const std::string& label() const override { return s_->label; }
    void async(Work work) override {
        std::lock_guard lock(s_->mutex);
        s_->work.push_back(std::move(work));
        if (!s_->threadRunning) {
            s_->threadRunning = true;
            std::thread(queueThread, s_).detach();
        } else {
            s_->wake.notify_one();
        }
    }
    void sync(Work work) override {
        if (isCurrent()) {
            runGuarded(work, s_->label);
            return;
        }
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        // Capturing locals by reference is sound because sync() does not return before done is
        // set. runGuarded() swallows exceptions, so done is set even when the work throws.
        async([&] {
            runGuarded(work, s_->label);
            // Notifying under the lock keeps the waiter from returning, and destroying m and cv,
            // while they are still in use here.
            std::lock_guard lock(m);
            done = true;
            cv.notify_one();
        });
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return done; });
    }
    bool isCurrent() const override { return runningQueue == s_.get(); }

private:
    std::shared_ptr<QueueState> s_;
};

// The main queue holds work until the host's loop drains it on the main thread.
class MainQueue final : public SerialQueue {
public:
    const std::string& label() const override { return label_; }
    void async(Work work) override {
        std::function<void()> wakeup;
        {
            std::lock_guard lock(mutex_);
            bool wasEmpty = work_.empty();
            work_.push_back(std::move(work));
            // Only the step from empty to non-empty wakes the host; later items ride on the same
            // drain. The callback is copied here and called off the lock, so it may use this queue
            // itself.
            if (wasEmpty) wakeup = wakeup_;
        }
        if (wakeup) wakeup();
    }
    void sync(Work work) override {
        if (isCurrent()) {
            runGuarded(work, label_);
            return;
        }
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        async([&] {
            runGuarded(work, label_);
            std::lock_guard lock(m);
            done = true;
            cv.notify_one();
        });
        std::unique_lock lock(m);
        // Returns only after the main thread has drained the item, so that thread must not be
        // blocked waiting for the caller.
        cv.wait(lock, [&] { return done; });
    }
    bool isCurrent() const override { return std::this_thread::get_id() == mainThreadId.load(); }

    int drain() {
        std::deque<Work> batch;
        {
            std::lock_guard lock(mutex_);
            // Taking the whole batch leaves work_ empty, so an item queued while draining triggers
            // the wakeup again. If two items wait and the first queues a third, this call returns
            // 2 and the third stays for the next.
            batch.swap(work_);
        }
        int ran = 0;
        for (auto& item : batch) {
            runGuarded(item, label_);
            // Frees the item's captured state before the next item runs, not at the end of the
            // batch.
            item = nullptr;
            ++ran;
        }
        return ran;
    }
    void setWakeup(std::function<void()> wakeup) {
        std::function<void()> now;
        {
            std::lock_guard lock(mutex_);
            wakeup_ = std::move(wakeup);
            // Work queued before a wakeup was set gave no signal, and further items would not
            // either since the queue is no longer empty, so the new callback is called at once.
            if (!work_.empty()) now = wakeup_;
        }
        if (now) now();
    }

private:
    std::string label_ = "zephrane.main";
    std::mutex mutex_;
    std::deque<Work> work_;
    std::function<void()> wakeup_;
};

class RealGroup final : public Group {
public:
    void enter() override {
        std::lock_guard lock(mutex_);
        ++count_;
    }
    void leave() override {
        std::lock_guard lock(mutex_);
        // A leave() without a matching enter() is ignored, so the count never goes negative.
        if (count_ > 0 && --count_ == 0) zero_.notify_all();
    }
    void wait() override {
        std::unique_lock lock(mutex_);
        zero_.wait(lock, [&] { return count_ == 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable zero_;
    int count_ = 0;
};

struct TimerState {
    std::shared_ptr<SerialQueue> queue;
    std::function<void()> handler;
    Clock::duration interval{};
    std::atomic<bool> cancelled{false};
    // A firing still waiting on the queue; a busy queue gets one, not a pile.
    std::atomic<bool> inFlight{false};
};

// One thread sleeps until the earliest deadline and posts the handlers to their queues.
class TimerThread {
public:
    void add(std::shared_ptr<TimerState> t, Clock::time_point first) {
        std::lock_guard lock(mutex_);
        due_.emplace(first, std::move(t));
        if (!started_) {
            started_ = true;
            std::thread([this] { run(); }).detach();
        }
        // The new timer may be due before the one the thread is sleeping for.
        wake_.notify_one();
    }
    void wakeUp() {
        std::lock_guard lock(mutex_);
        wake_.notify_one();
    }

private:
    void run() {
        pthread_setname_np(pthread_self(), "zephrane.timer");
        std::unique_lock lock(mutex_);
        for (;;) {
            while (!due_.empty() && due_.begin()->second->cancelled) due_.erase(due_.begin());
            if (due_.empty()) {
                wake_.wait(lock);
                continue;
            }
            auto when = due_.begin()->first;
            if (Clock::now() < when) {
                // Goes round again after waking, since an earlier timer or a cancellation may have
                // changed the first entry.
                wake_.wait_until(lock, when);
                continue;
            }
            auto t = due_.begin()->second;
            due_.erase(due_.begin());
            if (t->interval > Clock::duration::zero()) {
                // Counts from the deadline, not from now, so lateness does not add up. With a 1 s
                // interval, a firing due at 10 and handled at 10.2 is next due at 11; handled at
                // 13.5, it is next due at 14.5.
                auto next = when + t->interval;
                auto now = Clock::now();
                if (next <= now) next = now + t->interval;  // fell behind: skip, don't burst
                due_.emplace(next, t);
            }
            // Posting can run the host's wakeup callback, which may add or cancel timers and so
            // needs this mutex.
            lock.unlock();
            post(t);
            lock.lock();
        }
    }
    static void post(const std::shared_ptr<TimerState>& t) {
        if (t->cancelled || t->inFlight.exchange(true)) return;
        t->queue->async([t] {
            // Cleared before the handler runs, so a deadline reached during a long handler can
            // still queue one more firing.
            t->inFlight = false;
            // Checked again because the timer may have been cancelled while this firing waited on
            // the queue.
            if (!t->cancelled) t->handler();
        });
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::multimap<Clock::time_point, std::shared_ptr<TimerState>> due_;
    bool started_ = false;
};

class RealTimer final : public Timer {
public:
    RealTimer(std::shared_ptr<TimerState> s, TimerThread& thread) : s_(std::move(s)), thread_(thread) {}
    ~RealTimer() override { cancel(); }
    void cancel() override {
        // Only the first cancel wakes the thread, which then drops the timer if it is the
        // earliest; otherwise the entry stays until it becomes so.
        if (!s_->cancelled.exchange(true)) thread_.wakeUp();
    }

private:
    std::shared_ptr<TimerState> s_;
    TimerThread& thread_;
};

class RealPlatform final : public Platform {
public:
    double mediaTime() override {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
    }
    std::shared_ptr<SerialQueue> makeSerialQueue(std::string label, QualityOfService qos) override {
        return std::make_shared<RealQueue>(std::move(label), qos);
    }
    SerialQueue& mainQueue() override { return main_; }
    bool isMainThread() override { return std::this_thread::get_id() == mainThreadId.load(); }
    std::unique_ptr<Group> makeGroup() override { return std::make_unique<RealGroup>(); }
    std::unique_ptr<Timer> makeTimer(std::shared_ptr<SerialQueue> queue, double firstAfter, double interval,
                                     std::function<void()> handler) override {
        auto s = std::make_shared<TimerState>();
        s->queue = std::move(queue);
        s->handler = std::move(handler);
        // Negative values and NaN become 0, which means due at once.
        auto seconds = [](double v) {
            return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(v > 0 ? v : 0));
        };
        s->interval = interval > 0 ? seconds(interval) : Clock::duration::zero();
        // The timer is live from here, so its handler may run before makeTimer() has returned.
        timers_.add(s, Clock::now() + seconds(firstAfter));
        return std::make_unique<RealTimer>(std::move(s), timers_);
    }

    MainQueue main_;
    TimerThread timers_;
};

// Never destroyed: queue and timer threads may outlive static destruction.
RealPlatform& theRealPlatform() {
    static RealPlatform* p = new RealPlatform;
    return *p;
}

// The thread running static initialisation is the main thread unless the host says otherwise.
[[maybe_unused]] const bool boundAtLoad = [] {
    bindMainThread();
    return true;
}();

}  // namespace

Platform& realPlatform() { return theRealPlatform(); }

// Takes effect at once for isMainThread() and for whether the main queue's sync() runs inline.
void bindMainThread() { mainThreadId.store(std::this_thread::get_id()); }

// Goes to the real platform directly, so it ignores whatever install() made current.
int drainMainQueue() { return theRealPlatform().main_.drain(); }

void setMainQueueWakeup(std::function<void()> wakeup) { theRealPlatform().main_.setWakeup(std::move(wakeup)); }

}  // namespace zephrane::platform
