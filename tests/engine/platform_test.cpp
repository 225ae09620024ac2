// The platform seam: real queues, groups, timers and the main queue on threads; the fake
// platform's clock, draining and timers; pooled pixel buffers.
#include "engine/platform/fake/fake_platform.hpp"
#include "engine/platform/pixel_buffer.hpp"
#include "engine/platform/real_platform.hpp"
#include "tests/support/eventually.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace zephrane::platform {
namespace {

using namespace std::chrono_literals;

using bv::testing::eventually;  // bounded, so a fault fails instead of hanging

// Order is checked by the numbers pushed, and the thread by counting the blocks that ran both off
// the main thread and with the queue as current.
TEST(RealQueue, runsInOrderOffTheMainThread) {
    auto& p = realPlatform();
    auto q = p.makeSerialQueue("zephrane.test", QualityOfService::utility);
    EXPECT_EQ(q->label(), "zephrane.test");
    std::mutex m;
    std::vector<int> seen;
    std::atomic<int> offMain{0};
    // The index is captured by value because the loop moves on before the block runs.
    for (int i = 0; i < 100; ++i)
        q->async([&, i] {
            if (!p.isMainThread() && q->isCurrent()) ++offMain;
            std::lock_guard lock(m);
            seen.push_back(i);
        });
    q->sync([] {});  // everything queued before has run
    std::lock_guard lock(m);
    ASSERT_EQ(seen.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(seen[i], i);
    EXPECT_EQ(offMain, 100);
    EXPECT_TRUE(p.isMainThread());
    EXPECT_FALSE(q->isCurrent());
}

// The inner sync would otherwise wait for a block that cannot start until the outer one returns,
// and the outer one is waiting for it.
TEST(RealQueue, syncFromItselfRunsInline) {
    auto q = realPlatform().makeSerialQueue("zephrane.test", QualityOfService::userInteractive);
    bool inner = false;
    q->sync([&] { q->sync([&] { inner = q->isCurrent(); }); });
    EXPECT_TRUE(inner);
}

// The handle goes out of scope while blocks are likely still waiting, since each sleeps for a
// millisecond. Waiting for all ten also keeps the counter they refer to alive until the last has
// used it.
TEST(RealQueue, workOutlivesTheHandle) {
    std::atomic<int> ran{0};
    {
        auto q = realPlatform().makeSerialQueue("zephrane.test", QualityOfService::background);
        for (int i = 0; i < 10; ++i)
            q->async([&] {
                std::this_thread::sleep_for(1ms);
                ++ran;
            });
    }
    EXPECT_TRUE(eventually([&] { return ran == 10; }));
}

TEST(RealGroup, waitReturnsWhenTheLastLeaves) {
    auto& p = realPlatform();
    auto g = p.makeGroup();
    g->wait();  // empty: at once
    auto q = p.makeSerialQueue("zephrane.test", QualityOfService::utility);
    std::atomic<bool> done{false};
    // Both enters come before the work is queued. Entered from inside the block, the group could
    // still be empty when wait is called, and wait would return at once.
    g->enter();
    g->enter();
    q->async([&] {
        std::this_thread::sleep_for(20ms);
        // The flag is set before either leave, and the first leave only takes the count from two
        // to one, so a wait that returns after the second must see it.
        done = true;
        g->leave();
        g->leave();
    });
    g->wait();
    EXPECT_TRUE(done);
}

TEST(RealTimer, firesOnItsQueueUntilCancelled) {
    auto& p = realPlatform();
    auto q = p.makeSerialQueue("zephrane.test", QualityOfService::utility);
    std::atomic<int> once{0}, repeats{0};
    std::atomic<bool> onQueue{true};
    // An interval of 0 makes a timer that fires once; the other repeats every 10 ms.
    auto t1 = p.makeTimer(q, 0.01, 0, [&] { ++once; });
    auto t2 = p.makeTimer(q, 0.01, 0.01, [&] {
        if (!q->isCurrent()) onQueue = false;
        ++repeats;
    });
    EXPECT_TRUE(eventually([&] { return repeats >= 3; }));
    t2->cancel();
    // A firing may already be on the queue when the timer is cancelled. This lets it finish before
    // the count is read, and the 50 ms after that spans about five intervals in which no further
    // one may come.
    q->sync([] {});
    const int after = repeats;
    std::this_thread::sleep_for(50ms);
    q->sync([] {});
    EXPECT_EQ(repeats, after);
    EXPECT_EQ(once, 1);
    EXPECT_TRUE(onQueue);
}

// The test's own thread plays the host here: it is the main thread, and main-queue work runs only
// when it drains.
TEST(RealMainQueue, runsWhenTheHostDrains) {
    std::atomic<int> wakeups{0};
    setMainQueueWakeup([&] { ++wakeups; });
    auto q = realPlatform().makeSerialQueue("zephrane.test", QualityOfService::utility);
    std::atomic<bool> ranOnMain{false};
    // Using sync means both blocks are on the main queue before the checks below.
    q->sync([&] {
        mainQueue().async([&] { ranOnMain = realPlatform().isMainThread(); });
        mainQueue().async([] {});
    });
    EXPECT_EQ(wakeups, 1);  // one wake-up when the queue stops being empty
    EXPECT_FALSE(ranOnMain);
    EXPECT_EQ(drainMainQueue(), 2);
    EXPECT_TRUE(ranOnMain);

    // sync from another thread waits for the host's loop.
    auto waiter = std::async(std::launch::async, [] { realPlatform().mainQueue().sync([] {}); });
    // The drain had emptied the queue, so the next block wakes the host a second time. Waiting for
    // that wakeup makes sure there is something to drain.
    EXPECT_TRUE(eventually([&] { return wakeups == 2; }));
    EXPECT_EQ(drainMainQueue(), 1);
    // This must follow the drain: the other thread is released only by work that this thread runs.
    waiter.get();
    // The handler refers to a local counter, so it is removed before the test returns.
    setMainQueueWakeup(nullptr);
}

TEST(RealClock, isMonotonicSeconds) {
    double a = realPlatform().mediaTime();
    std::this_thread::sleep_for(5ms);
    double b = realPlatform().mediaTime();
    EXPECT_GT(b - a, 0.004);
    // The upper bound also checks the unit: a clock in milliseconds would differ by at least 5.
    EXPECT_LT(b - a, 5.0);
}

// All work runs on the calling thread, yet the fake reports the main thread only inside main-queue
// work.
TEST(FakePlatform, queuesRunOnlyWhenDrained) {
    FakePlatform fake;
    auto a = fake.makeSerialQueue("a", QualityOfService::utility);
    auto b = fake.makeSerialQueue("b", QualityOfService::utility);
    std::vector<std::string> log;
    a->async([&] {
        log.push_back(fake.isMainThread() ? "a-main" : "a");
        b->async([&] { log.push_back("b2"); });
    });
    b->async([&] { log.push_back("b1"); });
    fake.mainQueue().async([&] { log.push_back(fake.isMainThread() ? "main" : "main?"); });
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(fake.pending(), 3);
    EXPECT_EQ(fake.drain(*b), 1);
    EXPECT_EQ(log, (std::vector<std::string>{"b1"}));
    // The three are a's block, the main queue's block and the one a's block adds to b on the way.
    // Work queued during the run counts too.
    EXPECT_EQ(fake.runUntilIdle(), 3);
    EXPECT_EQ(log, (std::vector<std::string>{"b1", "a", "main", "b2"}));
}

TEST(FakePlatform, syncRunsEarlierWorkFirst) {
    FakePlatform fake;
    auto q = fake.makeSerialQueue("q", QualityOfService::utility);
    std::vector<int> log;
    q->async([&] { log.push_back(1); });
    // A negative entry would show that the block ran without its queue being current.
    q->sync([&] { log.push_back(q->isCurrent() ? 2 : -2); });
    EXPECT_EQ(log, (std::vector<int>{1, 2}));
}

// There is one thread, so a wait that merely blocked would never end. It has to run the second
// queue's block from inside the first queue's block.
TEST(FakePlatform, groupWaitRunsTheWorkItWaitsFor) {
    FakePlatform fake;
    auto first = fake.makeSerialQueue("first", QualityOfService::utility);
    auto second = fake.makeSerialQueue("second", QualityOfService::utility);
    auto g = fake.makeGroup();
    bool prepared = false, sawPrepared = false;
    first->async([&] {
        g->enter();
        second->async([&] {
            prepared = true;
            g->leave();
        });
        g->wait();
        sawPrepared = prepared;
    });
    fake.runUntilIdle();
    EXPECT_TRUE(sawPrepared);
}

// The clock stops at each due time on the way, so a handler reads its own firing time and not the
// end of the advance. Going from 50.2 to 51.0 fires the repeating timer four times, the last
// exactly at the end, and the single one at 50.6.
TEST(FakePlatform, timersFireAsTheClockPassesThem) {
    FakePlatform fake(50.0);
    auto q = fake.makeSerialQueue("q", QualityOfService::utility);
    std::vector<double> ticks, once;
    auto repeating = fake.makeTimer(q, 0.25, 0.25, [&] { ticks.push_back(fake.mediaTime()); });
    auto single = fake.makeTimer(q, 0.6, 0, [&] { once.push_back(fake.mediaTime()); });
    fake.advance(0.2);
    EXPECT_TRUE(ticks.empty());
    fake.advance(0.8);
    EXPECT_EQ(ticks, (std::vector<double>{50.25, 50.5, 50.75, 51.0}));
    EXPECT_EQ(once, (std::vector<double>{50.6}));
    EXPECT_DOUBLE_EQ(fake.mediaTime(), 51.0);
    repeating->cancel();
    fake.advance(1.0);
    EXPECT_EQ(ticks.size(), 4u);
}

TEST(FakePlatform, installedPlatformIsCurrent) {
    FakePlatform fake(7.0);
    {
        // The free mediaTime reads whichever platform is current, and leaving the scope puts the
        // real one back.
        ScopedPlatform scoped(fake);
        EXPECT_EQ(&current(), &fake);
        EXPECT_DOUBLE_EQ(mediaTime(), 7.0);
    }
    EXPECT_EQ(&current(), &realPlatform());
}

TEST(PixelBuffers, haveCairoRowsAndAreRecycled) {
    auto pool = std::make_unique<PixelBufferPool>(33, 5, 2);
    auto a = pool->acquire();
    EXPECT_EQ(a->width(), 33);
    EXPECT_EQ(a->height(), 5);
    // 33 pixels of 4 bytes make 132, already a multiple of 4, so the row has no padding.
    EXPECT_EQ(a->bytesPerRow(), 132);  // what cairo_format_stride_for_width gives for ARGB32
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a->data()) % 64, 0u);
    // Only the id is kept, as a second reference would stop the buffer from returning to the pool.
    const auto id = a->surfaceId();
    a.reset();
    EXPECT_EQ(pool->idle(), 1);
    auto b = pool->acquire();
    EXPECT_EQ(b->surfaceId(), id);  // the same memory again
    // The one idle buffer is already out again as b, so this has to be a new allocation.
    auto c = pool->acquire();
    EXPECT_NE(c->surfaceId(), id);
    EXPECT_EQ(pool->allocated(), 2);
    pool.reset();  // buffers still out stay valid
    b->data()[0] = 1;
    EXPECT_EQ(c->byteSize(), 132u * 5);
}

}  // namespace
}  // namespace zephrane::platform
