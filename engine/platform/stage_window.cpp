// The process's current stage window maker.
#include "engine/platform/stage_window.hpp"

#include <atomic>

namespace zephrane::platform {
namespace {
std::atomic<StageWindows*> current{nullptr};
}

StageWindows* stageWindows() { return current.load(); }
void installStageWindows(StageWindows* maker) { current.store(maker); }

}  // namespace zephrane::platform
