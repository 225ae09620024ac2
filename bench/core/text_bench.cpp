// Throughput of clean_error_text and redact_report_text on 256 KiB of tool output that
// mixes escape codes, home paths, e-mails, tokens, addresses and numbers on every line.
#include <cstdlib>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "core/error_clean.hpp"
#include "core/redact.hpp"

namespace {

constexpr size_t kInputBytes = 262144;

std::string hostile_output() {
  const char* lines[] = {
      "\x1b[1;31merror\x1b[0m: cannot open /home/benchuser/.config/tool/state-{}.json\r\n",
      "\x1b[2K\x1b[?25l  fetching https://api.example.com/v1/usage?key=sk-{}abcdefghijklmnop#frag\n",
      "  Authorization: Bearer eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.sig{}\n",
      "\tmail benchuser{}@example.org, id 123e4567-e89b-12d3-a456-4266141740{:02}\n",
      "  retry {} of 5: HTTP 503, 87% used, os error 61 at 2026-12-25 12:30:05\n",
      "  token bot1234567:ABCDEFGHIJKLMNOPQRSTUVWXYZ{} hex deadbeefcafebabe{:04}\n",
      "  C:\\Users\\benchuser\\AppData\\Local\\tool\\log{}.txt ws://127.0.0.1:9/x?topic=t\n",
      "  plain words that match nothing at all, line {}, for the scanner to walk over\n",
  };
  std::string out;
  for (int i = 0; out.size() < kInputBytes; ++i) {
    out += fmt::format(fmt::runtime(lines[i % std::size(lines)]), i, i % 100);
  }
  out.resize(kInputBytes);
  return out;
}

const std::string& input() {
  static const std::string text = hostile_output();
  return text;
}

void BM_CleanErrorText(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(bv::clean_error_text(input()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input().size()));
}

void BM_Redact(benchmark::State& state) {
  const std::vector<std::string> secrets = {"quiet-owl-topic"};
  const bv::RedactionContext context{"/home/benchuser", "benchuser", secrets, state.range(0) != 0};
  for (auto _ : state) benchmark::DoNotOptimize(bv::redact_report_text(input(), context));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input().size()));
}

BENCHMARK(BM_CleanErrorText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Redact)->Arg(0)->Arg(1)->ArgName("mask_numbers")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("HOME", "/home/benchuser", 1);
  setenv("USER", "benchuser", 1);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
