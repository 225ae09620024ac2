// The pid of the running Claude Code usage child, so that quitting the application can
// stop it. The reader sets it when the child starts and clears it once it is reaped.
#pragma once
#include <atomic>
#include <cstdint>
#include <sys/types.h>

namespace bv {

// 0 when no usage child runs.
inline std::atomic<std::uint32_t> claude_child_pid{0};

// Holds `pid` in claude_child_pid for its lifetime; on the way out clears the cell unless
// a later child has taken it meanwhile. Declare it before the Child so that the child is
// reaped first.
class ClaudeChildMark {
 public:
  ClaudeChildMark() = default;
  ClaudeChildMark(const ClaudeChildMark&) = delete;
  ClaudeChildMark& operator=(const ClaudeChildMark&) = delete;
  ~ClaudeChildMark() { clear(); }

  void set(pid_t pid);
  void clear();

 private:
  std::uint32_t pid_ = 0;
};

}  // namespace bv
