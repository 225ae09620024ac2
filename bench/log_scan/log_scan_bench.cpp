// Runs the conversation-log scan on a given home folder: prints the "claude-tokens" and
// "codex-tokens" payloads as two JSON lines, then the scan's throughput.
//   log_scan --home DIR [--repeat N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "core/clock.hpp"
#include "refresh/log_scan.hpp"

namespace {

// Bytes of the log files the scan reads (same folders, extension and age rule).
uint64_t log_bytes(const std::string& home, int64_t now_ms) {
  namespace fs = std::filesystem;
  const auto cutoff = std::chrono::system_clock::time_point(std::chrono::milliseconds(now_ms)) -
                      std::chrono::seconds(bv::kLogLookBackSeconds);
  uint64_t total = 0;
  for (const char* folder : {"/.claude/projects", "/.codex/sessions"}) {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(home + folder, ec), end; !ec && it != end; it.increment(ec)) {
      const auto& p = it->path();
      if (p.extension() != ".jsonl" || !it->is_regular_file(ec)) continue;
      auto mtime = std::chrono::file_clock::to_sys(it->last_write_time(ec));
      if (!ec && mtime >= cutoff) total += it->file_size(ec);
    }
  }
  return total;
}

}  // namespace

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
  for (int r = 0; r < repeat; ++r) {
    auto t0 = std::chrono::steady_clock::now();
    claude = bv::scan_tool_logs(bv::LogTool::claude, home, now);
    codex = bv::scan_tool_logs(bv::LogTool::codex, home, now);
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  const uint64_t bytes = log_bytes(home, now);
  fmt::print("{}\n{}\n", bv::day_totals_payload(claude), bv::day_totals_payload(codex));
  fmt::print("throughput: {:.2f} GB/s ({} bytes in {:.3f} s, best of {})\n", bytes / best / 1e9, bytes,
             best, repeat);
  return 0;
}
