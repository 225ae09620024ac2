// Cost of the tool runner: a whole run of /bin/true (which always includes the
// 300 ms group clean-up pause), the same path with the pause left out, and the
// capture of more output than is kept.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "core/process.hpp"

using namespace std::chrono_literals;

namespace {

// run_cli end to end; the counter shows what is spent beyond the fixed pause.
void BM_RunCliTrue(benchmark::State& state) {
  double total_ms = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    auto out = bv::block_on(bv::run_cli("/bin/true", {}, {}, 10s, "bench"));
    total_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!out || out->code != 0) state.SkipWithError("run failed");
  }
  double per_run = total_ms / double(state.iterations());
  state.counters["total_ms"] = per_run;
  state.counters["beyond_pause_ms"] = per_run - 300.0;
}
BENCHMARK(BM_RunCliTrue)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

// The runner's own spawn, capture and wait path without the clean-up pause.
bv::Task<bool> spawn_and_capture(std::string program, std::vector<std::string> args, size_t* bytes) {
  auto child = bv::Command(std::move(program))
                   .args(args)
                   .stdin_mode(bv::Stdio::null)
                   .stdout_mode(bv::Stdio::pipe)
                   .stderr_mode(bv::Stdio::pipe)
                   .own_process_group()
                   .spawn();
  if (!child) co_return false;
  auto out = child->take_stdout();
  auto err = child->take_stderr();
  std::string kept, chunk;
  for (auto* pipe : {&*out, &*err}) {
    for (;;) {
      chunk.clear();
      auto r = co_await pipe->read_some(chunk, 65536);
      if (r.status != bv::ChildPipe::Status::data) break;
      if (kept.size() < bv::kCliCaptureLimit)
        kept.append(chunk, 0, std::min(chunk.size(), bv::kCliCaptureLimit - kept.size()));
      *bytes += chunk.size();
    }
  }
  auto waited = co_await child->wait();
  co_return waited.status == bv::Child::WaitStatus::exited;
}

void BM_SpawnCaptureWaitTrue(benchmark::State& state) {
  for (auto _ : state) {
    size_t bytes = 0;
    if (!bv::block_on(spawn_and_capture("/bin/true", {}, &bytes))) state.SkipWithError("run failed");
  }
}
BENCHMARK(BM_SpawnCaptureWaitTrue)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A child writing 1 MiB: the first 256 KiB are kept, the rest read and dropped
// (the shell and head start-up are part of the figure).
void BM_CaptureOneMebibyte(benchmark::State& state) {
  size_t bytes = 0;
  for (auto _ : state) {
    if (!bv::block_on(spawn_and_capture("/bin/sh", {"-c", "head -c 1048576 /dev/zero"}, &bytes)))
      state.SkipWithError("run failed");
  }
  state.SetBytesProcessed(int64_t(bytes));
}
BENCHMARK(BM_CaptureOneMebibyte)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The whole runner on the same 1 MiB, pause included.
void BM_RunCliOneMebibyte(benchmark::State& state) {
  for (auto _ : state) {
    auto out = bv::block_on(bv::run_cli("/bin/sh", {"-c", "head -c 1048576 /dev/zero"}, {}, 10s, "bench"));
    if (!out || out->stdout.size() != bv::kCliCaptureLimit) state.SkipWithError("capture wrong");
  }
}
BENCHMARK(BM_RunCliOneMebibyte)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
