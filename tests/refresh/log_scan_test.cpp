// The conversation-log token scan over real log files in a temporary home folder.
#include "refresh/log_scan.hpp"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <simdjson.h>

#include "core/clock.hpp"
#include "refresh/log_scan_ids.hpp"
#include "refresh/log_scan_json.hpp"
#include "refresh/log_scan_reader.hpp"
#include "refresh/log_scan_simd.hpp"
#include "shell/memory/memory_shell.hpp"
#include "tests/support/temp_dir.hpp"

namespace bv {
namespace {

namespace fs = std::filesystem;

std::string claude_line(std::string_view ts, std::string_view id, std::string_view usage) {
  return fmt::format(R"({{"type":"assistant","timestamp":"{}","message":{{"id":"{}","usage":{}}}}})", ts,
                     id, usage);
}

std::string codex_line(std::string_view ts, std::string_view total) {
  return fmt::format(
      R"({{"timestamp":"{}","type":"event_msg","payload":{{"type":"token_count","info":{{"last_token_usage":{{"input_tokens":1,"total_tokens":{}}}}}}}}})",
      ts, total);
}

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class LogScanTest : public ::testing::Test {
 protected:
  fs::path write(const std::string& rel, std::string_view bytes) {
    fs::path p = home_ / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return p;
  }
  fs::path write_lines(const std::string& rel, const std::vector<std::string>& lines) {
    std::string all;
    for (const auto& l : lines) all += l + "\n";
    return write(rel, all);
  }
  // Sets the file's modification time to `age_s` seconds before now_ms_.
  void age(const fs::path& p, int64_t age_s) {
    timespec times[2] = {{now_ms_ / 1000 - age_s, 0}, {now_ms_ / 1000 - age_s, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
  }
  std::string scan(LogTool tool) { return day_totals_payload(scan_tool_logs(tool, home_.string(), now_ms_)); }
  void clear() {
    fs::remove_all(home_ / ".claude");
    fs::remove_all(home_ / ".codex");
  }

  bv::testing::TempDir temp_{"bv-log-scan"};
  const fs::path& home_ = temp_.path();
  int64_t now_ms_ = now_millis() / 1000 * 1000 + 1000;
  ScopedEnv tz_{"TZ", "UTC"};
};

std::string day(std::string_view date, uint64_t tokens) {
  return fmt::format(R"([{{"date":"{}","tokens":{}}}])", date, tokens);
}

TEST_F(LogScanTest, ClaudeLineRules) {
  const char* ts = "2025-03-04T10:00:00.123Z";
  struct Case {
    std::string line;
    std::string expect;
  };
  const std::vector<Case> cases = {
      // the three named fields count; cache reads and others do not
      {claude_line(ts, "m1", R"({"input_tokens":1,"output_tokens":2,"cache_creation_input_tokens":4,"cache_read_input_tokens":8,"extra":16})"),
       day("2025-03-04", 7)},
      // keys that differ from a named one only in their last byte name nothing
      {claude_line(ts, "m1", R"({"input_tokenz":1,"output_tokenz":2,"cache_creation_input_tokenz":4,"output_tokens":8})"),
       day("2025-03-04", 8)},
      // fields that are not non-negative integers add nothing but the day is made
      {claude_line(ts, "m1", R"({"input_tokens":1.5,"output_tokens":-2,"cache_creation_input_tokens":"4"})"), day("2025-03-04", 0)},
      {claude_line(ts, "m1", R"({"input_tokens":1e3,"output_tokens":true,"cache_creation_input_tokens":18446744073709551616})"),
       day("2025-03-04", 0)},
      {claude_line(ts, "m1", R"({"input_tokens":18446744073709551615,"output_tokens":5})"), day("2025-03-04", UINT64_MAX)},
      {claude_line(ts, "m1", "null"), day("2025-03-04", 0)},
      {claude_line(ts, "m1", R"([{"input_tokens":5}])"), day("2025-03-04", 0)},
      // a repeated member: the last one holds
      {R"({"timestamp":"2025-03-04T10:00:00Z","message":{"usage":{"input_tokens":9,"input_tokens":3},"usage":{"output_tokens":5}}})",
       day("2025-03-04", 5)},
      {R"({"message":{"usage":{"input_tokens":9}},"message":{"id":"x"},"timestamp":"2025-03-04T10:00:00Z","usage":1})", "[]"},
      // escapes in keys and strings mean the same text
      {R"({"usage":0,"time\u0073tamp":"2025-03-04T10:00:00Z","message":{"\u0075sage":{"output_tokens":6}}})", day("2025-03-04", 6)},
      // time stamps: other offsets, case and a space; and what is not a time stamp
      {claude_line("2025-03-04T23:30:00-02:00", "m1", R"({"input_tokens":3})"), day("2025-03-05", 3)},
      {claude_line("2025-03-04t10:00:00z", "m1", R"({"input_tokens":3})"), day("2025-03-04", 3)},
      {claude_line("2025-03-04 10:00:60+00:00", "m1", R"({"input_tokens":3})"), day("2025-03-04", 3)},
      {R"({"message":{"id":"m1","usage":{"input_tokens":3}}})", "[]"},
      {claude_line("2025-02-29T10:00:00Z", "m1", R"({"input_tokens":3})"), "[]"},
      {claude_line("2025-03-04T24:00:00Z", "m1", R"({"input_tokens":3})"), "[]"},
      {claude_line("2025-03-04T10:00:00", "m1", R"({"input_tokens":3})"), "[]"},
      {claude_line("2025-03-04T10:00:00+0200", "m1", R"({"input_tokens":3})"), "[]"},
      {claude_line("2025-03-04T10:00:00.Z", "m1", R"({"input_tokens":3})"), "[]"},
      {R"({"timestamp":1741082400,"message":{"usage":{"input_tokens":3}}})", "[]"},
      // not one JSON value, or not the members asked for
      {claude_line(ts, "m1", R"({"input_tokens":3})").substr(0, 60), "[]"},
      {claude_line(ts, "m1", R"({"input_tokens":3})") + " x", "[]"},
      {claude_line(ts, "m1", R"({"input_tokens":3})") + " \t", day("2025-03-04", 3)},
      {claude_line(ts, "m1", R"({"input_tokens":03})"), "[]"},
      {claude_line(ts, "m1", R"({"input_tokens":NaN})"), "[]"},
      {R"({"timestamp":"2025-03-04T10:00:00Z","message":{"usage":{"input_tokens":3}},"t":"a	b"})", "[]"},
      {R"({"timestamp":"2025-03-04T10:00:00Z","message":{"usage":{"input_tokens":3}},"t":"\x"})", "[]"},
      {R"({"timestamp":"2025-03-04T10:00:00Z","message":{"usage":{"input_tokens":3}},"t":"\ud83d"})", day("2025-03-04", 3)},
      {R"([{"timestamp":"2025-03-04T10:00:00Z","message":{"usage":{"input_tokens":3}}}])", "[]"},
      {R"({"timestamp":"2025-03-04T10:00:00Z","toolUseResult":{"usage":{"input_tokens":3}}})", "[]"},
      // the marker only inside a string is no usage line
      {R"({"timestamp":"2025-03-04T10:00:00Z","message":{"content":"say \"usage\"","usage ":{"input_tokens":3}}})", "[]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    clear();
    write_lines(".claude/projects/p/s.jsonl", {c.line});
    EXPECT_EQ(scan(LogTool::claude), c.expect);
  }
}

TEST_F(LogScanTest, CodexLineRules) {
  const char* ts = "2025-03-04T10:00:00Z";
  struct Case {
    std::vector<std::string> lines;
    std::string expect;
  };
  const std::vector<Case> cases = {
      {{codex_line(ts, "120"), codex_line(ts, "30")}, day("2025-03-04", 150)},
      // repeated lines are all counted
      {{codex_line(ts, "120"), codex_line(ts, "120")}, day("2025-03-04", 240)},
      {{codex_line(ts, "12.5"), codex_line(ts, "-40"), codex_line(ts, "\"7\"")}, day("2025-03-04", 0)},
      {{R"({"timestamp":"2025-03-04T10:00:00Z","type":"event_msg","payload":{"type":"token_count","info":null}})"},
       day("2025-03-04", 0)},
      {{R"({"type":"event_msg","payload":{"type":"token_count","info":{"last_token_usage":{"total_tokens":5}}}})"}, "[]"},
      {{R"({"timestamp":"2025-03-04T10:00:00Z","payload":{"info":{"last_token_usage":{"total_tokens":5}}}})"}, "[]"},
      {{codex_line(ts, "5").substr(0, 90)}, "[]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines.front());
    clear();
    write_lines(".codex/sessions/2025/03/04/rollout-a.jsonl", c.lines);
    EXPECT_EQ(scan(LogTool::codex), c.expect);
  }
}

TEST_F(LogScanTest, MessageIdCountsOnceInWalkOrder) {
  // A folder's files come before its subfolders, so a.jsonl is met first.
  write_lines(".claude/projects/p/a.jsonl",
              {claude_line("2025-03-01T10:00:00Z", "dup", R"({"input_tokens":10})"),
               claude_line("2025-03-03T10:00:00Z", "dup", R"({"input_tokens":99})"),
               claude_line("2025-03-01T11:00:00Z", "", R"({"input_tokens":1})"),
               claude_line("2025-03-01T11:00:00Z", "", R"({"input_tokens":1})"),
               R"({"timestamp":"2025-03-01T12:00:00Z","message":{"id":7,"usage":{"input_tokens":2}}})",
               R"({"timestamp":"2025-03-01T12:00:00Z","message":{"id":7,"usage":{"input_tokens":2}}})"});
  write_lines(".claude/projects/p/sub/b.jsonl",
              {claude_line("2025-03-02T10:00:00Z", "dup", R"({"input_tokens":1000})"),
               claude_line("2025-03-02T10:00:00Z", "\\u0064up", R"({"input_tokens":1000})"),
               claude_line("2025-03-02T10:00:00Z", "other", R"({"input_tokens":100})")});
  // A line that is not counted does not take the id.
  write_lines(".claude/projects/q/c.jsonl", {R"({"message":{"id":"late","usage":{"input_tokens":5}}})",
                                              claude_line("2025-03-02T10:00:00Z", "late", R"({"input_tokens":5})")});
  EXPECT_EQ(scan(LogTool::claude),
            R"([{"date":"2025-03-01","tokens":16},{"date":"2025-03-02","tokens":105}])");
}

TEST_F(LogScanTest, DayBoundariesFollowTheLocalZone) {
  struct Case {
    const char* tz;
    const char* stamp;
    const char* date;
  };
  const Case cases[] = {
      {"Asia/Tokyo", "2025-01-31T23:30:00Z", "2025-02-01"},
      {"Asia/Tokyo", "2025-01-31T14:59:59.999Z", "2025-01-31"},
      {"America/New_York", "2025-02-01T03:00:00Z", "2025-01-31"},
      {"America/New_York", "2025-07-01T04:00:00Z", "2025-07-01"},  // summer time
      {"America/New_York", "2025-03-09T04:59:59Z", "2025-03-08"},  // the night clocks go forward
      {"Asia/Kolkata", "2025-01-31T18:29:59Z", "2025-01-31"},
      {"Asia/Kolkata", "2025-01-31T18:30:00Z", "2025-02-01"},
      {"UTC-3", "2025-01-31T22:00:00Z", "2025-02-01"},  // a rule string, not a zone file
      {"Europe/Helsinki", "2025-01-31T23:30:00+01:00", "2025-02-01"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("{} {}", c.tz, c.stamp));
    ScopedEnv tz("TZ", c.tz);
    clear();
    write_lines(".claude/projects/p/s.jsonl", {claude_line(c.stamp, "m", R"({"output_tokens":4})")});
    write_lines(".codex/sessions/s.jsonl", {codex_line(c.stamp, "6")});
    EXPECT_EQ(scan(LogTool::claude), day(c.date, 4));
    EXPECT_EQ(scan(LogTool::codex), day(c.date, 6));
  }
}

TEST_F(LogScanTest, WhichFilesAreRead) {
  const std::string line = claude_line("2025-03-04T10:00:00Z", "", R"({"input_tokens":1})");
  struct Case {
    const char* name;
    int64_t age_s;
    bool read;
  };
  const Case cases[] = {
      {"fresh.jsonl", 0, true},
      {"at-cutoff.jsonl", kLogLookBackSeconds, true},
      {"past-cutoff.jsonl", kLogLookBackSeconds + 1, false},
      {"nine-days.jsonl", 9 * 86400, false},
      {"notes.json", 0, false},
      {"s.jsonl.bak", 0, false},
      {"UPPER.JSONL", 0, false},
      {".jsonl", 0, false},
      {"a.b.jsonl", 0, true},
  };
  uint64_t expect = 0;
  for (const auto& c : cases) {
    age(write_lines(std::string(".claude/projects/p/") + c.name, {line}), c.age_s);
    expect += c.read;
  }
  // Neither a pipe nor a looping link stops the walk.
  ASSERT_EQ(::mkfifo((home_ / ".claude/projects/p/pipe.jsonl").c_str(), 0600), 0);
  fs::create_directory_symlink("..", home_ / ".claude/projects/p/loop");
  fs::create_directory(home_ / ".claude/projects/p/folder.jsonl");
  EXPECT_EQ(scan(LogTool::claude), day("2025-03-04", expect));
  // The sizes of the files read are counted for whoever asks.
  uint64_t bytes = 5;
  scan_tool_logs(LogTool::claude, home_.string(), now_ms_, &bytes);
  EXPECT_EQ(bytes, 5 + expect * (line.size() + 1));
}

TEST_F(LogScanTest, LongLinesAreSkipped) {
  const std::string head = R"({"timestamp":"2025-03-04T10:00:00Z","message":{"usage":{"input_tokens":)";
  // A line of exactly `size` bytes with `tokens`, padded inside a string.
  auto sized = [&](size_t size, int tokens) {
    std::string l = head + std::to_string(tokens) + R"(}},"pad":")";
    l += std::string(size - l.size() - 2, 'x');
    return l + "\"}";
  };
  write_lines(".claude/projects/p/a.jsonl",
              {sized(524288, 1), sized(524289, 10), sized(3 * 1048576, 100), sized(200, 1000)});
  write(".claude/projects/p/b.jsonl", sized(524288, 10000) + "\r\n" + sized(524289, 100000) + "\r\n");
  // the last line of a file needs no line end
  write(".claude/projects/p/c.jsonl", sized(300, 1000000));
  EXPECT_EQ(scan(LogTool::claude), day("2025-03-04", 1011001));
}

TEST_F(LogScanTest, LinesOfAllLengthsAcrossReads) {
  // Lines from a few bytes to a few hundred kilobytes, so that unfinished lines of every
  // size meet the ends of reads.
  std::vector<std::string> lines;
  uint64_t expect = 0;
  std::mt19937 rng(99);
  for (int i = 0; i < 120; ++i) {
    const size_t pad = i % 3 == 0 ? rng() % 300000 : rng() % 40000;
    lines.push_back(R"({"timestamp":"2025-03-04T10:00:00Z","pad":")" + std::string(pad, 'p') +
                    R"(","message":{"usage":{"output_tokens":)" + std::to_string(i + 1) + "}}}");
    expect += static_cast<uint64_t>(i + 1);
  }
  write_lines(".claude/projects/p/a.jsonl", lines);
  EXPECT_EQ(scan(LogTool::claude), day("2025-03-04", expect));
}

TEST_F(LogScanTest, NonUtf8LineEndsTheFile) {
  const std::string good = codex_line("2025-03-04T10:00:00Z", "1");
  std::string big(400000, 'y');
  write_lines(".codex/sessions/a.jsonl", {good, good, "{\"note\":\"caf\xC3\"}", good});
  // the bad byte sits in a long line that would be skipped anyway
  write_lines(".codex/sessions/b.jsonl", {good, "{\"pad\":\"" + big + "\xFF" + big + "\"}", good});
  // a bad byte far into a block: the lines before it in the block still count
  std::vector<std::string> many(2000, good);
  many.push_back("\xED\xA0\x80");  // an encoded surrogate is not UTF-8
  many.push_back(good);
  write_lines(".codex/sessions/c.jsonl", many);
  write_lines(".codex/sessions/d.jsonl", {good, "{\"text\":\"日本語 ✓ 🎉\"}", good});
  EXPECT_EQ(scan(LogTool::codex), day("2025-03-04", 2 + 1 + 2000 + 2));
}

TEST_F(LogScanTest, MissingHomeOrFoldersGiveNoTotals) {
  EXPECT_TRUE(scan_tool_logs(LogTool::claude, std::nullopt, now_ms_).empty());
  EXPECT_TRUE(scan_tool_logs(LogTool::codex, std::string(), now_ms_).empty());
  EXPECT_TRUE(scan_tool_logs(LogTool::claude, home_.string(), now_ms_).empty());
  write(".claude/projects", "not a folder");
  EXPECT_TRUE(scan_tool_logs(LogTool::claude, home_.string(), now_ms_).empty());
  EXPECT_EQ(day_totals_payload({}), "[]");
  EXPECT_EQ(day_totals_payload({{"2025-01-01", 5}, {"2025-01-02", UINT64_MAX}}),
            R"([{"date":"2025-01-01","tokens":5},{"date":"2025-01-02","tokens":18446744073709551615}])");
}

TEST_F(LogScanTest, JobSendsBothEvents) {
  MemoryShell shell;
  {
    ScopedEnv home("HOME", nullptr);
    scan_conversation_logs(shell.app());
  }
  write_lines(".claude/projects/p/s.jsonl", {claude_line("2025-03-04T10:00:00Z", "m", R"({"input_tokens":3})")});
  write_lines(".codex/sessions/s.jsonl", {codex_line("2025-03-05T10:00:00Z", "4")});
  {
    ScopedEnv home("HOME", home_.c_str());
    scan_conversation_logs(shell.app());
  }
  shell.drain_main();
  std::vector<std::string> seen;
  for (const auto& e : shell.events()) seen.push_back(e.event + " " + e.payload.dump());
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "claude-tokens []",
                      "codex-tokens []",
                      R"(claude-tokens [{"date":"2025-03-04","tokens":3}])",
                      R"(codex-tokens [{"date":"2025-03-05","tokens":4}])",
                  }));
}

// The vector kernels against plain readings of the same rules, on random text made
// of the bytes that matter, across block edges.
const char* plain_string_end(const char* p, const char* end, bool& escaped) {
  auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
  while (p < end) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c == '"') return p;
    if (c < 0x20) return nullptr;
    if (c != '\\') {
      ++p;
      continue;
    }
    escaped = true;
    if (end - p < 2) return nullptr;
    char e = p[1];
    if (e == 'u') {
      if (end - p < 6 || !hex(p[2]) || !hex(p[3]) || !hex(p[4]) || !hex(p[5])) return nullptr;
      p += 6;
    } else if (std::string_view("\"\\/bfnrt").find(e) != std::string_view::npos) {
      p += 2;
    } else {
      return nullptr;
    }
  }
  return nullptr;
}

TEST(LogScanKernels, MatchPlainReadings) {
  ASSERT_GE(log_scan::kernel_variants().size(), 1u);
  std::mt19937 rng(12345);
  // Mostly valid escapes, so that strings run long and escapes straddle the 64-byte
  // blocks; now and then a quote, a control byte or a broken escape.
  const char* pieces[] = {"a", "b", "0", " ", "\xc3\xa9", "u", "\\\\", "\\n", "\\\"", "\\/",
                          "\\u00e9", "\\uD83D", "\\\\\\\""};
  const char* rare[] = {"\"", "\x01", "\\x", "\\u12g4", "\\"};
  // The kernels read two bytes before the string body: the opening quote and one more.
  std::vector<char> buf(2 + 4096 + log_scan::kReadSlack);
  buf[0] = 'x';
  buf[1] = '"';
  for (int round = 0; round < 8000; ++round) {
    std::string text;
    const size_t want_len = rng() % 600;
    // Half the rounds are mostly plain text, where whole blocks hold no escape.
    const unsigned plain_share = round % 2 ? 0 : 12;
    while (text.size() < want_len + log_scan::kReadSlack) {
      const unsigned pick = rng() % (13 + plain_share);
      text += rng() % 400 == 0 ? rare[rng() % 5] : pick < 13 ? pieces[pick] : "plain text ";
    }
    const size_t len = want_len;
    std::copy(text.begin(), text.begin() + static_cast<long>(len + log_scan::kReadSlack), buf.begin() + 2);
    if (len > 0 && rng() % 2) buf[len + 1] = '"';
    const char* b = buf.data() + 2;
    bool e1 = false;
    const char* want = plain_string_end(b, b + len, e1);
    for (const auto& k : log_scan::kernel_variants()) {
      bool e2 = false;
      const char* got = k.string_end(b, b + len, e2);
      ASSERT_EQ(got, want) << k.name << ": " << std::string(b, len);
      if (want) {
        ASSERT_EQ(e2, e1) << k.name << ": " << std::string(b, len);
      }
    }
  }
  const log_scan::Marker marker{"\"usage\"", 4, 6};
  for (int round = 0; round < 5000; ++round) {
    std::string text;
    const size_t len = rng() % 400;
    for (size_t i = 0; i < len; ++i) text += "\"usagexe \""[rng() % 10];
    if (rng() % 2) text.insert(rng() % (text.size() + 1), "\"usage\"");
    const size_t want = std::string_view(text).find("\"usage\"");
    for (const auto& k : log_scan::kernel_variants()) {
      const char* got = k.find_marker(text.data(), text.data() + text.size(), marker);
      ASSERT_EQ(got ? size_t(got - text.data()) : std::string_view::npos, want) << k.name << ": " << text;
    }
  }
}

// Random log text for the block kernels: words, the marker, multi-byte characters and
// now and then a broken sequence, in lines that straddle the 64-byte blocks.
std::string random_lines(std::mt19937& rng, bool broken) {
  const char* pieces[] = {"word ", "x", "\"usage\"", "\"usag", "caf\xC3\xA9", "\xE4\xB8\xAD",
                          "\xF0\x9F\x8E\x89", "\xEF\xBF\xBD", "\xED\x9F\xBF", "\xF4\x8F\xBF\xBF"};
  const char* bad[] = {"\x80", "\xC3", "\xE2\x82", "\xF0\x9F\x8E", "\xC0\xAF", "\xED\xA0\x80",
                       "\xF4\x90\x80\x80", "\xF8\x88\x80\x80", "\xFF", "\xE0\x80\x80", "\xC3\xA9\xA9"};
  std::string text;
  const int lines = 1 + static_cast<int>(rng() % 12);
  for (int l = 0; l < lines; ++l) {
    const size_t len = rng() % 300;
    std::string line;
    while (line.size() < len) line += broken && rng() % 150 == 0 ? bad[rng() % 11] : pieces[rng() % 10];
    text += line + '\n';
  }
  return text;
}

struct Collect final : log_scan::LineSink {
  std::vector<std::string> lines;
  void line(const char* b, const char* e) override { lines.emplace_back(b, e); }
};

// The rules read plainly: lines in order, the first one that is not UTF-8 stops.
std::pair<std::vector<std::string>, bool> plain_marker_lines(std::string_view text) {
  std::vector<std::string> out;
  for (size_t p = 0; p < text.size();) {
    const size_t nl = text.find('\n', p);
    std::string_view line = text.substr(p, nl - p);
    if (!simdjson::validate_utf8(line.data(), line.size())) return {out, false};
    if (line.find("\"usage\"") != std::string_view::npos) out.emplace_back(line);
    p = nl + 1;
  }
  return {out, true};
}

TEST(LogScanIds, EachIdOnceThroughGrowth) {
  log_scan::IdSet ids;
  std::vector<std::string> all;
  for (int i = 0; i < 60000; ++i) all.push_back(fmt::format("msg_01{:020}", i * 7919));
  // Texts that share their first words or differ only in length.
  for (const char* s : {"a", "ab", "abcdefgh", "abcdefghi", "msg_01"}) all.emplace_back(s);
  all.push_back(std::string("abcdefgh\0", 9));
  for (const auto& id : all) {
    ASSERT_TRUE(ids.insert(id)) << id;
    ASSERT_FALSE(ids.insert(id)) << id;  // the same id again at once
  }
  for (const auto& id : all) ASSERT_FALSE(ids.insert(id)) << id;
  EXPECT_EQ(ids.size(), all.size());
}

// Strings of every length up to a few blocks, with one escape, fault or quote at every
// position: short strings are settled inline, longer ones by the kernels.
TEST(LogScanParser, StringsOfAllLengthsAndEscapePositions) {
  constexpr log_scan::KeyPath tree[] = {{"", -1, log_scan::Keep::nothing}, {"t", 0, log_scan::Keep::text}};
  log_scan::LineParser parser(tree);
  struct Insert {
    const char* raw;
    const char* decoded;  // null when the line must not parse
  };
  const Insert inserts[] = {{"", ""},         {"\\n", "\n"},         {"\\\\", "\\"},  {"\\u00e9", "\xC3\xA9"},
                            {"\\x", nullptr}, {"\\u12g4", nullptr}, {"\x01", nullptr}, {"\"", nullptr}};
  for (size_t len = 0; len < 150; ++len) {
    for (size_t at = 0; at <= len; ++at) {
      for (const Insert& ins : inserts) {
        if (ins.raw[0] == 0 && at > 0) continue;
        const std::string body = std::string(at, 'a') + ins.raw + std::string(len - at, 'b');
        const std::string line = R"({"t":")" + body + "\"}";
        std::string buf = "xx" + line + std::string(log_scan::kReadSlack, 'z');
        const char* b = buf.data() + 2;
        const bool ok = parser.parse(b, b + line.size());
        ASSERT_EQ(ok, ins.decoded != nullptr) << line;
        if (ok) {
          ASSERT_EQ(parser.text(1), std::string(at, 'a') + ins.decoded + std::string(len - at, 'b')) << line;
        }
      }
    }
  }
}

TEST(LogScanKernels, MarkerLinesMatchPlainReadings) {
  std::mt19937 rng(777);
  const log_scan::Marker marker{"\"usage\"", 4, 6};
  for (int round = 0; round < 6000; ++round) {
    const std::string text = random_lines(rng, round % 3 != 0);
    // Bytes before and junk after the input, which must not count: a marker, a broken
    // sequence, a line feed.
    // The bytes before hold a marker and a broken sequence too.
    std::string buf = std::string(log_scan::kReadBefore - 11, 'x') + "\"usage\"\xE2\x82\xFF\n" + text +
                      "\"usage\"\xE2\x82\n\x80" + std::string(80, 'y');
    const char* b = buf.data() + log_scan::kReadBefore;
    const char* e = b + text.size();
    const auto want = plain_marker_lines(text);
    for (const auto& k : log_scan::kernel_variants()) {
      Collect got;
      const bool ok = log_scan::marker_lines(b, e, marker, got, k.next_marker_line);
      ASSERT_EQ(ok, want.second) << k.name << ": " << text;
      ASSERT_EQ(got.lines, want.first) << k.name << ": " << text;
      // Without a marker line the kernel checks every byte of the input at once.
      const log_scan::MarkerLine m = k.next_marker_line(b, e, marker);
      if (!m.hit) {
        ASSERT_EQ(m.bad, !simdjson::validate_utf8(text.data(), text.size())) << k.name << ": " << text;
      }
    }
  }
  // Every sequence at every place around the block edges, between plain ASCII.
  const char* sequences[] = {"\xC3\xA9", "\xE4\xB8\xAD", "\xF0\x9F\x8E\x89", "\xC3", "\xE2\x82",
                             "\xF0\x9F\x8E", "\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xC1\xBF"};
  for (const char* seq : sequences) {
    for (size_t at = 0; at < 140; ++at) {
      const std::string text = std::string(at, 'a') + seq + std::string(150, 'b') + "\n";
      const std::string buf = std::string(log_scan::kReadBefore - 1, 'x') + "\n" + text + std::string(80, 'y');
      const bool valid = simdjson::validate_utf8(text.data(), text.size());
      for (const auto& k : log_scan::kernel_variants()) {
        const log_scan::MarkerLine m = k.next_marker_line(buf.data() + log_scan::kReadBefore, buf.data() + log_scan::kReadBefore + text.size(), marker);
        ASSERT_EQ(m.bad, !valid) << k.name << " at " << at << ": " << text;
      }
    }
  }
}

}  // namespace
}  // namespace bv
