// Tick guard: counts blocking calls (media-library and file calls) made on the main thread
// while a frame-clock tick runs, so work that belongs off the tick's path shows in the summary.
#pragma once

namespace zephrane {

class TickGuard {
public:
    TickGuard() = delete;

    // Count one call when made on the main thread inside a tick; elsewhere nothing happens.
    // The label names the call for the reader of the code; it is not stored.
    static void avFoundationCall(const char* label);
    static void fileCall(const char* label);

    static void beginTick();
    static void endTick();
    static bool inTick();

    // Process-wide, over all engines, never reset.
    static long long avCallsOnTick();
    static long long fileCallsOnTick();
};

}  // namespace zephrane
