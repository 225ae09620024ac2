// The usage child's pid cell: set at start, cleared after the reap unless a newer child
// owns it by then, so the exit handler never signals a pid the system has reused.
#include "providers/claude_child.hpp"

namespace bv {

void ClaudeChildMark::set(pid_t pid) {
  pid_ = pid > 0 ? static_cast<std::uint32_t>(pid) : 0;
  claude_child_pid.store(pid_);
}

void ClaudeChildMark::clear() {
  if (pid_ == 0) return;
  std::uint32_t mine = pid_;
  claude_child_pid.compare_exchange_strong(mine, 0);
  pid_ = 0;
}

}  // namespace bv
