// The real platform: a thread per serial queue, a timer thread, the steady clock, and
// a main queue that the host's main loop pumps with drainMainQueue().
#pragma once

#include "engine/platform/platform.hpp"

#include <functional>

namespace zephrane::platform {

// The one real platform of the process.
Platform& realPlatform();

// Makes the calling thread the main thread (by default the thread that loaded the
// engine's static initialisers, normally the process's main thread).
void bindMainThread();

// Runs the work waiting on the main queue; call it on the main thread. Work queued while
// draining runs on the next call. Returns how many items ran.
int drainMainQueue();

// Called (from any thread) whenever the main queue goes from empty to holding work, so the
// host's loop can schedule a drainMainQueue(); the GTK layer installs an idle source here.
void setMainQueueWakeup(std::function<void()> wakeup);

}  // namespace zephrane::platform
