// Tick guard: only main-thread calls made inside a tick are counted.
#include "engine/core/tick_guard.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "engine/platform/fake/fake_platform.hpp"

namespace zephrane {
namespace {

// The guard's counts are static and carry over from one test to the next, so each test takes a
// snapshot first and checks only the difference.
struct Counts {
    long long av = TickGuard::avCallsOnTick();
    long long file = TickGuard::fileCallsOnTick();
    long long avSince() const { return TickGuard::avCallsOnTick() - av; }
    long long fileSince() const { return TickGuard::fileCallsOnTick() - file; }
};

void callBoth() {
    TickGuard::avFoundationCall("read sample");
    TickGuard::fileCall("open clip");
}

TEST(TickGuard, CountsOnlyMainThreadCallsInsideATick) {
    platform::FakePlatform fake;
    platform::ScopedPlatform installed(fake);
    auto decodeQueue = fake.makeSerialQueue("decode", platform::QualityOfService::userInitiated);
    const Counts before;

    callBoth();  // outside a tick
    TickGuard::beginTick();
    EXPECT_TRUE(TickGuard::inTick());
    callBoth();
    TickGuard::avFoundationCall("read sample");
    // Drained before endTick, so this work does run inside the tick and is left out only because
    // of its queue.
    decodeQueue->async(callBoth);  // decode-queue work during the tick
    fake.drain(*decodeQueue);
    fake.mainQueue().async(callBoth);  // main-queue work during the tick counts
    fake.drainMainQueue();
    TickGuard::endTick();
    EXPECT_FALSE(TickGuard::inTick());
    callBoth();

    // Three are the direct callBoth, the single call and the main-queue callBoth; the file count
    // lacks the single call, which leaves two.
    EXPECT_EQ(before.avSince(), 3);
    EXPECT_EQ(before.fileSince(), 2);
}

// No fake is installed here. The join ends the other thread's calls before the tick does, so the
// one counted pair is this thread's.
TEST(TickGuard, AnotherThreadIsNeverCountedOnTheRealPlatform) {
    const Counts before;
    TickGuard::beginTick();
    std::thread(callBoth).join();
    callBoth();
    TickGuard::endTick();
    EXPECT_EQ(before.avSince(), 1);
    EXPECT_EQ(before.fileSince(), 1);
}

}  // namespace
}  // namespace zephrane
