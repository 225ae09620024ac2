// Child processes of the tool readers: building and starting a command, its pipes
// on the runtime, the one-shot runner `run_cli`, the process-group clean-up and
// the small parsing helpers the tool readers share.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/async.hpp"
#include "core/regex.hpp"

namespace bv {

namespace detail {
struct FdState;
}

using EnvPairs = std::vector<std::pair<std::string, std::string>>;
using SteadyTime = std::chrono::steady_clock::time_point;

// One finished tool run; each text holds at most kCliCaptureLimit bytes before decoding.
struct CliOutput {
  std::string stdout;
  std::string stderr;
  std::optional<int> code;  // absent when a signal ended the child
};
inline constexpr size_t kCliCaptureLimit = 262144;

enum class Stdio { null, pipe, inherit };

// Our end of one of a child's standard streams, driven on the runtime.
class ChildPipe {
 public:
  explicit ChildPipe(int fd);
  ChildPipe(ChildPipe&&) noexcept;
  ChildPipe& operator=(ChildPipe&&) noexcept;
  ~ChildPipe();

  enum class Status { data, end, timeout, error };
  struct Read {
    Status status;
    std::string error;  // set with Status::error
  };
  // Appends up to `max` bytes to `into`; waits no later than `deadline` when given.
  Task<Read> read_some(std::string& into, size_t max, std::optional<SteadyTime> deadline = {});
  // `bytes` must stay alive until the write ends.
  Task<std::expected<void, std::string>> write_all(std::string_view bytes);
  // Closes our end now; not while an operation on it is pending.
  void close();

 private:
  std::shared_ptr<detail::FdState> state_;
};

// A started child. Dropping it before it was waited for sends SIGKILL to the
// child itself and reaps it.
class Child {
 public:
  Child(Child&&) noexcept;
  Child& operator=(Child&&) noexcept;
  ~Child();

  pid_t pid() const { return pid_; }
  std::optional<ChildPipe> take_stdin() { return std::exchange(stdin_, std::nullopt); }
  std::optional<ChildPipe> take_stdout() { return std::exchange(stdout_, std::nullopt); }
  std::optional<ChildPipe> take_stderr() { return std::exchange(stderr_, std::nullopt); }

  enum class WaitStatus { exited, timeout, error };
  struct Wait {
    WaitStatus status;
    int raw = 0;        // the wait status with WaitStatus::exited
    std::string error;  // with WaitStatus::error
  };
  // Waits for the child to end, no later than `deadline` when given.
  Task<Wait> wait(std::optional<SteadyTime> deadline = {});
  // Blocks this thread until the child ends.
  Wait wait_blocking();
  // SIGKILL to the child (not its group) and reap it; nothing once it was reaped.
  void kill();
  bool reaped() const { return reaped_; }

 private:
  friend class Command;
  Child() = default;
  void reap(int raw);

  pid_t pid_ = -1;
  std::shared_ptr<detail::FdState> pidfd_;  // none where the kernel has no pidfd
  bool reaped_ = false;
  int raw_ = 0;
  std::optional<ChildPipe> stdin_, stdout_, stderr_;
};

// A program with its arguments, environment, working folder and streams, not yet started.
// The environment is the application's own unless cleared; `env` pairs apply in order.
class Command {
 public:
  explicit Command(std::string program);
  Command& arg(std::string value);
  Command& args(const std::vector<std::string>& values);
  Command& env(std::string name, std::string value);
  Command& env_clear();
  Command& current_dir(std::filesystem::path dir);
  Command& stdin_mode(Stdio mode);
  Command& stdout_mode(Stdio mode);
  Command& stderr_mode(Stdio mode);
  // The child leads a new process group whose id is its own pid.
  Command& own_process_group(bool on = true);

  // The environment the child would get, as NAME=value entries.
  std::vector<std::string> environment() const;
  // A bare program name is looked up on the PATH the child will see.
  // The error is the system's text.
  std::expected<Child, std::string> spawn() const;

 private:
  std::string program_;
  std::vector<std::string> args_;
  bool clear_env_ = false;
  EnvPairs env_;
  std::optional<std::filesystem::path> dir_;
  Stdio stdin_ = Stdio::inherit, stdout_ = Stdio::inherit, stderr_ = Stdio::inherit;
  bool own_group_ = false;
};

// TMPDIR when set, else /tmp.
std::filesystem::path user_temp_dir();

// Clears the command's environment and rebuilds it from the few variables a tool
// needs, a fixed PATH and, when given and set here, the one extra variable.
void cli_child_env(Command& command, std::optional<std::string_view> extra_name = std::nullopt);

// "/usr/bin/nice" "-n" "15" <claude> <args...>; the caller sets environment and streams.
Command claude_niced_command(const std::filesystem::path& claude, const std::vector<std::string>& args);

// `/bin/kill SIGNAL -- -PGID` with every stream on /dev/null: signals a whole process group.
Command kill_group_command(const char* signal, pid_t pgid);

// TERM to the process group, 300 ms, then KILL; never fails.
Task<void> kill_child(std::optional<pid_t> pid);

// Runs a tool once with the application's environment plus `env`, capturing both
// streams. Errors: label + ": could not start" / ": could not run" / " timed out".
Task<std::expected<CliOutput, std::string>> run_cli(std::string program,
                                                    std::vector<std::string> args, EnvPairs env,
                                                    std::chrono::nanoseconds timeout,
                                                    std::string label);

// Whole text lines from a child's stdout, read through an 8192-byte buffer.
class LineReader {
 public:
  static constexpr size_t kBufferSize = 8192;
  explicit LineReader(ChildPipe pipe);

  enum class Status { line, end, timeout, error };
  struct Line {
    Status status;
    std::string text;  // the line without its end, or the error text
  };
  // A time-out loses nothing: the part of a line already read stays buffered.
  Task<Line> next_line(std::optional<SteadyTime> deadline = {});

 private:
  ChildPipe pipe_;
  std::string buffer_;
  size_t start_ = 0;    // first byte not yet handed out
  size_t scanned_ = 0;  // bytes before this hold no line end
  bool ended_ = false;
};
LineReader stdout_line_reader(ChildPipe stdout_pipe);

// Start of the first candidate (year, month, day) in UTC strictly after `after_ms`.
std::optional<int64_t> next_day_after(unsigned month, unsigned day, std::span<const int> years,
                                      int64_t after_ms);

// A lazily compiled pattern, one static slot per pattern.
class PatternSlot {
 public:
  PatternSlot() = default;
  PatternSlot(const PatternSlot&) = delete;
  PatternSlot& operator=(const PatternSlot&) = delete;

 private:
  friend const Regex& kiro_pattern(PatternSlot& slot, std::string_view pattern);
  std::once_flag once_;
  std::optional<Regex> regex_;
};
// Compiles once even under concurrent callers; a pattern that does not compile stops the program.
const Regex& kiro_pattern(PatternSlot& slot, std::string_view pattern);

// The patterns of the Kiro usage text.
inline constexpr std::string_view kKiroPatterns[] = {
    R"(\x1B\[[0-9;?]*[A-Za-z]|\x1B\][^\x07]*\x07)",
    R"(not logged in|login required|log in with kiro-cli login|login session has expired|failed to initialize auth portal)",
    R"(\((\d+(?:\.\d+)?)\s+of\s+(\d+(?:\.\d+)?)\s+covered)",
    R"(█+\s*(\d{1,3})%)",
    R"(Estimated Usage[ \t]*\|[^\n|]*\|[ \t]*([A-Z][A-Z0-9 +]+))",
    R"((?m)^[ \t]*Plan:[ \t]*([^|\n]+?)[ \t]*(?:\||$))",
    R"(\|[ \t]*(KIRO[ \t]+[A-Z0-9+]+(?:[ \t]+[A-Z0-9+]+)*))",
    R"(resets on (\d{4}-\d{2}-\d{2}|\d{2}/\d{2}))",
    R"(Bonus credits:\s*(\d+(?:\.\d+)?)/(\d+(?:\.\d+)?))",
    R"(expires in (\d+) days?)",
};

// A GitHub login: 1 to 39 ASCII letters, digits or '-', not starting with '-'.
bool valid_short_token(std::string_view text);

}  // namespace bv
