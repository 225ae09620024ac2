// Which platform is current.
#include "engine/platform/platform.hpp"

#include "engine/platform/real_platform.hpp"

#include <atomic>

namespace zephrane::platform {

namespace {
std::atomic<Platform*> installed{nullptr};
}

Platform& current() {
    Platform* p = installed.load(std::memory_order_acquire);
    return p ? *p : realPlatform();
}

void install(Platform* p) {
    // The real platform is stored as null, which current() resolves, so ScopedPlatform can hand
    // back whatever current() gave it.
    installed.store(p == &realPlatform() ? nullptr : p, std::memory_order_release);
}

}  // namespace zephrane::platform
