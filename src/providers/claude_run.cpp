// Gathers a Claude Code child's stdout and exit before a deadline; the child is dropped
// (and so killed and reaped) before the caller sees a time-out.
#include "providers/claude_run.hpp"

#include <sys/wait.h>

namespace bv {

Command claude_child_command(const std::filesystem::path& tool, const std::vector<std::string>& args,
                             const std::optional<EnvPair>& env, const std::filesystem::path& work_dir) {
  Command command = claude_niced_command(tool, args);
  cli_child_env(command);
  if (env) command.env(env->first, env->second);
  // stderr is never looked at; discarding it keeps a chatty tool from filling a pipe.
  command.current_dir(work_dir.empty() ? user_temp_dir() : work_dir)
      .stdin_mode(Stdio::null)
      .stdout_mode(Stdio::pipe)
      .stderr_mode(Stdio::null);
  return command;
}

Task<std::expected<ClaudeRunEnd, ClaudeRunFailure>> run_claude_child(Command command,
                                                                     SteadyTime deadline,
                                                                     ClaudeChildMark* mark) {
  auto child = command.spawn();
  if (!child) co_return std::unexpected(ClaudeRunFailure{false, child.error()});
  if (mark) mark->set(child->pid());

  ClaudeRunEnd end;
  if (std::optional<ChildPipe> out = child->take_stdout()) {
    for (;;) {
      ChildPipe::Read read = co_await out->read_some(end.out, 65536, deadline);
      if (read.status == ChildPipe::Status::data) continue;
      if (read.status == ChildPipe::Status::end) break;
      if (read.status == ChildPipe::Status::timeout)
        co_return std::unexpected(ClaudeRunFailure{true, {}});
      co_return std::unexpected(ClaudeRunFailure{false, read.error});
    }
  }
  Child::Wait ended = co_await child->wait(deadline);
  if (ended.status == Child::WaitStatus::timeout)
    co_return std::unexpected(ClaudeRunFailure{true, {}});
  if (ended.status == Child::WaitStatus::error)
    co_return std::unexpected(ClaudeRunFailure{false, ended.error});
  if (WIFEXITED(ended.raw)) end.code = WEXITSTATUS(ended.raw);
  co_return end;
}

}  // namespace bv
