// Starting children with posix_spawn and driving their pipes and exit on the
// runtime. Every descriptor lives on its own strand, so a deadline timer and the
// operation it cuts short never race.
#include "core/process.hpp"

#include "core/files.hpp"
#include "core/paths.hpp"
#include "core/text.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <date/date.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern char** environ;

namespace bv {
namespace detail {

struct FdState {
  FdState(const asio::any_io_executor& ex, int fd) : strand(asio::make_strand(ex)), sd(strand, fd) {}
  asio::strand<asio::any_io_executor> strand;
  asio::posix::stream_descriptor sd;
  // Counts finished operations so a late timer cannot cut the next one short.
  uint64_t generation = 0;
  bool timed_out = false;
  bool ready_now = false;
};

}  // namespace detail

namespace {

using detail::FdState;
using std::chrono::steady_clock;

std::string error_text(const asio::error_code& ec) {
  return ec.category() == asio::system_category() ? system_error_text(ec.value()) : ec.message();
}

enum class Ready { ready, timeout, error };
struct Outcome {
  Ready ready;
  size_t bytes = 0;
  asio::error_code ec;
};

// Arms a timer on the state's strand that cancels the descriptor at the deadline.
std::optional<asio::steady_timer> arm_deadline(const std::shared_ptr<FdState>& st,
                                               std::optional<SteadyTime> deadline) {
  if (!deadline) return std::nullopt;
  std::optional<asio::steady_timer> timer(std::in_place, st->strand, *deadline);
  st->timed_out = false;
  timer->async_wait([st, gen = st->generation](asio::error_code ec) {
    if (ec || st->generation != gen) return;
    st->timed_out = true;
    asio::error_code ignored;
    st->sd.cancel(ignored);
  });
  return timer;
}

Outcome settle(const std::shared_ptr<FdState>& st, std::optional<asio::steady_timer>& timer,
               asio::error_code ec, size_t bytes) {
  ++st->generation;
  if (timer) timer->cancel();
  if (ec == asio::error::operation_aborted && st->timed_out) return {Ready::timeout, bytes, ec};
  if (ec && ec != asio::error::eof) return {Ready::error, bytes, ec};
  return {Ready::ready, bytes, ec};
}

// Runs on the strand: one read of at most `max` bytes into `into`.
Task<Outcome> read_on_strand(std::shared_ptr<FdState> st, std::string* into, size_t max,
                             std::optional<SteadyTime> deadline) {
  if (!st->sd.is_open()) co_return Outcome{Ready::error, 0, asio::error::bad_descriptor};
  if (deadline && steady_clock::now() >= *deadline) co_return Outcome{Ready::timeout, 0, {}};
  auto timer = arm_deadline(st, deadline);
  size_t old = into->size();
  into->resize(old + max);
  asio::error_code ec;
  size_t n = co_await st->sd.async_read_some(asio::buffer(into->data() + old, max),
                                             asio::redirect_error(asio::use_awaitable, ec));
  into->resize(old + n);
  co_return settle(st, timer, ec, n);
}

// Runs on the strand: waits until the descriptor is readable. Readiness is looked
// at once more after the wait is queued, since an edge that came before would be lost.
Task<Outcome> readable_on_strand(std::shared_ptr<FdState> st, std::optional<SteadyTime> deadline) {
  if (deadline && steady_clock::now() >= *deadline) co_return Outcome{Ready::timeout, 0, {}};
  auto timer = arm_deadline(st, deadline);
  st->ready_now = false;
  asio::error_code ec;
  auto token = asio::redirect_error(asio::use_awaitable, ec);
  co_await asio::async_initiate<decltype(token), void(asio::error_code)>(
      // A raw pointer: this frame keeps the state alive, and g++ 12 destroys a
      // by-value initiation twice, so it must own nothing.
      [st = st.get()](auto handler) {
        st->sd.async_wait(asio::posix::stream_descriptor::wait_read, std::move(handler));
        pollfd pfd{st->sd.native_handle(), POLLIN, 0};
        if (::poll(&pfd, 1, 0) > 0) {
          st->ready_now = true;
          asio::error_code ignored;
          st->sd.cancel(ignored);
        }
      },
      token);
  if (ec == asio::error::operation_aborted && st->ready_now) ec = {};
  co_return settle(st, timer, ec, 0);
}

Task<std::expected<void, std::string>> write_on_strand(std::shared_ptr<FdState> st,
                                                       std::string_view bytes) {
  if (!st->sd.is_open()) co_return std::unexpected(system_error_text(EBADF));
  asio::error_code ec;
  co_await asio::async_write(st->sd, asio::buffer(bytes.data(), bytes.size()),
                             asio::redirect_error(asio::use_awaitable, ec));
  if (ec) co_return std::unexpected(error_text(ec));
  co_return std::expected<void, std::string>{};
}

// A write to a pipe whose reader has gone must fail with EPIPE, not end the process.
void ignore_sigpipe() {
  static std::once_flag once;
  std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}


bool is_executable_file(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::optional<std::string_view> env_value(const std::vector<std::string>& env, std::string_view name) {
  for (const auto& entry : env)
    if (entry.size() > name.size() && entry[name.size()] == '=' && entry.starts_with(name))
      return std::string_view(entry).substr(name.size() + 1);
  return std::nullopt;
}

// Bare names are looked up on the child's PATH, else ours; empty entries are skipped
// so a tool is never picked up from whatever folder happens to be current.
std::expected<std::string, int> resolve_program(const std::string& program,
                                                const std::vector<std::string>& env) {
  if (program.empty()) return std::unexpected(ENOENT);
  if (program.find('/') != std::string::npos) return program;
  std::string path;
  if (auto v = env_value(env, "PATH")) {
    path = *v;
  } else if (const char* own = std::getenv("PATH")) {
    path = own;
  } else {
    path = "/bin:/usr/bin";
  }
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t end = path.find(':', pos);
    if (end == std::string::npos) end = path.size();
    std::string_view dir(path.data() + pos, end - pos);
    if (!dir.empty()) {
      std::string candidate(dir);
      if (candidate.back() != '/') candidate += '/';
      candidate += program;
      if (is_executable_file(candidate)) return candidate;
    }
    pos = end + 1;
  }
  return std::unexpected(ENOENT);
}

struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(Fd&& o) noexcept : fd(std::exchange(o.fd, -1)) {}
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      reset();
      fd = std::exchange(o.fd, -1);
    }
    return *this;
  }
  ~Fd() { reset(); }
  void reset() {
    if (fd >= 0) ::close(std::exchange(fd, -1));
  }
  int release() { return std::exchange(fd, -1); }
};

struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// Sets up child stream `target`; for a pipe, `ours` receives our end.
int plan_stream(SpawnSetup& setup, Stdio mode, int target, Fd& ours, Fd& theirs) {
  if (mode == Stdio::inherit) return 0;
  if (mode == Stdio::null) {
    int flags = target == STDIN_FILENO ? O_RDONLY : O_WRONLY;
    return posix_spawn_file_actions_addopen(&setup.actions, target, "/dev/null", flags, 0);
  }
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return errno;
  bool child_reads = target == STDIN_FILENO;
  ours = Fd(child_reads ? fds[1] : fds[0]);
  theirs = Fd(child_reads ? fds[0] : fds[1]);
  return posix_spawn_file_actions_adddup2(&setup.actions, theirs.fd, target);
}

}  // namespace

// ---- ChildPipe ----

ChildPipe::ChildPipe(int fd) : state_(std::make_shared<FdState>(runtime_executor(), fd)) {}
ChildPipe::ChildPipe(ChildPipe&&) noexcept = default;
ChildPipe& ChildPipe::operator=(ChildPipe&&) noexcept = default;
ChildPipe::~ChildPipe() = default;

Task<ChildPipe::Read> ChildPipe::read_some(std::string& into, size_t max,
                                           std::optional<SteadyTime> deadline) {
  auto st = state_;
  if (!st) co_return Read{Status::error, system_error_text(EBADF)};
  Outcome out = co_await asio::co_spawn(st->strand, read_on_strand(st, &into, max, deadline),
                                        asio::use_awaitable);
  switch (out.ready) {
    case Ready::timeout:
      co_return Read{Status::timeout, {}};
    case Ready::error:
      co_return Read{Status::error, error_text(out.ec)};
    case Ready::ready:
      break;
  }
  co_return Read{out.ec == asio::error::eof ? Status::end : Status::data, {}};
}

Task<std::expected<void, std::string>> ChildPipe::write_all(std::string_view bytes) {
  auto st = state_;
  if (!st) co_return std::unexpected(system_error_text(EBADF));
  co_return co_await asio::co_spawn(st->strand, write_on_strand(st, bytes), asio::use_awaitable);
}

void ChildPipe::close() {
  if (!state_) return;
  asio::error_code ignored;
  state_->sd.close(ignored);
}

// ---- Child ----

Child::Child(Child&& o) noexcept
    : pid_(std::exchange(o.pid_, -1)),
      pidfd_(std::move(o.pidfd_)),
      reaped_(std::exchange(o.reaped_, true)),
      raw_(o.raw_),
      stdin_(std::move(o.stdin_)),
      stdout_(std::move(o.stdout_)),
      stderr_(std::move(o.stderr_)) {}

Child& Child::operator=(Child&& o) noexcept {
  if (this != &o) {
    kill();
    pid_ = std::exchange(o.pid_, -1);
    pidfd_ = std::move(o.pidfd_);
    reaped_ = std::exchange(o.reaped_, true);
    raw_ = o.raw_;
    stdin_ = std::move(o.stdin_);
    stdout_ = std::move(o.stdout_);
    stderr_ = std::move(o.stderr_);
  }
  return *this;
}

Child::~Child() { kill(); }

void Child::reap(int raw) {
  reaped_ = true;
  raw_ = raw;
  pidfd_.reset();
}

void Child::kill() {
  if (reaped_ || pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  wait_blocking();
}

Child::Wait Child::wait_blocking() {
  if (reaped_) return Wait{WaitStatus::exited, raw_, {}};
  int raw = 0;
  for (;;) {
    pid_t r = ::waitpid(pid_, &raw, 0);
    if (r == pid_) break;
    if (r < 0 && errno == EINTR) continue;
    return Wait{WaitStatus::error, 0, system_error_text(errno)};
  }
  reap(raw);
  return Wait{WaitStatus::exited, raw_, {}};
}

Task<Child::Wait> Child::wait(std::optional<SteadyTime> deadline) {
  for (;;) {
    if (reaped_) co_return Wait{WaitStatus::exited, raw_, {}};
    int raw = 0;
    pid_t r = ::waitpid(pid_, &raw, WNOHANG);
    if (r == pid_) {
      reap(raw);
      continue;
    }
    if (r < 0) {
      if (errno == EINTR) continue;
      co_return Wait{WaitStatus::error, 0, system_error_text(errno)};
    }
    if (pidfd_) {
      auto st = pidfd_;
      Outcome out = co_await asio::co_spawn(st->strand, readable_on_strand(st, deadline),
                                            asio::use_awaitable);
      if (out.ready == Ready::timeout) co_return Wait{WaitStatus::timeout, 0, {}};
      if (out.ready == Ready::error) co_return Wait{WaitStatus::error, 0, error_text(out.ec)};
    } else {
      // Without a pidfd the exit is polled.
      if (deadline && steady_clock::now() >= *deadline) co_return Wait{WaitStatus::timeout, 0, {}};
      co_await sleep_for(std::chrono::milliseconds(5));
    }
  }
}

// ---- Command ----

Command::Command(std::string program) : program_(std::move(program)) {}

Command& Command::arg(std::string value) {
  args_.push_back(std::move(value));
  return *this;
}

Command& Command::args(const std::vector<std::string>& values) {
  args_.insert(args_.end(), values.begin(), values.end());
  return *this;
}

Command& Command::env(std::string name, std::string value) {
  env_.emplace_back(std::move(name), std::move(value));
  return *this;
}

Command& Command::env_clear() {
  clear_env_ = true;
  env_.clear();
  return *this;
}

Command& Command::current_dir(std::filesystem::path dir) {
  dir_ = std::move(dir);
  return *this;
}

Command& Command::stdin_mode(Stdio mode) {
  stdin_ = mode;
  return *this;
}

Command& Command::stdout_mode(Stdio mode) {
  stdout_ = mode;
  return *this;
}

Command& Command::stderr_mode(Stdio mode) {
  stderr_ = mode;
  return *this;
}

Command& Command::own_process_group(bool on) {
  own_group_ = on;
  return *this;
}

std::vector<std::string> Command::environment() const {
  std::vector<std::string> out;
  if (!clear_env_)
    for (char** e = environ; e && *e; ++e) out.emplace_back(*e);
  for (const auto& [name, value] : env_) {
    std::string entry = name + "=" + value;
    auto same = std::find_if(out.begin(), out.end(), [&name](const std::string& e) {
      return e.size() > name.size() && e[name.size()] == '=' && e.starts_with(name);
    });
    if (same != out.end()) {
      *same = std::move(entry);
    } else {
      out.push_back(std::move(entry));
    }
  }
  return out;
}

std::expected<Child, std::string> Command::spawn() const {
  std::vector<std::string> env = environment();
  auto resolved = resolve_program(program_, env);
  if (!resolved) return std::unexpected(system_error_text(resolved.error()));

  SpawnSetup setup;
  Fd in_ours, in_theirs, out_ours, out_theirs, err_ours, err_theirs;
  int rc = plan_stream(setup, stdin_, STDIN_FILENO, in_ours, in_theirs);
  if (rc == 0) rc = plan_stream(setup, stdout_, STDOUT_FILENO, out_ours, out_theirs);
  if (rc == 0) rc = plan_stream(setup, stderr_, STDERR_FILENO, err_ours, err_theirs);
  if (rc == 0 && dir_) rc = posix_spawn_file_actions_addchdir_np(&setup.actions, dir_->c_str());
  if (rc != 0) return std::unexpected(system_error_text(rc));

  // The child starts with default signal handling and nothing blocked, whatever we set.
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  if (own_group_) flags |= POSIX_SPAWN_SETPGROUP;
  posix_spawnattr_setsigdefault(&setup.attr, &all);
  posix_spawnattr_setsigmask(&setup.attr, &none);
  posix_spawnattr_setpgroup(&setup.attr, 0);
  posix_spawnattr_setflags(&setup.attr, flags);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program_.c_str()));
  for (const auto& a : args_) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  if (stdin_ == Stdio::pipe) ignore_sigpipe();
  pid_t pid = -1;
  rc = posix_spawn(&pid, resolved->c_str(), &setup.actions, &setup.attr, argv.data(), envp.data());
  if (rc != 0) return std::unexpected(system_error_text(rc));

  Child child;
  child.pid_ = pid;
  int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pidfd >= 0) {
    ::fcntl(pidfd, F_SETFD, FD_CLOEXEC);
    child.pidfd_ = std::make_shared<FdState>(runtime_executor(), pidfd);
  }
  if (in_ours.fd >= 0) child.stdin_.emplace(in_ours.release());
  if (out_ours.fd >= 0) child.stdout_.emplace(out_ours.release());
  if (err_ours.fd >= 0) child.stderr_.emplace(err_ours.release());
  return child;
}

// ---- LineReader ----

LineReader::LineReader(ChildPipe pipe) : pipe_(std::move(pipe)) {}

Task<LineReader::Line> LineReader::next_line(std::optional<SteadyTime> deadline) {
  for (;;) {
    size_t nl = buffer_.find('\n', std::max(start_, scanned_));
    if (nl != std::string::npos || (ended_ && start_ < buffer_.size())) {
      size_t end = nl == std::string::npos ? buffer_.size() : nl;
      std::string_view raw(buffer_.data() + start_, end - start_);
      if (nl != std::string::npos && raw.ends_with('\r')) raw.remove_suffix(1);
      Line line{Status::line, utf8_lossy(raw)};
      start_ = nl == std::string::npos ? buffer_.size() : nl + 1;
      scanned_ = start_;
      if (start_ == buffer_.size()) {
        buffer_.clear();
        start_ = scanned_ = 0;
      }
      co_return line;
    }
    if (ended_) co_return Line{Status::end, {}};
    scanned_ = buffer_.size();
    if (start_ > 0) {
      buffer_.erase(0, start_);
      scanned_ -= start_;
      start_ = 0;
    }
    auto r = co_await pipe_.read_some(buffer_, kBufferSize, deadline);
    switch (r.status) {
      case ChildPipe::Status::data:
        break;
      case ChildPipe::Status::end:
        ended_ = true;
        break;
      case ChildPipe::Status::timeout:
        co_return Line{Status::timeout, {}};
      case ChildPipe::Status::error:
        co_return Line{Status::error, r.error};
    }
  }
}

LineReader stdout_line_reader(ChildPipe stdout_pipe) { return LineReader(std::move(stdout_pipe)); }

// ---- the tool runner and its helpers ----

std::filesystem::path user_temp_dir() {
  const char* tmp = std::getenv("TMPDIR");
  if (tmp && *tmp) return tmp;
  return "/tmp";
}

void cli_child_env(Command& command, std::optional<std::string_view> extra_name) {
  static constexpr const char* kPassed[] = {"HOME",   "USER", "LOGNAME",
                                            "TMPDIR", "LANG", "__CF_USER_TEXT_ENCODING"};
  auto pass = [&command](const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (value && is_valid_utf8(value)) command.env(name, value);
  };
  command.env_clear();
  for (const char* name : kPassed) pass(name);
  command.env("PATH", home_dir().value_or("") +
                          "/.local/bin:/home/linuxbrew/.linuxbrew/bin:/usr/local/bin:/usr/bin:/bin:"
                          "/usr/sbin:/sbin");
  if (extra_name && !extra_name->empty()) pass(std::string(*extra_name));
}

Command claude_niced_command(const std::filesystem::path& claude, const std::vector<std::string>& args) {
  Command command("/usr/bin/nice");
  command.arg("-n").arg("15").arg(claude.string()).args(args);
  return command;
}

Command kill_group_command(const char* signal, pid_t pgid) {
  Command command("/bin/kill");
  command.arg(signal).arg("--").arg("-" + std::to_string(pgid));
  command.stdin_mode(Stdio::null).stdout_mode(Stdio::null).stderr_mode(Stdio::null);
  return command;
}

namespace {

// One synchronous /bin/kill run against the process group; every failure is ignored.
void signal_group(const char* signal, pid_t pid) {
  auto child = kill_group_command(signal, pid).spawn();
  if (child) child->wait_blocking();
}

// Reads a stream to its end, keeping the first kCliCaptureLimit bytes.
Task<ChildPipe::Status> capture(ChildPipe& pipe, std::string& kept, SteadyTime deadline) {
  std::string chunk;
  for (;;) {
    chunk.clear();
    auto r = co_await pipe.read_some(chunk, 65536, deadline);
    if (r.status != ChildPipe::Status::data) co_return r.status;
    if (kept.size() < kCliCaptureLimit)
      kept.append(chunk, 0, std::min(chunk.size(), kCliCaptureLimit - kept.size()));
  }
}

SteadyTime deadline_after(std::chrono::nanoseconds timeout) {
  // Far enough for any caller, near enough not to overflow the clock.
  constexpr auto kLongest = std::chrono::hours(24 * 365 * 10);
  return steady_clock::now() +
         std::chrono::duration_cast<steady_clock::duration>(
             std::clamp<std::chrono::nanoseconds>(timeout, std::chrono::nanoseconds(0), kLongest));
}

enum class RunEnd { exited, timeout, failed };

}  // namespace

Task<void> kill_child(std::optional<pid_t> pid) {
  // 0 and negative ids would signal our own group or every process we may signal.
  if (!pid || *pid <= 0) co_return;
  signal_group("-TERM", *pid);
  co_await sleep_for(std::chrono::milliseconds(300));
  signal_group("-KILL", *pid);
}

Task<std::expected<CliOutput, std::string>> run_cli(std::string program,
                                                    std::vector<std::string> args, EnvPairs env,
                                                    std::chrono::nanoseconds timeout,
                                                    std::string label) {
  Command command(std::move(program));
  command.args(args);
  for (auto& [name, value] : env) command.env(std::move(name), std::move(value));
  command.current_dir(user_temp_dir())
      .stdin_mode(Stdio::null)
      .stdout_mode(Stdio::pipe)
      .stderr_mode(Stdio::pipe)
      .own_process_group();
  auto started = command.spawn();
  if (!started) co_return std::unexpected(label + ": could not start");
  Child child = std::move(*started);
  std::optional<pid_t> pid = child.pid() > 0 ? std::optional<pid_t>(child.pid()) : std::nullopt;
  const SteadyTime deadline = deadline_after(timeout);

  std::string out_bytes, err_bytes;
  RunEnd end = RunEnd::failed;
  int raw = 0;
  try {
    using namespace asio::experimental::awaitable_operators;
    auto out = child.take_stdout();
    auto err = child.take_stderr();
    auto [out_end, err_end] =
        co_await (capture(*out, out_bytes, deadline) && capture(*err, err_bytes, deadline));
    if (out_end == ChildPipe::Status::timeout || err_end == ChildPipe::Status::timeout) {
      end = RunEnd::timeout;
    } else if (out_end == ChildPipe::Status::end && err_end == ChildPipe::Status::end) {
      Child::Wait waited = co_await child.wait(deadline);
      if (waited.status == Child::WaitStatus::exited) {
        end = RunEnd::exited;
        raw = waited.raw;
      } else if (waited.status == Child::WaitStatus::timeout) {
        end = RunEnd::timeout;
      }
    }
  } catch (const std::exception&) {
    // Cancelled or out of memory: the child goes with its guard.
    co_return std::unexpected(label + ": could not run");
  }
  // An abandoned wait leaves the child to its guard: SIGKILL, then the group clean-up.
  if (end != RunEnd::exited) child.kill();
  co_await kill_child(pid);

  if (end == RunEnd::timeout) co_return std::unexpected(label + " timed out");
  if (end == RunEnd::failed) co_return std::unexpected(label + ": could not run");
  CliOutput result;
  result.stdout = utf8_lossy(out_bytes);
  result.stderr = utf8_lossy(err_bytes);
  if (WIFEXITED(raw)) result.code = WEXITSTATUS(raw);
  co_return result;
}

std::optional<int64_t> next_day_after(unsigned month, unsigned day, std::span<const int> years,
                                      int64_t after_ms) {
  for (int year : years) {
    if (year < -32767 || year > 32767) continue;
    date::year_month_day ymd{date::year{year}, date::month{month}, date::day{day}};
    if (!ymd.ok()) continue;
    int64_t start = int64_t(date::sys_days(ymd).time_since_epoch().count()) * 86400000;
    if (start > after_ms) return start;
  }
  return std::nullopt;
}

const Regex& kiro_pattern(PatternSlot& slot, std::string_view pattern) {
  std::call_once(slot.once_, [&slot, pattern] {
    Regex regex(pattern);
    if (!regex.ok()) {
      std::fprintf(stderr, "kiro regex: %s\n", regex.error().c_str());
      std::abort();
    }
    slot.regex_.emplace(std::move(regex));
  });
  return *slot.regex_;
}

bool valid_short_token(std::string_view text) {
  if (text.empty() || text.size() > 39 || text.front() == '-') return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
  });
}

}  // namespace bv
