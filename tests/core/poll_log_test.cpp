// Poll log lines: place, format, folder creation and whole lines under concurrent appends.
#include "core/poll_log.hpp"

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/clock.hpp"
#include "core/files.hpp"
#include "tests/support/temp_dir.hpp"

namespace bv {
namespace {

namespace fs = std::filesystem;

// Points the log into a fresh temporary folder. SetUp assigns all three variables again for each
// test, so a test may change them freely. The "state/deep" folder is not created here, which
// leaves that to the first append.
class PollLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("HOME", (root_ / "home").c_str(), 1);
    unsetenv("USERPROFILE");
    setenv("XDG_STATE_HOME", (root_ / "state" / "deep").c_str(), 1);
  }
  // A log that cannot be read gives "", so a missing file shows up as a failed comparison.
  std::string log_text() { return read_file(poll_log_path()).value_or(""); }

  bv::testing::TempDir temp_{"poll-log-test"};
  // Refers into `temp_`, which therefore has to be declared first.
  const fs::path& root_ = temp_.path();
};

TEST_F(PollLogTest, LinesCarryTruncatedSecondsAndCreateTheFolder) {
  EXPECT_EQ(poll_log_path(), root_ / "state" / "deep" / "Brimvane Zorovoz" / "poll.log");
  // In milliseconds: 1700000000999 becomes 1700000000, cut rather than rounded up. One millisecond
  // later the stamp is 1700000001.
  ClockOverride clock(1'700'000'000'999);
  append_poll_log("started");
  clock.set_wall(1'700'000'001'000);
  // A newline inside the message is written as it is, so one entry can span two lines; an empty
  // message still gets its stamp and space.
  append_poll_log("two\nlines");
  append_poll_log("");
  EXPECT_EQ(log_text(), "1700000000 started\n1700000001 two\nlines\n1700000001 \n");
}

TEST_F(PollLogTest, EmptyHomeFallsBackToUserProfile) {
  unsetenv("XDG_STATE_HOME");
  setenv("HOME", "", 1);
  setenv("USERPROFILE", (root_ / "profile").c_str(), 1);
  append_poll_log("hello");
  const fs::path expected = root_ / "profile" / ".local/state" / "Brimvane Zorovoz" / "poll.log";
  EXPECT_EQ(poll_log_path(), expected);
  // The real clock runs here, so just the end of the line can be compared.
  EXPECT_TRUE(read_file(expected).value_or("").ends_with(" hello\n"));
}

TEST_F(PollLogTest, NoHomeLogsNothing) {
  unsetenv("XDG_STATE_HOME");
  unsetenv("HOME");
  append_poll_log("lost");
  EXPECT_TRUE(poll_log_path().empty());
  // An empty root shows that not even a folder was made.
  EXPECT_TRUE(fs::is_empty(root_));
}

TEST_F(PollLogTest, ConcurrentAppendsKeepLinesWhole) {
  constexpr int kThreads = 8;
  constexpr int kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) {
        // Each thread repeats its own letter 400 times, so a mix of two writes shows up as a
        // foreign letter or a wrong length.
        append_poll_log(fmt::format("t{}-{} {}", t, i, std::string(400, static_cast<char>('a' + t))));
      }
    });
  }
  for (auto& th : threads) th.join();

  // Each line: "<seconds> t<thread>-<index> <400 copies of the thread's letter>".
  std::set<std::string> seen;
  const std::string text = log_text();
  // Text after the last newline is not visited; a cut-off final line would leave the id count
  // short.
  for (size_t from = 0, end; (end = text.find('\n', from)) != std::string::npos; from = end + 1) {
    const std::string line = text.substr(from, end - from);
    const size_t first = line.find(' ');
    const size_t second = line.find(' ', first + 1);
    ASSERT_NE(second, std::string::npos) << line;
    const std::string id = line.substr(first + 1, second - first - 1);
    ASSERT_TRUE(id.size() > 2 && id[0] == 't') << line;
    // Reads one digit as the thread number, so this holds for at most ten threads: "t3-17" must
    // carry 400 times 'd'.
    EXPECT_EQ(line.substr(second + 1), std::string(400, static_cast<char>('a' + (id[1] - '0'))));
    seen.insert(id);
  }
  // 8 threads with 200 lines each must give 1600 different ids, so a lost line is noticed.
  EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kLines));
}

}  // namespace
}  // namespace bv
