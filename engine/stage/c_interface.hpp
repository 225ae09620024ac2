// The C interface's C++ side: the handle behind the opaque pointer, and the system gate
// that stands for the platform's minimum-version check (open on this desktop; tests close
// it to reach the refusals it guards).
#pragma once

#include "engine/stage/stage.hpp"
#include "engine/stage/zephrane.h"

#include <memory>

namespace zephrane {

struct Handle {
    std::shared_ptr<Stage> stage;
    zephrane_event_callback callback = nullptr;
    void* context = nullptr;

    // Compact sorted-key JSON to the callback; an event JSON cannot hold is dropped.
    void sendEvent(const nlohmann::json& event) const;
};

// What the caller's opaque pointer points to: one owning reference.
struct HandleBox {
    std::shared_ptr<Handle> handle;
};

void setSystemGate(bool open);
bool systemGateOpen();

// Sorted-key compact JSON, or none when the value cannot be written.
std::optional<std::string> writeJson(const nlohmann::json& value);

}  // namespace zephrane
