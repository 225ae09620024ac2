// The conversation-log token scan: the folder walk, the counting rules of each tool's
// lines and the two event payloads.
#include "refresh/log_scan.hpp"

#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/clock.hpp"
#include "core/json.hpp"
#include "refresh/log_scan_ids.hpp"
#include "refresh/log_scan_json.hpp"
#include "refresh/log_scan_reader.hpp"
#include "refresh/log_scan_time.hpp"
#include "shell/app.hpp"

namespace bv {
namespace {

using namespace log_scan;

// Members the scan reads, as key trees; the indexes below name their nodes.
constexpr KeyPath kClaudeKeys[] = {
    {"", -1, Keep::nothing},
    {"timestamp", 0, Keep::text},
    {"message", 0, Keep::nothing},
    {"id", 2, Keep::text},
    {"usage", 2, Keep::presence},
    {"input_tokens", 4, Keep::count},
    {"output_tokens", 4, Keep::count},
    {"cache_creation_input_tokens", 4, Keep::count},
};
enum ClaudeNode { kClaudeTime = 1, kMessageId = 3, kUsage = 4, kInput = 5, kOutput = 6, kCacheCreation = 7 };

constexpr KeyPath kCodexKeys[] = {
    {"", -1, Keep::nothing},
    {"timestamp", 0, Keep::text},
    {"payload", 0, Keep::nothing},
    {"info", 2, Keep::nothing},
    {"last_token_usage", 3, Keep::nothing},
    {"total_tokens", 4, Keep::count},
};
enum CodexNode { kCodexTime = 1, kTotalTokens = 5 };

struct ToolLogs {
  const char* folder;  // under the home folder
  const char* event;
  Marker marker;       // lines without it are not parsed
};

constexpr ToolLogs kTools[] = {
    {"/.claude/projects", "claude-tokens", {"\"usage\"", 4, 6}},
    {"/.codex/sessions", "codex-tokens", {"\"token_count\"", 6, 9}},
};

const ToolLogs& logs_of(LogTool tool) { return kTools[tool == LogTool::claude ? 0 : 1]; }

uint64_t add_saturating(uint64_t a, uint64_t b) {
  uint64_t sum;
  return __builtin_add_overflow(a, b, &sum) ? UINT64_MAX : sum;
}

// Totals by day number; most lines fall on the same day as the one before.
class DayCounter {
 public:
  void add(int64_t day, uint64_t tokens) {
    if (last_ == totals_.end() || last_->first != day) last_ = totals_.try_emplace(day, 0).first;
    last_->second = add_saturating(last_->second, tokens);
  }
  DayTotals keyed() const {
    DayTotals out;
    for (const auto& [day, tokens] : totals_) out.emplace(day_key(day), tokens);
    return out;
  }

 private:
  std::map<int64_t, uint64_t> totals_;
  std::map<int64_t, uint64_t>::iterator last_ = totals_.end();
};

// Parses marker lines and counts them by the day of their top-level time stamp.
class CountingSink : public LineSink {
 public:
  CountingSink(std::span<const KeyPath> keys, int time_node) : parser_(keys), time_node_(time_node) {}
  DayTotals totals() const { return counter_.keyed(); }

 protected:
  std::optional<int64_t> day() {
    if (!parser_.present(time_node_)) return std::nullopt;
    auto seconds = rfc3339_seconds(parser_.text(time_node_));
    if (!seconds) return std::nullopt;
    return days_.day_of(*seconds);
  }

  LineParser parser_;
  DayCounter counter_;

 private:
  LocalDays days_;
  int time_node_;
};

class ClaudeSink final : public CountingSink {
 public:
  ClaudeSink() : CountingSink(kClaudeKeys, kClaudeTime) {}

  void line(const char* begin, const char* end) override {
    if (!parser_.parse(begin, end) || !parser_.present(kUsage)) return;
    auto d = day();
    if (!d) return;
    // Claude Code writes one message over several lines; the first one met counts.
    if (parser_.present(kMessageId)) {
      std::string_view id = parser_.text(kMessageId);
      if (!id.empty() && !ids_.insert(id)) return;
    }
    uint64_t tokens = add_saturating(
        add_saturating(parser_.count(kInput), parser_.count(kOutput)), parser_.count(kCacheCreation));
    counter_.add(*d, tokens);
  }

 private:
  IdSet ids_;
};

class CodexSink final : public CountingSink {
 public:
  CodexSink() : CountingSink(kCodexKeys, kCodexTime) {}

  void line(const char* begin, const char* end) override {
    if (!parser_.parse(begin, end)) return;
    auto d = day();
    if (!d) return;
    counter_.add(*d, parser_.count(kTotalTokens));
  }
};

bool has_log_extension(std::string_view name) {
  size_t dot = name.rfind('.');
  return dot != std::string_view::npos && dot > 0 && name.substr(dot + 1) == "jsonl";
}

// Only regular files are read: a pipe or device named *.jsonl would never end.
void read_log(const std::string& path, int64_t cutoff_ns, LogReader& reader, const Marker& marker,
              LineSink& sink, uint64_t& file_bytes) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return;
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
      int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec >= cutoff_ns) {
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    file_bytes += static_cast<uint64_t>(st.st_size);
    reader.read(fd, marker, sink);
  }
  ::close(fd);
}

// Depth first with an explicit stack: each folder's files in listing order, then the
// folder pushed last. Links to folders are not followed, so a loop cannot trap the walk.
void walk(const std::string& root, int64_t cutoff_ns, const Marker& marker, LineSink& sink,
          uint64_t& file_bytes) {
  LogReader reader;
  std::vector<std::string> folders{root};
  while (!folders.empty()) {
    std::string dir = std::move(folders.back());
    folders.pop_back();
    DIR* d = ::opendir(dir.c_str());
    if (!d) continue;
    while (const dirent* e = ::readdir(d)) {
      std::string_view name = e->d_name;
      if (name == "." || name == "..") continue;
      std::string path = dir + '/';
      path += name;
      bool folder = e->d_type == DT_DIR;
      if (e->d_type == DT_UNKNOWN) {
        struct stat st;
        folder = ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
      }
      if (folder)
        folders.push_back(std::move(path));
      else if (has_log_extension(name))
        read_log(path, cutoff_ns, reader, marker, sink, file_bytes);
    }
    ::closedir(d);
  }
}

}  // namespace

DayTotals scan_tool_logs(LogTool tool, const std::optional<std::string>& home, int64_t now_ms,
                         uint64_t* file_bytes) {
  if (!home || home->empty()) return {};
  uint64_t bytes = 0;
  uint64_t& counted = file_bytes ? *file_bytes : bytes;
  const ToolLogs& logs = logs_of(tool);
  const int64_t cutoff_ns = (now_ms - kLogLookBackSeconds * 1000) * 1'000'000;
  const std::string root = *home + logs.folder;
  if (tool == LogTool::claude) {
    ClaudeSink sink;
    walk(root, cutoff_ns, logs.marker, sink, counted);
    return sink.totals();
  }
  CodexSink sink;
  walk(root, cutoff_ns, logs.marker, sink, counted);
  return sink.totals();
}

std::string day_totals_payload(const DayTotals& totals) {
  std::string out;
  JsonWriter w(out);
  w.begin_array();
  for (const auto& [day, tokens] : totals) w.begin_object().member("date", day).member("tokens", tokens).end_object();
  w.end_array();
  return out;
}

const char* tool_tokens_event(LogTool tool) { return logs_of(tool).event; }

void scan_conversation_logs(const AppHandle& app) {
  std::optional<std::string> home;
  if (const char* h = std::getenv("HOME")) home = h;
  const int64_t now = now_millis();
  for (LogTool tool : {LogTool::claude, LogTool::codex}) {
    DayTotals totals;
    try {
      totals = scan_tool_logs(tool, home, now);
    } catch (...) {
      totals.clear();  // out of memory: the event still goes out, empty
    }
    try {
      app.emit_raw(tool_tokens_event(tool), day_totals_payload(totals));
    } catch (...) {
    }
  }
}

}  // namespace bv
