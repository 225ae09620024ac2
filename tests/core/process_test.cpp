// The child-process runner against real children: small shell scripts written into
// a temporary folder that is put first on PATH.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Puts the test's "bin" folder ahead of the real PATH, so scripts are started by bare name while
// sh, head and sleep are still found. TMPDIR points to "work", which is also where `run` is
// expected to start its children.
class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root_ / "bin");
    fs::create_directories(root_ / "work");
    if (const char* p = std::getenv("PATH")) old_path_ = p;
    ::setenv("PATH", ((root_ / "bin").string() + ":" + old_path_).c_str(), 1);
    if (const char* t = std::getenv("TMPDIR")) old_tmpdir_ = t;
    ::setenv("TMPDIR", (root_ / "work").c_str(), 1);
  }
  void TearDown() override {
    ::setenv("PATH", old_path_.c_str(), 1);
    if (old_tmpdir_) {
      ::setenv("TMPDIR", old_tmpdir_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }

  // Writes an executable shell script named `name` into the PATH folder.
  void script(const std::string& name, const std::string& body) {
    fs::path path = root_ / "bin" / name;
    // The temporary stream closes the file at the end of this statement. That matters because
    // Linux refuses to execute a file still open for writing.
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(path, fs::perms::owner_all);
  }

  // Runs a program to its end and gives its captured output. The fixed label "tool" is what the
  // error texts are compared with.
  std::expected<bv::CliOutput, std::string> run(const std::string& program,
                                                std::vector<std::string> args = {},
                                                bv::EnvPairs env = {},
                                                std::chrono::nanoseconds timeout = 10s) {
    return bv::block_on(bv::run_cli(program, std::move(args), std::move(env), timeout, "tool"));
  }

  // Reads every line of a command's stdout.
  static std::vector<std::string> lines_of(bv::Command command) {
    auto child = command.stdout_mode(bv::Stdio::pipe).spawn();
    EXPECT_TRUE(child.has_value());
    if (!child) return {};
    auto reader = bv::stdout_line_reader(*child->take_stdout());
    // This lambda is a coroutine that uses its captures by reference after suspending. It is safe
    // to call in place because the closure lives until `block_on` returns; storing just the task
    // would leave it dangling.
    return bv::block_on([&]() -> bv::Task<std::vector<std::string>> {
      std::vector<std::string> lines;
      for (;;) {
        auto line = co_await reader.next_line();
        if (line.status != bv::LineReader::Status::line) break;
        lines.push_back(line.text);
      }
      // Output has ended by now, but the child still has to be waited for so it is collected.
      co_await child->wait();
      co_return lines;
    }());
  }

  std::string read_text(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Gone, or a zombie waiting for a reaper that is not ours.
  static bool process_gone_now(pid_t pid) {
    // Signal 0 delivers nothing and just tests whether the process can be signalled.
    if (::kill(pid, 0) != 0) return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The command name stands in parentheses and may itself hold spaces or ")", so the search
    // starts from the end. In "12 (sleep) Z 1" the state letter is two characters past the last
    // parenthesis. An empty line means the process went away in between.
    auto close = line.rfind(')');
    return close == std::string::npos || line.substr(close + 2, 1) == "Z";
  }
  // A signalled process takes a moment to die after kill() returns.
  static bool process_gone(pid_t pid) {
    // Polls for about five seconds at most, well under the 30 seconds the test children sleep, so
    // one that ends by itself is not taken for a killed one.
    for (int i = 0; i < 500; ++i) {
      if (process_gone_now(pid)) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  // Waits for a file the child writes in the background.
  pid_t pid_from(const fs::path& file) {
    // If the file is still empty after about five seconds, `std::stol` throws and the test fails.
    for (int i = 0; i < 500 && read_text(file).empty(); ++i) std::this_thread::sleep_for(10ms);
    return static_cast<pid_t>(std::stol(read_text(file)));
  }

  bv::testing::TempDir temp_{"bv-proc"};
  const fs::path& root_ = temp_.path();
  std::string old_path_;
  // Keeps an unset TMPDIR apart from an empty one, so TearDown can restore either.
  std::optional<std::string> old_tmpdir_;
};

TEST_F(ProcessTest, ExitCodesAndSeparateStreams) {
  script("tool-exit", "echo \"out $1\"; echo \"err $1\" >&2; exit \"$1\"");
  // 255 is the largest exit status a child can report, and a nonzero status is still a result
  // rather than an error.
  for (int code : {0, 3, 255}) {
    auto out = run("tool-exit", {std::to_string(code)});
    ASSERT_TRUE(out.has_value()) << out.error();
    EXPECT_EQ(out->stdout, "out " + std::to_string(code) + "\n");
    EXPECT_EQ(out->stderr, "err " + std::to_string(code) + "\n");
    EXPECT_EQ(out->code, code);
  }
}

TEST_F(ProcessTest, SignalEndHasNoCodeButKeepsOutput) {
  // The shell kills itself, so there is no exit status to report, and the text it wrote earlier
  // must survive.
  script("tool-signal", "echo before; kill -KILL $$");
  auto out = run("tool-signal");
  ASSERT_TRUE(out.has_value()) << out.error();
  EXPECT_EQ(out->stdout, "before\n");
  EXPECT_FALSE(out->code.has_value());
}

TEST_F(ProcessTest, InvalidUtf8IsReplaced) {
  // The octal bytes are 0xFF and 0xC0, which never occur in UTF-8, and 0xC3, a lead byte cut off
  // by the end of the output.
  script("tool-bytes", "printf 'a\\377b\\303'; printf '\\300z' >&2");
  auto out = run("tool-bytes");
  ASSERT_TRUE(out.has_value()) << out.error();
  // Each bad byte becomes U+FFFD, encoded EF BF BD. The literal is split because a hex escape
  // would otherwise take the following "b" as another digit.
  EXPECT_EQ(out->stdout, "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
  EXPECT_EQ(out->stderr, "\xEF\xBF\xBDz");
}

TEST_F(ProcessTest, CaptureIsBoundedPerStream) {
  // Writes the given number of "x" bytes to stdout or stderr, chosen by the descriptor in the
  // second argument.
  script("tool-size", "head -c \"$1\" /dev/zero | tr '\\0' x >&\"$2\"");
  struct Case {
    size_t written;
    int fd;
    size_t kept;
  };
  // The last case shows the excess is drained: a full pipe would stall the child.
  for (auto c : {Case{262144, 1, 262144}, Case{262145, 1, 262144}, Case{262145, 2, 262144},
                 Case{3000000, 1, 262144}}) {
    auto out = run("tool-size", {std::to_string(c.written), std::to_string(c.fd)});
    ASSERT_TRUE(out.has_value()) << out.error();
    const std::string& kept = c.fd == 1 ? out->stdout : out->stderr;
    EXPECT_EQ(kept, std::string(c.kept, 'x')) << c.written << " bytes on fd " << c.fd;
    // The status is that of `tr`, the last command in the pipeline, so 0 shows it could write
    // everything and was not ended by a closed pipe.
    EXPECT_EQ(out->code, 0);
  }
}

TEST_F(ProcessTest, GrandchildLeftInGroupIsEndedAfterExit) {
  fs::path pid_file = root_ / "grandchild.pid";
  // An ignored TERM stays ignored across exec, so the sleeping grandchild ends just by a stronger
  // signal. Its streams are redirected away from the capture pipes, so it cannot hold them open
  // after the script exits.
  script("tool-leaves",
         "sh -c 'trap \"\" TERM; exec sleep 30' >/dev/null 2>&1 </dev/null &\n"
         "echo $! > '" + pid_file.string() + "'\nexit 0");
  auto out = run("tool-leaves");
  ASSERT_TRUE(out.has_value()) << out.error();
  EXPECT_EQ(out->code, 0);
  // The script's own exit status is 0, yet the background process must be gone long before its 30
  // seconds are over.
  EXPECT_TRUE(process_gone(pid_from(pid_file)));
}

TEST_F(ProcessTest, TimeOutEndsTheWholeGroup) {
  fs::path pid_file = root_ / "grandchild.pid";
  // Both the shell and its background child ignore TERM, and here the child keeps the capture
  // pipes open. The run has to end without either of them cooperating.
  script("tool-hangs",
         "trap '' TERM\n"
         "sh -c 'trap \"\" TERM; exec sleep 30' &\n"
         "echo $! > '" + pid_file.string() + "'\n"
         "echo started\nwhile :; do sleep 1; done");
  // The limit leaves the script time to write the pid file, which the last check needs.
  auto out = run("tool-hangs", {}, {}, 1500ms);
  ASSERT_FALSE(out.has_value());
  // A timeout gives just the labelled error; the "started" line already printed is not handed
  // back.
  EXPECT_EQ(out.error(), "tool timed out");
  EXPECT_TRUE(process_gone(pid_from(pid_file)));
}

TEST_F(ProcessTest, StartFailureNamesTheLabel) {
  script("not-executable", "exit 0");
  fs::permissions(root_ / "bin" / "not-executable", fs::perms::owner_read | fs::perms::owner_write);
  // Covers a name not found on PATH, a missing absolute path and a file without execute
  // permission. They share one message, which holds the label but neither program nor cause.
  for (const std::string program : {"no-such-tool-here", "/no/such/dir/tool", "not-executable"}) {
    auto out = run(program);
    ASSERT_FALSE(out.has_value()) << program;
    EXPECT_EQ(out.error(), "tool: could not start") << program;
  }
}

TEST_F(ProcessTest, EnvPairsAddToOwnEnvironmentInTempFolder) {
  ::setenv("BV_INHERITED", "kept", 1);
  ::setenv("BV_REPLACED", "old", 1);
  // `cat` returns once stdin is at its end, so the last word appears just when the child gets no
  // open input; otherwise the run would time out.
  script("tool-env", "echo \"$BV_INHERITED $BV_REPLACED $BV_ADDED\"; pwd; cat >/dev/null; echo stdin-closed");
  // BV_REPLACED is given twice to show that the later pair wins, both over the earlier one and
  // over the inherited "old".
  auto out = run("tool-env", {}, {{"BV_REPLACED", "first"}, {"BV_ADDED", "1"}, {"BV_REPLACED", "new"}});
  ASSERT_TRUE(out.has_value()) << out.error();
  EXPECT_EQ(out->stdout, "kept new 1\n" + (root_ / "work").string() + "\nstdin-closed\n");
}

TEST_F(ProcessTest, ArgumentsArePassedUntouched) {
  script("tool-args", "for a in \"$@\"; do echo \"[$a]\"; done");
  // A shell in between would expand "$HOME" and "*" and split the two words. The brackets make the
  // empty argument visible.
  auto out = run("tool-args", {"", "two words", "$HOME", "*"});
  ASSERT_TRUE(out.has_value()) << out.error();
  EXPECT_EQ(out->stdout, "[]\n[two words]\n[$HOME]\n[*]\n");
}

TEST_F(ProcessTest, CliChildEnvRebuildsTheEnvironment) {
  ::setenv("HOME", "/home/someone", 1);
  ::setenv("USER", "someone", 1);
  ::unsetenv("LOGNAME");
  ::setenv("LANG", "bad\xFFvalue", 1);
  ::setenv("CODEX_HOME", "/codex/home", 1);
  ::setenv("BV_SECRET", "not-passed", 1);

  // The absolute path lets the command start whatever PATH the rebuilt environment holds.
  bv::Command command("/usr/bin/env");
  bv::cli_child_env(command, "CODEX_HOME");
  auto lines = lines_of(command);
  // The order in which `env` prints its variables is not part of what is tested.
  std::sort(lines.begin(), lines.end());
  // This is the complete list, so an extra variable fails too. BV_SECRET is not passed on, LOGNAME
  // is unset, and LANG is dropped because its value is not valid UTF-8. PATH is a new list
  // starting in the home folder, without the fixture's "bin".
  std::vector<std::string> expected = {
      "CODEX_HOME=/codex/home",
      "HOME=/home/someone",
      "PATH=/home/someone/.local/bin:/home/linuxbrew/.linuxbrew/bin:/usr/local/bin:/usr/bin:/bin:"
      "/usr/sbin:/sbin",
      "TMPDIR=" + (root_ / "work").string(),
      "USER=someone",
  };
  EXPECT_EQ(lines, expected);

  // Without a home the first entry is "/.local/bin"; the caller's pair comes last and wins.
  ::unsetenv("HOME");
  ::unsetenv("USERPROFILE");
  bv::Command bare("/usr/bin/env");
  bv::cli_child_env(bare);
  bare.env("CODEX_HOME", "/account/folder");
  lines = lines_of(bare);
  // Here CODEX_HOME was not asked for in `cli_child_env`; the value comes from the pair added
  // afterwards, not from "/codex/home" in the test's own environment.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "CODEX_HOME=/account/folder"), lines.end());
  auto path = std::find_if(lines.begin(), lines.end(), [](auto& l) { return l.starts_with("PATH="); });
  ASSERT_NE(path, lines.end());
  EXPECT_TRUE(path->starts_with("PATH=/.local/bin:")) << *path;
}

TEST_F(ProcessTest, NicedLaunchRunsAtPriorityFifteen) {
  // `nice` without arguments prints the niceness it runs at, so the script reports its own
  // priority along with its arguments.
  script("claude", "echo \"$(nice) $*\"");
  errno = 0;
  int base = ::getpriority(PRIO_PROCESS, 0);
  auto command = bv::claude_niced_command(root_ / "bin" / "claude", {"-p", "/usage"});
  auto lines = lines_of(std::move(command));
  ASSERT_EQ(lines.size(), 1u);
  // The 15 is added to the test's own niceness and capped at 19, the highest value: 0 gives 15,
  // while 10 gives 19 rather than 25.
  EXPECT_EQ(lines[0], std::to_string(std::min(19, base + 15)) + " -p /usage");
}

TEST_F(ProcessTest, LineReaderGivesWholeLines) {
  std::string long_line(20000, 'y');
  // Covers a CRLF ending, an empty line, a line of 20000 characters and a last line without a
  // newline. The line ending is removed, and the unfinished tail still counts as a line.
  script("tool-lines", "printf 'a\\r\\nb\\n\\n'; printf '%s\\n' '" + long_line + "'; printf 'tail'");
  auto lines = lines_of(bv::Command("tool-lines"));
  EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", "", long_line, "tail"}));
}

TEST_F(ProcessTest, LineDeadlineLosesNothing) {
  script("tool-slow", "printf 'par'; sleep 1; echo 'tial'; echo next");
  auto child = bv::Command("tool-slow").stdout_mode(bv::Stdio::pipe).spawn();
  ASSERT_TRUE(child.has_value());
  auto reader = bv::stdout_line_reader(*child->take_stdout());
  auto [first, second, third] = bv::block_on([&]() -> bv::Task<std::array<bv::LineReader::Line, 3>> {
    // The deadline passes while "par" has arrived without its newline. The reader has to keep
    // those bytes, so the next call can join them with "tial".
    auto a = co_await reader.next_line(std::chrono::steady_clock::now() + 100ms);
    auto b = co_await reader.next_line();
    auto c = co_await reader.next_line();
    co_return std::array{a, b, c};
  }());
  EXPECT_EQ(first.status, bv::LineReader::Status::timeout);
  EXPECT_EQ(second.text, "partial");
  EXPECT_EQ(third.text, "next");
}

TEST_F(ProcessTest, StdinPipeAndWaitDeadline) {
  auto child = bv::Command("cat").stdin_mode(bv::Stdio::pipe).stdout_mode(bv::Stdio::pipe).spawn();
  ASSERT_TRUE(child.has_value());
  auto in = child->take_stdin();
  auto reader = bv::stdout_line_reader(*child->take_stdout());
  auto [early, line, waited] = bv::block_on(
      [&]() -> bv::Task<std::tuple<bv::Child::Wait, std::string, bv::Child::Wait>> {
        // `cat` is still waiting for input, so this wait runs out. It must leave the child usable
        // for the steps that follow.
        auto still_running = co_await child->wait(std::chrono::steady_clock::now() + 50ms);
        auto written = co_await in->write_all("hello\n");
        EXPECT_TRUE(written.has_value());
        auto got = co_await reader.next_line();
        // Closing the pipe gives `cat` its end of input. Without it the child would keep running
        // and the next wait would reach its deadline.
        in->close();
        auto ended = co_await child->wait(std::chrono::steady_clock::now() + 10s);
        co_return std::tuple{still_running, got.text, ended};
      }());
  EXPECT_EQ(early.status, bv::Child::WaitStatus::timeout);
  EXPECT_EQ(line, "hello");
  ASSERT_EQ(waited.status, bv::Child::WaitStatus::exited);
  // `raw` is a system wait status, so the exit code has to be taken out with the macros.
  EXPECT_TRUE(WIFEXITED(waited.raw) && WEXITSTATUS(waited.raw) == 0);
}

TEST_F(ProcessTest, DroppedChildIsKilled) {
  pid_t pid = 0;
  {
    auto child = bv::Command("sleep").arg("30").spawn();
    ASSERT_TRUE(child.has_value());
    pid = child->pid();
    // Checks that the child is alive first; otherwise a failed start would look like a successful
    // kill.
    EXPECT_FALSE(process_gone_now(pid));
  }
  // Leaving the block destroyed the child object, which must end the process well before its 30
  // seconds are up.
  EXPECT_TRUE(process_gone(pid));
}

TEST_F(ProcessTest, KillChildWithoutPidDoesNothing) {
  bv::block_on(bv::kill_child(std::nullopt));
  // To kill(), pid 0 means the caller's whole process group, so passing it on would signal the
  // test run itself.
  bv::block_on(bv::kill_child(0));
  SUCCEED();
}

TEST(NextDayAfter, Table) {
  constexpr int64_t kDay = 86400000;
  // Days since 1970-01-01 times the milliseconds in a day. The next constant is 365 days later,
  // and 2028-02-29 is another 365 + 60 days on.
  constexpr int64_t k2025_12_31 = 20453 * kDay;  // 2025-12-31T00:00Z
  constexpr int64_t k2026_12_31 = 20818 * kDay;
  constexpr int64_t k2028_02_29 = 21243 * kDay;
  struct Case {
    unsigned month, day;
    std::vector<int> years;
    int64_t after;
    std::optional<int64_t> want;
  };
  // The years are tried in the order given, and the first real date later than `after` is the
  // answer. For 29 February, 2027 is passed over and 2028 gives day 21243. Impossible dates and an
  // empty year list give nullopt.
  const Case cases[] = {
      {2, 29, {2025, 2026}, 0, std::nullopt},
      {2, 29, {2027, 2028}, 0, k2028_02_29},
      {12, 31, {2025, 2026}, k2025_12_31 + 1, k2026_12_31},
      {12, 31, {2025, 2026}, k2025_12_31 - 1, k2025_12_31},
      {12, 31, {2025, 2026}, k2025_12_31, k2026_12_31},  // strictly after
      {4, 31, {2025, 2026}, 0, std::nullopt},
      {13, 1, {2025}, 0, std::nullopt},
      {1, 0, {2025}, 0, std::nullopt},
      {1, 1, {}, 0, std::nullopt},
      {1, 1, {2026, 2025}, 0, 20454 * kDay},  // the given order decides
  };
  for (const auto& c : cases)
    EXPECT_EQ(bv::next_day_after(c.month, c.day, c.years, c.after), c.want)
        << c.month << "-" << c.day << " after " << c.after;
}

TEST(ValidShortToken, Table) {
  // Accepts 1 to 39 ASCII letters, digits and hyphens. A hyphen may end the text but not start it.
  const std::pair<std::string, bool> cases[] = {
      {"a", true},
      {"octo-cat-", true},
      {"-octocat", false},
      {std::string(39, 'a'), true},
      {std::string(40, 'a'), false},
      {"octo_cat", false},
      {"", false},
      {"Octo9", true},
      {"caf\xC3\xA9", false},
      {"octo cat", false},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(bv::valid_short_token(text), want) << text;
}

TEST(KiroPattern, CompilesOnceAndMatches) {
  // One slot per pattern, paired by index. A slot keeps the compiled expression for later calls,
  // so it must not be used with a different pattern.
  static bv::PatternSlot slots[std::size(bv::kKiroPatterns)];
  for (size_t i = 0; i < std::size(bv::kKiroPatterns); ++i)
    EXPECT_TRUE(bv::kiro_pattern(slots[i], bv::kKiroPatterns[i]).ok()) << i;

  // Concurrent first use of one slot gives every caller the same expression.
  static bv::PatternSlot shared;
  // Sized before the threads start, and each thread writes just its own element, so no lock is
  // needed.
  std::vector<const bv::Regex*> seen(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&seen, i] { seen[i] = &bv::kiro_pattern(shared, bv::kKiroPatterns[3]); });
  for (auto& t : threads) t.join();
  // Equal addresses show that the race produced one shared expression rather than one per thread.
  for (auto* p : seen) EXPECT_EQ(p, seen[0]);

  // The escapes are two full-block characters (U+2588), as drawn in a progress bar; group 1 holds
  // the number without the percent sign.
  auto bar = bv::kiro_pattern(slots[3], bv::kKiroPatterns[3]).find("Usage \xE2\x96\x88\xE2\x96\x88 42%");
  ASSERT_TRUE(bar.has_value());
  EXPECT_EQ((*bar)[1], "42");
  // Removes the terminal colour sequences around the text and leaves "ok".
  EXPECT_EQ(bv::kiro_pattern(slots[0], bv::kKiroPatterns[0]).replace_all("\x1B[1;32mok\x1B[0m", ""), "ok");
  // The label is found on an indented second line, and the capture stops before the space and bar
  // that follow the plan name.
  auto plan = bv::kiro_pattern(slots[5], bv::kKiroPatterns[5]).find("x\n  Plan: KIRO PRO | y");
  ASSERT_TRUE(plan.has_value());
  EXPECT_EQ((*plan)[1], "KIRO PRO");
}

}  // namespace
