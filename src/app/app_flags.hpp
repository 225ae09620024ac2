// Process-wide values of start-up and the command table: single words read and written
// without a lock from any thread (relaxed ordering is enough for each on its own).
#pragma once
#include <atomic>
#include <cstdint>

namespace bv {

// The setting onTop as last read or set; true until setup reads it.
inline std::atomic<bool> on_top_setting{true};
// The panel stays where the user put it; set from its saved place at setup.
inline std::atomic<bool> panel_pinned{false};

}  // namespace bv
