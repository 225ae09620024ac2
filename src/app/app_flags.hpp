// Process-wide values of start-up and the command table: single words read and written
// without a lock from any thread (relaxed ordering is enough for each on its own).
#pragma once
#include <atomic>
#include <cstdint>

namespace bv {

// The claude usage reader's running child, 0 when none; stopped at exit.
inline std::atomic<std::uint32_t> claude_child_pid{0};

}  // namespace bv
