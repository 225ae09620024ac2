// One wake run of a real child: what it is handed, what is kept of its output, the
// time limit, the group clean-up and the failure line.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "core/async.hpp"
#include "tests/wake/fake_tool.hpp"
#include "wake/tool_run.hpp"

namespace bv {
namespace {

using testing::FakeTools;
using testing::LogLines;
using Kind = WakeRunOutcome::Kind;
using std::chrono::seconds;

// One fake tool folder, one temporary folder and one log per test, so the records and log lines
// belong to the runs of that test alone.
struct Fixture {
  FakeTools tools;
  testing::TempDir temp{"wake-tmp"};
  LogLines log;
  WakeIo io() { return WakeIo{temp.path(), log.sink()}; }
  // Runs one child to its end. The short default limit suits scripts that exit at once. Without
  // var the child gets no value for CLAUDE_CONFIG_DIR.
  WakeRunOutcome run(const std::filesystem::path& tool, std::vector<std::string> args,
                     std::chrono::nanoseconds limit = seconds(1),
                     std::optional<std::string> var = std::nullopt) {
    WakeRun r{tool, std::move(args), "CLAUDE_CONFIG_DIR", std::move(var), limit};
    return block_on(run_wake_cli(std::move(r), io()));
  }
};

// True when the process no longer exists or is a zombie. A killed grandchild can stay a zombie
// until its new parent collects it, and kill with signal 0 still succeeds on that.
bool process_gone(pid_t pid) {
  if (::kill(pid, 0) != 0) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The name in the stat line is in parentheses and may contain some itself, so the last one is
  // searched. In "12 (sleep) Z 1" the state letter stands two places after it.
  const size_t paren = line.rfind(')');
  return paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] == 'Z';
}

TEST(WakeRun, FailuresAreJudgedAndLoggedByteForByte) {
  struct Case {
    const char* body;
    std::vector<std::string> args;
    std::optional<int> code;
    std::string line;  // after "run failed tool=tool "
  };
  // stderr is quoted when it has text, otherwise stdout with its lines joined by a bar. Blank
  // stderr counts as none, and silence on both gives "(nothing)". A child ended by a signal has no
  // code and shows a dash. The arguments "debug models" make the kind a list.
  const Case cases[] = {
      {"echo 'usage limit reached' >&2; exit 3", {"exec"}, 3,
       "code=3 stderr=\"usage limit reached\" kind=request"},
      {"kill -TERM $$", {"exec"}, std::nullopt, "code=- stdout=\"(nothing)\" kind=request"},
      {"echo 'first'; echo '  ' >&2; echo 'the end'; exit 1", {"exec"}, 1,
       "code=1 stdout=\"first | the end\" kind=request"},
      {"echo nope >&2; exit 2", {"debug", "models"}, 2, "code=2 stderr=\"nope\" kind=list"},
  };
  for (const Case& c : cases) {
    Fixture f;
    const auto tool = f.tools.add("tool", c.body);
    const WakeRunOutcome out = f.run(tool, c.args);
    EXPECT_EQ(out.kind, Kind::finished) << c.body;
    EXPECT_EQ(out.code, c.code) << c.body;
    // Compares the whole log, so a second line would fail as well.
    EXPECT_EQ(f.log.lines(), std::vector<std::string>{"run failed tool=tool " + c.line}) << c.body;
  }
}

TEST(WakeRun, ChildGetsCleanEnvironmentNeutralFolderAndNullStdin) {
  Fixture f;
  const auto tool = f.tools.add("claude", "echo fine; exit 0");
  const WakeRunOutcome out = f.run(tool, {"-p", "OK", "--tools", ""}, seconds(5), "/acct/dir");
  ASSERT_EQ(out.kind, Kind::finished);
  EXPECT_EQ(out.code, 0);
  EXPECT_EQ(out.stdout, "fine\n");
  EXPECT_TRUE(f.log.lines().empty());
  // The empty argument must arrive as an argument of its own; dropping it would leave --tools
  // without its value.
  EXPECT_EQ(f.tools.args("claude"), (std::vector<std::string>{"-p", "OK", "--tools", ""}));
  // The child records its folder with links resolved, so the expected path is resolved too.
  EXPECT_EQ(f.tools.record("claude", 0, "dir"),
            std::filesystem::canonical(f.temp.path() / "brimvane-autostart").string());
  EXPECT_EQ(f.tools.record("claude", 0, "stdin"), "/dev/null");
  const auto env = f.tools.env("claude");
  bool path_set = false, var_set = false;
  for (const std::string& e : env) {
    // rfind with position 0 tests for a prefix: 0 means that the variable is there.
    EXPECT_NE(e.rfind("BV_TEST_CANARY=", 0), 0u) << "the canary reached the child";
    // Other folders may stand before the system ones in PATH, so the text is searched anywhere in
    // the value.
    path_set = path_set || (e.rfind("PATH=", 0) == 0 && e.find("/usr/bin:/bin") != std::string::npos);
    var_set = var_set || e == "CLAUDE_CONFIG_DIR=/acct/dir";
  }
  EXPECT_TRUE(path_set);
  EXPECT_TRUE(var_set);
}

TEST(WakeRun, TimeLimitEndsTheGroupAndGrandchildren) {
  Fixture f;
  // The script leaves a child of its own in the background and notes its process id. Both sleeps
  // far outlast the one second limit.
  const auto tool = f.tools.add("tool", "sleep 30 & echo $! > \"$rec/grandchild\"; sleep 30");
  const auto start = std::chrono::steady_clock::now();
  const WakeRunOutcome out = f.run(tool, {"exec"}, seconds(1));
  EXPECT_EQ(out.kind, Kind::timed_out);
  // Well below the 30 seconds of the sleeps, so the run did not wait for them.
  EXPECT_LT(std::chrono::steady_clock::now() - start, seconds(10));
  const pid_t grandchild = std::stoi(f.tools.record("tool", 0, "grandchild"));
  EXPECT_TRUE(process_gone(grandchild));
  // A run stopped by the limit writes no failure line; that line is for children that ended by
  // themselves.
  EXPECT_TRUE(f.log.lines().empty());
}

TEST(WakeRun, GrandchildHoldingThePipesDoesNotHoldTheRun) {
  Fixture f;
  // The background sleep inherits both pipes and keeps them open for 30 seconds. A run that waited
  // for their end would hit the 20 second limit and be timed out instead of finished.
  const auto tool = f.tools.add("tool", "sleep 30 & echo $! > \"$rec/grandchild\"; echo done; exit 0");
  const WakeRunOutcome out = f.run(tool, {"exec"}, seconds(20));
  EXPECT_EQ(out.kind, Kind::finished);
  EXPECT_EQ(out.code, 0);
  EXPECT_EQ(out.stdout, "done\n");
  // The group is cleaned up after a normal exit too.
  EXPECT_TRUE(process_gone(std::stoi(f.tools.record("tool", 0, "grandchild"))));
}

TEST(WakeRun, HugeOutputKeepsHeadAndTailWithoutBlocking) {
  Fixture f;
  // 50 MiB on stdout and 100000 bytes on stderr are more than a pipe holds, so the child could not
  // finish unless both were read all the time.
  const auto tool = f.tools.add(
      "tool", "head -c 52428800 /dev/zero | tr '\\0' a; echo END; head -c 100000 /dev/zero | tr '\\0' e >&2; echo ERR >&2; exit 1");
  const WakeRunOutcome out = f.run(tool, {"exec"}, seconds(60));
  ASSERT_EQ(out.kind, Kind::finished);
  EXPECT_EQ(out.code, 1);
  // stdout keeps its beginning and its end apart, while stderr keeps its end alone, where the last
  // message stands. The closing words show that the tails follow the output to its last byte.
  EXPECT_EQ(out.stdout.size(), kWakeStdoutHead);
  EXPECT_EQ(out.stdout_tail.size(), kWakeTail);
  EXPECT_TRUE(out.stdout_tail.ends_with("aEND\n"));
  EXPECT_EQ(out.stderr.size(), kWakeTail);
  EXPECT_TRUE(out.stderr.ends_with("eERR\n"));
}

TEST(WakeRun, MissingProgramIsNotStartedAndUnwritableTempStillRuns) {
  Fixture f;
  // A program that cannot be started is its own kind of outcome, without a failure line.
  EXPECT_EQ(f.run(f.tools.folder() / "absent", {}).kind, Kind::not_started);
  EXPECT_TRUE(f.log.lines().empty());

  // A file where the working folder would go: the run falls back to the folder itself.
  Fixture g;
  ASSERT_TRUE(write_file_atomic(g.temp.path() / "brimvane-autostart", "x"));
  const auto tool = g.tools.add("tool", "exit 0");
  EXPECT_EQ(g.run(tool, {}).code, 0);
  EXPECT_EQ(g.tools.record("tool", 0, "dir"), g.temp.path().string());
}

}  // namespace
}  // namespace bv
