// One run of a Claude Code child under nice: its stdout gathered to the end and its exit
// waited for, both before one deadline. The usage read and the sign-in status share it.
#pragma once
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/async.hpp"
#include "core/process.hpp"
#include "providers/claude_child.hpp"
#include "providers/env_pair.hpp"

namespace bv {

// A niced Claude Code child as the readers start it: `cli_child_env` with `env` on top,
// working in `work_dir` (empty: the user's temporary folder), stdin and stderr null,
// stdout piped.
Command claude_child_command(const std::filesystem::path& tool, const std::vector<std::string>& args,
                             const std::optional<EnvPair>& env, const std::filesystem::path& work_dir);

struct ClaudeRunEnd {
  std::string out;
  std::optional<int> code;  // none when a signal ended the child
};

struct ClaudeRunFailure {
  bool timed_out = false;
  std::string error;  // the system's text when not timed out
};

// Starts `command` (stdout must be piped) and waits. With `mark`, the child's pid is kept
// in claude_child_pid until the child is reaped. A child still running at the deadline is
// killed when the run returns.
Task<std::expected<ClaudeRunEnd, ClaudeRunFailure>> run_claude_child(Command command,
                                                                     SteadyTime deadline,
                                                                     ClaudeChildMark* mark);

}  // namespace bv
