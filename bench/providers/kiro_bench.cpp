// Back-tracking guard of the Kiro parse: a 262144-byte worst case (long block runs with
// no figure, dense escape sequences, one "%" at the end) parsed whole, beside a single
// pass of the escape pattern over the same text. The parse should stay within 20 times
// that pass.
#include <benchmark/benchmark.h>

#include <string>

#include "core/process.hpp"
#include "core/regex.hpp"
#include "providers/kiro.hpp"

namespace {

std::string worst_case() {
  const std::string block = "\xE2\x96\x88";
  std::string text;
  while (text.size() < bv::kCliCaptureLimit - 600) {
    text += "\x1B[1;36m";
    for (int i = 0; i < 400; ++i) text += block;
    text += "\x1B[0m \x1B]0;usage\x07\x1B[?25l";
    for (int i = 0; i < 40; ++i) text += "\x1B[2K\x1B[1A";
    text += " \r\n";
  }
  while (text.size() + block.size() + 1 < bv::kCliCaptureLimit) text += block;
  text += "%";
  return text;
}

const std::string& input() {
  static const std::string text = worst_case();
  return text;
}

void BM_EscapePass(benchmark::State& state) {
  const bv::Regex escapes(bv::kKiroPatterns[0]);
  for (auto _ : state) benchmark::DoNotOptimize(escapes.replace_all(input(), ""));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input().size()));
}
BENCHMARK(BM_EscapePass)->Unit(benchmark::kMillisecond);

void BM_KiroParse(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(bv::parse_kiro_usage(input(), 1781524800000));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input().size()));
}
BENCHMARK(BM_KiroParse)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
