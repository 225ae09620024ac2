// The desktop program's start-up and idle footprint, and the embedded asset lookup.
// The program benchmarks need an X display and a session bus:
//   xvfb-run -a dbus-run-session -- bench_shell
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "config/embedded_assets.hpp"

// Launches the benchmark program as a child process, times it up to the line it prints from its
// main loop, and reads its memory from /proc once it is idle. A Run owns one child and its
// temporary directory from constructor to destructor, and the program benchmarks wait on
// until_first_iteration before they use a result or the pid. The start-up time subtracts a clock
// reading taken here from one printed by the child, which works because CLOCK_MONOTONIC is shared
// by all processes on the machine. The asset benchmarks need no child and run in this process.
extern char** environ;

namespace {

namespace fs = std::filesystem;

long long monotonic_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1'000'000'000LL + ts.tv_nsec;
}

// One run of the program in a fresh home of its own.
class Run {
 public:
  Run() {
    std::string pattern = (fs::temp_directory_path() / "bv-bench-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      std::string_view entry(*e);
      // Inherited values are dropped so that the ones added below are the sole entries for their
      // names; the rest, such as DISPLAY, passes through.
      if (entry.starts_with("HOME=") || entry.starts_with("XDG_")) continue;
      env.emplace_back(entry);
    }
    env.push_back("HOME=" + (root_ / "home").string());
    env.push_back("XDG_CONFIG_HOME=" + (root_ / "config").string());
    env.push_back("XDG_DATA_HOME=" + (root_ / "data").string());
    env.push_back("XDG_STATE_HOME=" + (root_ / "state").string());
    env.push_back("XDG_CACHE_HOME=" + (root_ / "cache").string());
    std::vector<char*> envp;
    // These pointers refer into the strings of env, so env must not change from here until the
    // spawn.
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);

    int out[2];
    // Close-on-exec keeps the child from inheriting either pipe end; the copy made on descriptor 1
    // loses that flag and stays open. If this fails, pid_ and out_ stay -1 and
    // until_first_iteration returns nothing at once.
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string program = BV_BENCH_APP;
    char* argv[] = {program.data(), nullptr};
    // Read before the spawn, so creating the process counts towards the start-up time.
    started_ns_ = monotonic_ns();
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    out_ = out[0];
  }
  ~Run() {
    // The check matters because kill with -1 would signal every process this user may signal.
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    if (out_ >= 0) ::close(out_);
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // Seconds from the spawn to the program's first main-loop iteration.
  std::optional<double> until_first_iteration() {
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Each poll waits at most 200 ms, so a silent child cannot hold the loop much past the 60 s
    // deadline.
    while (pid_ > 0 && std::chrono::steady_clock::now() < deadline) {
      pollfd p{out_, POLLIN, 0};
      if (::poll(&p, 1, 200) <= 0) continue;
      char buf[256];
      ssize_t n = ::read(out_, buf, sizeof buf);
      // Zero bytes means the child closed its output before the full line came.
      if (n <= 0) return std::nullopt;
      text.append(buf, static_cast<size_t>(n));
      // A read may end in the middle of the number, so it is parsed only once its newline is
      // there. The prefix is 16 characters long; a start of 2,000,000,000 and a printed
      // 2,500,000,000 give 0.5 s.
      if (auto at = text.find("first-iteration "); at != std::string::npos && text.find('\n', at) != std::string::npos) {
        long long ns = std::stoll(text.substr(at + 16));
        return static_cast<double>(ns - started_ns_) / 1e9;
      }
    }
    return std::nullopt;
  }

  pid_t pid() const { return pid_; }

 private:
  fs::path root_;
  pid_t pid_ = -1;
  int out_ = -1;
  long long started_ns_ = 0;
};

bool have_desktop() { return std::getenv("DISPLAY") && std::getenv("DBUS_SESSION_BUS_ADDRESS"); }

// VmRSS of one process in KiB; 0 when it is gone.
long rss_kib(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  }
  return 0;
}

// The process and every descendant (the web content and network processes).
std::vector<pid_t> process_tree(pid_t root) {
  std::multimap<pid_t, pid_t> children;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(in)), {});
    // The command name sits in parentheses and may itself hold spaces or parentheses, so fields
    // are counted from the last one: "42 (a) b) S 7" gives state S and parent 7. A process that
    // ended meanwhile reads as empty and is skipped.
    auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 2));
    char state;
    pid_t ppid = 0;
    rest >> state >> ppid;
    children.emplace(ppid, static_cast<pid_t>(std::stol(name)));
  }
  std::vector<pid_t> out{root};
  // The list is both result and queue, walked by index because push_back may move its storage.
  // With 10 the parent of 11 and 12, and 11 of 13, it becomes 10, 11, 12, 13.
  for (size_t i = 0; i < out.size(); ++i) {
    auto [from, to] = children.equal_range(out[i]);
    for (auto it = from; it != to; ++it) out.push_back(it->second);
  }
  return out;
}

void BM_ProgramStartToFirstLoopIteration(benchmark::State& state) {
  if (!have_desktop()) return state.SkipWithError("needs DISPLAY and a session bus");
  for (auto _ : state) {
    Run run;
    auto seconds = run.until_first_iteration();
    if (!seconds) return state.SkipWithError("the program did not reach its main loop");
    state.SetIterationTime(*seconds);
  }
}
// Manual time leaves the child's shutdown and clean-up out of the figure.
BENCHMARK(BM_ProgramStartToFirstLoopIteration)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_IdleProgramWithOneWindowResidentMemory(benchmark::State& state) {
  if (!have_desktop()) return state.SkipWithError("needs DISPLAY and a session bus");
  long main_kib = 0, tree_kib = 0;
  std::size_t processes = 0;
  for (auto _ : state) {
    Run run;
    if (!run.until_first_iteration()) return state.SkipWithError("the program did not start");
    std::this_thread::sleep_for(std::chrono::seconds(5));  // page loaded, program idle
    main_kib = rss_kib(run.pid());
    auto tree = process_tree(run.pid());
    processes = tree.size();
    tree_kib = 0;
    // Resident memory counts a shared page once in each process that maps it, so this sum can
    // exceed the physical memory in use.
    for (pid_t p : tree) tree_kib += rss_kib(p);
  }
  state.counters["main_MiB"] = static_cast<double>(main_kib) / 1024.0;
  state.counters["with_web_processes_MiB"] = static_cast<double>(tree_kib) / 1024.0;
  state.counters["processes"] = static_cast<double>(processes);
}
BENCHMARK(BM_IdleProgramWithOneWindowResidentMemory)->Iterations(1)->Unit(benchmark::kSecond);

void BM_AssetFindByPath(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(bv::kEmbeddedAssets.find("/index.html"));
}
BENCHMARK(BM_AssetFindByPath);

// Includes the same search as BM_AssetFindByPath, so the difference between the two is mostly
// decompression.
void BM_AssetLookupWithDecompression(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(bv::kEmbeddedAssets.lookup("/index.html"));
}
BENCHMARK(BM_AssetLookupWithDecompression);

}  // namespace

BENCHMARK_MAIN();
