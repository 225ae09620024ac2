// Runs the conversation-log scan on a given home folder: prints the "claude-tokens" and
// "codex-tokens" payloads as two JSON lines, then the scan's throughput.
//   log_scan --home DIR [--repeat N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fmt/format.h>

#include "core/clock.hpp"
#include "refresh/log_scan.hpp"

int main(int argc, char** argv) {
  std::string home;
  int repeat = 1;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--home") == 0) home = argv[i + 1];
    else if (std::strcmp(argv[i], "--repeat") == 0) repeat = std::max(1, std::atoi(argv[i + 1]));
  }
  if (home.empty()) {
    std::fprintf(stderr, "usage: log_scan --home DIR [--repeat N]\n");
    return 2;
  }
  const int64_t now = bv::now_millis();
  double best = 1e300;
  bv::DayTotals claude, codex;
  uint64_t bytes = 0;  // of the log files read, by the scan's own count
  for (int r = 0; r < repeat; ++r) {
    bytes = 0;
    auto t0 = std::chrono::steady_clock::now();
    claude = bv::scan_tool_logs(bv::LogTool::claude, home, now, &bytes);
    codex = bv::scan_tool_logs(bv::LogTool::codex, home, now, &bytes);
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  fmt::print("{}\n{}\n", bv::day_totals_payload(claude), bv::day_totals_payload(codex));
  fmt::print("throughput: {:.2f} GB/s ({} bytes in {:.3f} s, best of {})\n", bytes / best / 1e9, bytes,
             best, repeat);
  return 0;
}
