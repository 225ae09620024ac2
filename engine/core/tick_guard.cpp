// Tick guard: counts blocking calls (media-library and file calls) made on the main thread
// while a frame-clock tick runs, so work that belongs off the tick's path shows in the summary.
#include "engine/core/tick_guard.hpp"

#include <atomic>

#include "engine/platform/platform.hpp"

namespace zephrane {
namespace {

// Written only on the main thread; atomics keep readers on other threads well defined.
std::atomic<bool> tickRunning{false};
std::atomic<long long> avCalls{0};
std::atomic<long long> fileCalls{0};

void countOnTick(std::atomic<long long>& counter) {
    if (!tickRunning.load(std::memory_order_relaxed) || !platform::isMainThread()) return;
    counter.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

void TickGuard::avFoundationCall(const char*) { countOnTick(avCalls); }
void TickGuard::fileCall(const char*) { countOnTick(fileCalls); }

void TickGuard::beginTick() { tickRunning.store(true, std::memory_order_relaxed); }
void TickGuard::endTick() { tickRunning.store(false, std::memory_order_relaxed); }
bool TickGuard::inTick() { return tickRunning.load(std::memory_order_relaxed); }

long long TickGuard::avCallsOnTick() { return avCalls.load(std::memory_order_relaxed); }
long long TickGuard::fileCallsOnTick() { return fileCalls.load(std::memory_order_relaxed); }

}  // namespace zephrane
