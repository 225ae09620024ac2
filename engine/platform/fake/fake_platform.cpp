// The deterministic test platform: one list of queued items for all queues, run on the
// caller's thread in submission order, never two of one queue at once.
#include "engine/platform/fake/fake_platform.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace zephrane::platform {

// Identity and state of one queue, shared by its FakeQueue and the items posted to it, so queued
// work outlives the queue handle. `busy` is set while work of this lane is on the call stack,
// which stops runFirst from starting a second item of the same queue when work runs other work.
struct FakePlatform::Lane {
    std::string label;
    bool busy = false;
};

// Shared by the platform's timer list, the FakeTimer handle and firings already queued, so a
// cancel through the handle is seen by all three. `order` settles ties between timers due at the
// same time.
struct FakePlatform::TimerState {
    std::shared_ptr<SerialQueue> queue;
    std::function<void()> handler;
    double next = 0;
    double interval = 0;
    std::uint64_t order = 0;
    bool cancelled = false;
};

class FakeQueue final : public SerialQueue {
public:
    FakeQueue(FakePlatform& owner, std::string label) : owner_(owner), lane_(std::make_shared<FakePlatform::Lane>()) {
        lane_->label = std::move(label);
    }
    const std::string& label() const override { return lane_->label; }
    void async(Work work) override { owner_.post(lane_, std::move(work)); }
    void sync(Work work) override { owner_.syncOn(lane_, std::move(work)); }
    bool isCurrent() const override { return owner_.isCurrent(lane_.get()); }
    const FakePlatform::Lane* lane() const { return lane_.get(); }

private:
    FakePlatform& owner_;
    std::shared_ptr<FakePlatform::Lane> lane_;
};

namespace {

// Gives null for a queue of another implementation; callers then find no matching items.
const FakePlatform::Lane* laneOf(const SerialQueue& q) {
    auto* fq = dynamic_cast<const FakeQueue*>(&q);
    return fq ? fq->lane() : nullptr;
}

class FakeGroup final : public Group {
public:
    explicit FakeGroup(FakePlatform& owner) : owner_(owner) {}
    void enter() override { ++count_; }
    void leave() override {
        if (count_ > 0) --count_;
    }
    // There is no other thread to wait for, so waiting runs queued items of any idle queue until
    // the count reaches zero. If nothing can run, the wait could never end, and the process aborts
    // with a message.
    void wait() override {
        while (count_ > 0) {
            if (!owner_.runNext()) {
                std::fprintf(stderr, "FakePlatform: group wait with nothing left to run\n");
                std::abort();
            }
        }
    }

private:
    FakePlatform& owner_;
    int count_ = 0;
};

}  // namespace

class FakeTimer final : public Timer {
public:
    explicit FakeTimer(std::shared_ptr<FakePlatform::TimerState> s) : s_(std::move(s)) {}
    // Dropping the handle cancels the timer, so the owner must keep it for as long as it should
    // fire.
    ~FakeTimer() override { cancel(); }
    void cancel() override { s_->cancelled = true; }

private:
    std::shared_ptr<FakePlatform::TimerState> s_;
};

FakePlatform::FakePlatform(double startTime) : now_(startTime) {
    main_ = std::make_shared<FakeQueue>(*this, "zephrane.main");
}

FakePlatform::~FakePlatform() = default;

std::shared_ptr<SerialQueue> FakePlatform::makeSerialQueue(std::string label, QualityOfService) {
    labels_.push_back(label);
    return std::make_shared<FakeQueue>(*this, std::move(label));
}

// Code called from outside any queued item counts as main, as does an item of the main queue.
bool FakePlatform::isMainThread() { return running_.empty() || running_.back() == laneOf(*main_); }

std::unique_ptr<Group> FakePlatform::makeGroup() { return std::make_unique<FakeGroup>(*this); }

std::unique_ptr<Timer> FakePlatform::makeTimer(std::shared_ptr<SerialQueue> queue, double firstAfter, double interval,
                                               std::function<void()> handler) {
    auto s = std::make_shared<TimerState>();
    s->queue = std::move(queue);
    s->handler = std::move(handler);
    s->next = now_ + std::max(0.0, firstAfter);
    s->interval = interval;
    s->order = nextSeq_++;
    timers_.push_back(s);
    return std::make_unique<FakeTimer>(std::move(s));
}

// Fires due timers one by one in time order. From time 0, a timer first due at 1 with interval 2
// fires at 1, 3 and 5 during advance(5), since the end time is included.
void FakePlatform::advance(double seconds) {
    const double target = now_ + std::max(0.0, seconds);
    for (;;) {
        // Repeated on every turn, because the work run in the previous one may have cancelled
        // timers.
        std::erase_if(timers_, [](const auto& t) { return t->cancelled; });
        auto due = std::min_element(timers_.begin(), timers_.end(), [](const auto& a, const auto& b) {
            return a->next != b->next ? a->next < b->next : a->order < b->order;
        });
        if (due == timers_.end() || (*due)->next > target) break;
        auto t = *due;
        // The clock moves to the due time before the handler runs, so the handler sees its own
        // time and not the target.
        now_ = std::max(now_, t->next);
        if (t->interval > 0) {
            t->next += t->interval;
        } else {
            timers_.erase(due);
        }
        t->queue->async([t] {
            // Checked again when the item runs, since work queued ahead of it may have cancelled
            // the timer meanwhile.
            if (!t->cancelled) t->handler();
        });
        // Follow-up work finishes at this clock time, before a later timer can move the clock on.
        runUntilIdle();
    }
    now_ = target;
}

int FakePlatform::timersPending() const {
    return static_cast<int>(std::count_if(timers_.begin(), timers_.end(), [](const auto& t) { return !t->cancelled; }));
}

void FakePlatform::post(const std::shared_ptr<Lane>& lane, Work work) {
    items_.push_back(Item{nextSeq_++, lane, std::move(work)});
}

void FakePlatform::runItem(std::deque<Item>::iterator it) {
    // The item is taken out before its work runs, because that work may post or run other items,
    // which would invalidate the iterator.
    Item item = std::move(*it);
    items_.erase(it);
    item.lane->busy = true;
    running_.push_back(item.lane.get());
    item.work();
    running_.pop_back();
    item.lane->busy = false;
}

// Items are stored in submission order, so the first match is the oldest one allowed. Items of
// busy lanes are passed over, and `before` excludes those numbered at or after it.
bool FakePlatform::runFirst(const Lane* only, std::uint64_t before) {
    auto it = std::find_if(items_.begin(), items_.end(), [&](const Item& i) {
        return i.seq < before && !i.lane->busy && (!only || i.lane.get() == only);
    });
    if (it == items_.end()) return false;
    runItem(it);
    return true;
}

bool FakePlatform::runNext() { return runFirst(nullptr, std::numeric_limits<std::uint64_t>::max()); }

int FakePlatform::runUntilIdle() {
    int ran = 0;
    while (runNext()) ++ran;
    return ran;
}

// Also runs items that this work adds to the same queue; other queues' items stay put unless the
// work itself runs them.
int FakePlatform::drain(const SerialQueue& queue) {
    const Lane* lane = laneOf(queue);
    if (!lane) return 0;
    int ran = 0;
    while (runFirst(lane, std::numeric_limits<std::uint64_t>::max())) ++ran;
    return ran;
}

int FakePlatform::pending(const SerialQueue& queue) const {
    const Lane* lane = laneOf(queue);
    return static_cast<int>(std::count_if(items_.begin(), items_.end(), [&](const Item& i) { return i.lane.get() == lane; }));
}

bool FakePlatform::isCurrent(const Lane* lane) const { return !running_.empty() && running_.back() == lane; }

void FakePlatform::syncOn(const std::shared_ptr<Lane>& lane, Work work) {
    // If work of this queue is already on the stack, waiting for it to finish would never end, so
    // the new work runs in place.
    if (isCurrent(lane.get()) || lane->busy) {
        work();
        return;
    }
    // Everything queued on this queue before the call runs first.
    const std::uint64_t mark = nextSeq_;
    // Items posted by the drained work get numbers from `mark` upwards and therefore stay queued
    // until after the synchronous work.
    while (runFirst(lane.get(), mark)) {
    }
    // The same bookkeeping as in runItem, so isCurrent holds inside the work and nested runs leave
    // this queue's items alone.
    lane->busy = true;
    running_.push_back(lane.get());
    work();
    running_.pop_back();
    lane->busy = false;
}

}  // namespace zephrane::platform
