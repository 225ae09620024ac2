// The terminal sign-in: the shell line, the choice of terminal from the values handed
// in, and a real launch through a fake terminal that runs the line with sh.
#include <algorithm>
#include <fstream>

#include <gtest/gtest.h>

#include "providers/terminal.hpp"
#include "tests/providers/claude_fake.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/temp_dir.hpp"

namespace bv {
namespace {

namespace fs = std::filesystem;
using testing::FakeClaude;
using testing::TempDir;

// Writes an executable sh script, making its parent folders first. The temporary stream is closed
// at the end of its statement, which matters because Linux refuses to run a file that is still
// open for writing.
void make_program(const fs::path& path, const std::string& body = "exit 0\n") {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "#!/bin/sh\n" << body;
  fs::permissions(path, fs::perms::owner_all);
}

// The program path is quoted even when it is as plain as /c, while arguments such as login or ok-9
// stay bare. The dot in v1.2 is enough for quotes, and an empty argument becomes '' so that it is
// not lost. A single quote inside closes the string, adds \' and opens it again. The byte FF is
// not valid UTF-8 and becomes U+FFFD (EF BF BD).
TEST(TerminalLine, WordsAreQuotedForTheShell) {
  struct Case {
    fs::path program;
    std::vector<std::string> args;
    std::optional<EnvPair> variable;
    const char* line;
  };
  const Case cases[] = {
      {"/usr/bin/claude", {"auth", "login", "--claudeai"}, std::nullopt,
       "'/usr/bin/claude' auth login --claudeai"},
      {"/opt/my tools/codex", {"login"}, EnvPair{"CODEX_HOME", "/data/accounts/codex-2"},
       "/usr/bin/env CODEX_HOME='/data/accounts/codex-2' '/opt/my tools/codex' login"},
      {"/bin/it's", {"a b", "x'y", "", "v1.2", "ok-9"}, std::nullopt,
       R"('/bin/it'\''s' 'a b' 'x'\''y' '' 'v1.2' ok-9)"},
      {"/c", {}, EnvPair{"CLAUDE_CONFIG_DIR", "/d/\xFF'"},
       "/usr/bin/env CLAUDE_CONFIG_DIR='/d/\xEF\xBF\xBD'\\''' '/c'"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(terminal_command_line(c.program, c.args, c.variable), c.line) << c.line;
}

TEST(TerminalChoice, TheFirstTerminalFoundFromTheValuesHandedIn) {
  TempDir dir("terminal-choice");
  const fs::path a = dir.path() / "a", b = dir.path() / "b";
  make_program(a / "xterm");
  make_program(a / "konsole");
  make_program(b / "gnome-terminal");
  make_program(b / "mine");
  // A file without the execute bit has to be passed over, although its name is one the launch test
  // below accepts.
  std::ofstream(b / "x-terminal-emulator") << "not executable";
  // The double colon leaves an empty entry in the middle of the path, and the search has to go on
  // to b behind it.
  const std::string both = a.string() + "::" + b.string();
  struct Case {
    std::optional<std::string> terminal;
    std::optional<std::string> path;
    std::optional<fs::path> program;  // none: no terminal
    const char* flag;
  };
  // The order of terminal names counts for more than the order of folders: gnome-terminal in b
  // wins over konsole in a. A named terminal is looked up in the path, or used directly when it is
  // a full path. One that is missing or empty falls back to the list.
  const Case cases[] = {
      {std::nullopt, both, b / "gnome-terminal", "--"},
      {"mine", both, b / "mine", "-e"},
      {(b / "mine").string(), std::nullopt, b / "mine", "-e"},
      {"missing", a.string(), a / "konsole", "-e"},
      {"", a.string(), a / "konsole", "-e"},
      {std::nullopt, (a / "none").string(), std::nullopt, ""},
      {std::nullopt, std::nullopt, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    auto got = terminal_launch("echo hi", c.terminal, c.path);
    if (!c.program) {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error(), "no terminal program found");
      continue;
    }
    ASSERT_TRUE(got) << c.terminal.value_or("-");
    EXPECT_EQ(got->program, *c.program);
    // The line stays one argument after "sh -c", so the terminal itself does not have to split or
    // unquote it.
    EXPECT_EQ(got->args, (std::vector<std::string>{c.flag, "sh", "-c", "echo hi"}));
  }
  // Only xterm left in a: it comes last in the list.
  fs::remove(a / "konsole");
  auto last = terminal_launch("x", std::nullopt, a.string());
  ASSERT_TRUE(last);
  EXPECT_EQ(last->program, a / "xterm");
}

TEST(TerminalLaunch, AFakeTerminalRunsTheLineAndTheToolSeesItsArgumentsAndFolder) {
  FakeClaude fake;
  TempDir bin("terminal-bin");
  // The script receives "-e sh -c line"; shift drops the flag and exec runs the rest, as a
  // terminal would.
  make_program(bin.path() / "x-terminal-emulator", "shift\nexec \"$@\"\n");
  // Spaces, both kinds of quotes and a backslash have to come through the quoting and sh
  // unchanged. The folder is only a value here and is not created.
  const std::string folder = bin.path().string() + "/it's a \"dir\" \\ here";
  const std::string line =
      terminal_command_line(fake.tool(), {"auth", "login", "--claudeai"},
                            EnvPair{"CLAUDE_CONFIG_DIR", folder});
  auto launch = terminal_launch(line, std::nullopt, bin.path().string());
  ASSERT_TRUE(launch) << launch.error();
  ASSERT_TRUE(start_terminal(*launch));
  // The tool runs in another process, so the test polls until the run is recorded and pid.1 has
  // text before it looks at arguments and environment.
  ASSERT_TRUE(testing::eventually([&] { return fake.runs() == 1 && !fake.read("pid.1").empty(); }));
  EXPECT_EQ(fake.argv(1), (std::vector<std::string>{"auth", "login", "--claudeai"}));
  const auto env = fake.env(1);
  EXPECT_NE(std::find(env.begin(), env.end(), "CLAUDE_CONFIG_DIR=" + folder), env.end());
}

TEST(TerminalLaunch, ATerminalThatCannotStartGivesTheSystemsText) {
  auto got = start_terminal(TerminalLaunch{"/nonexistent/terminal", {"-e", "sh", "-c", "x"}});
  // The wording belongs to the system, so the test asks only that there is one.
  ASSERT_FALSE(got);
  EXPECT_FALSE(got.error().empty());
}

TEST(TerminalLaunch, TheRecordingTwinTakesTheLaunchAndAnswersForIt) {
  // The twin is not passed to the call below; being alive is enough for open_terminal_with to give
  // its prepared answer and record the launch. The recorded line has the quoting checked in the
  // first test.
  RecordingTerminal twin(std::unexpected(std::string("no terminal program found")));
  auto got = open_terminal_with("/x/codex", {"login"}, EnvPair{"CODEX_HOME", "/f"});
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), "no terminal program found");
  const auto opened = twin.opened();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].program, "/x/codex");
  EXPECT_EQ(opened[0].line, "/usr/bin/env CODEX_HOME='/f' '/x/codex' login");
}

}  // namespace
}  // namespace bv
