// The run drains both pipes while it waits for the child against a steady-clock
// deadline; after the wait the group is ended, which also closes pipes that a left-behind
// grandchild still held, and the drains finish.
#include "wake/tool_run.hpp"

#include <sys/wait.h>

#include <atomic>

#include "core/error_clean.hpp"
#include "core/files.hpp"
#include "core/poll_log.hpp"
#include "core/process.hpp"
#include "core/text.hpp"

namespace bv {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

// The first `head` bytes and, apart, the last `tail` bytes of a stream.
struct Capture {
  // With 0, as for stderr, no head is kept and only the tail fills.
  size_t head_limit = 0;
  std::string head{};
  std::string tail{};
  void add(std::string_view bytes) {
    // Only the part that still fits is added: with a limit of 10 and 8 bytes held, a chunk of 5
    // adds 2.
    if (head.size() < head_limit)
      head.append(bytes.substr(0, std::min(bytes.size(), head_limit - head.size())));
    tail.append(bytes);
    // Trimming waits until the tail passes 32768 bytes and then cuts it to the newest 16384, so
    // small chunks do not shift the buffer each time. Between trims it may hold more than
    // kWakeTail, which is why last() cuts once more.
    if (tail.size() > 2 * kWakeTail) tail.erase(0, tail.size() - kWakeTail);
  }
  std::string last() const {
    return tail.size() > kWakeTail ? tail.substr(tail.size() - kWakeTail) : tail;
  }
};

// Reads until the end of the stream, or until `stop` holds a time that has passed.
Task<void> drain(ChildPipe& pipe, Capture& into, const std::atomic<int64_t>& stop) {
  std::string chunk;
  for (;;) {
    const int64_t stop_at = stop.load();
    const SteadyTime now = steady_clock::now();
    // Zero means no stop time has been set yet, so while the child runs the drain goes on without
    // a limit.
    if (stop_at && now.time_since_epoch().count() >= stop_at) co_return;
    chunk.clear();
    // Reads wait at most 100 ms, so a silent pipe still lets the loop look at the stop time again.
    auto read = co_await pipe.read_some(chunk, 65536, now + milliseconds(100));
    if (!chunk.empty()) into.add(chunk);
    if (read.status == ChildPipe::Status::end || read.status == ChildPipe::Status::error) co_return;
  }
}


// Runs beside the two drains and is the one that sets their stop time. The order matters: wait,
// end the child, then start the last second for the drains. The child is ended after a normal exit
// as well as after a timeout.
Task<Child::Wait> wait_then_end(Child& child, SteadyTime deadline, std::atomic<int64_t>& stop) {
  Child::Wait waited{Child::WaitStatus::error, 0, {}};
  try {
    waited = co_await child.wait(deadline);
  } catch (const std::exception& e) {
    // The exception is kept as text instead of leaving the coroutine, so that the kill and the
    // stop time below still happen.
    waited.error = e.what();
  }
  const std::optional<pid_t> pid = child.pid() > 0 ? std::optional(child.pid()) : std::nullopt;
  co_await kill_child(pid);
  // Whatever still holds the pipes after the group is gone gets one more second.
  stop.store((steady_clock::now() + milliseconds(1000)).time_since_epoch().count());
  co_return waited;
}

std::string base_name(const fs::path& program) { return program.filename().string(); }

}  // namespace

void WakeIo::write_log(std::string_view line) const {
  if (log)
    log(line);
  else
    append_poll_log(line);
}

fs::path wake_work_dir(const fs::path& temp_dir) {
  const fs::path temp = temp_dir.empty() ? user_temp_dir() : temp_dir;
  const fs::path dir = temp / std::string(kWakeFolderName);
  if (ensure_dir(dir)) return dir;
  return temp;
}

std::optional<std::string> wake_failure_line(const WakeRun& run, const WakeRunOutcome& out) {
  // A missing code does not compare equal to 0, so a tool ended by a signal gets a line too, with
  // "-" as its code.
  if (out.kind != WakeRunOutcome::Kind::finished || out.code == 0) return std::nullopt;
  // Standard error is preferred, and the end of stdout serves only when stderr is blank. A run of
  // /opt/bin/codex that exits with 2 and a blank stderr gives: run failed tool=codex code=2
  // stdout="..." kind=request.
  const bool on_stderr = !trim_view(out.stderr).empty();
  const std::string cleaned = clean_error_text(on_stderr ? out.stderr : out.stdout_tail);
  bool listing = false;
  for (const std::string& a : run.args) listing = listing || a == "models";
  std::string line = "run failed tool=" + base_name(run.program) + " code=";
  line += out.code ? std::to_string(*out.code) : "-";
  line += on_stderr ? " stderr=\"" : " stdout=\"";
  line += cleaned;
  line += "\" kind=";
  line += listing ? "list" : "request";
  return line;
}

Task<WakeRunOutcome> run_wake_cli(WakeRun run, WakeIo io) {
  if (io.on_run) io.on_run(run);
  Command command(run.program.string());
  command.args(run.args);
  command.current_dir(wake_work_dir(io.temp_dir))
      .stdin_mode(Stdio::null)
      .stdout_mode(Stdio::pipe)
      .stderr_mode(Stdio::pipe)
      .own_process_group();
  cli_child_env(command, "CODEX_HOME");
  // Set after cli_child_env, so the run's own variable is not touched by that step.
  if (run.var_value && !run.var_name.empty()) command.env(run.var_name, *run.var_value);

  WakeRunOutcome result;
  auto started = command.spawn();
  // The result still has its default kind, not_started.
  if (!started) co_return result;
  Child child = std::move(*started);
  const SteadyTime deadline = steady_clock::now() + run.limit;

  Capture out{kWakeStdoutHead}, err{0};
  std::atomic<int64_t> stop{0};
  std::optional<ChildPipe> out_pipe = child.take_stdout();
  std::optional<ChildPipe> err_pipe = child.take_stderr();
  Child::Wait waited{Child::WaitStatus::error, 0, {}};
  {
    using namespace asio::experimental::awaitable_operators;
    // Both pipes must be read while the child is waited for; a child that fills a pipe nobody
    // reads would block until the deadline. The && finishes when all three parts have, so the
    // captures are complete before they are used below.
    auto both = co_await (wait_then_end(child, deadline, stop) &&
                          (drain(*out_pipe, out, stop) && drain(*err_pipe, err, stop)));
    waited = std::move(both);
  }

  // A timeout keeps the kind alone and leaves the captured texts empty. A wait that ended in an
  // error matches neither branch and stays not_started.
  if (waited.status == Child::WaitStatus::timeout) {
    result.kind = WakeRunOutcome::Kind::timed_out;
  } else if (waited.status == Child::WaitStatus::exited) {
    result.kind = WakeRunOutcome::Kind::finished;
    result.stdout = utf8_lossy(out.head);
    result.stdout_tail = utf8_lossy(out.last());
    result.stderr = utf8_lossy(err.last());
    if (WIFEXITED(waited.raw)) result.code = WEXITSTATUS(waited.raw);
    if (auto line = wake_failure_line(run, result)) io.write_log(*line);
  }
  co_return result;
}

}  // namespace bv
