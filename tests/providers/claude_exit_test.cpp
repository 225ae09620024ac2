// Quitting during a usage read: the exit handler signals exactly the running child's pid,
// and once the read is over the cleared cell makes it run no kill at all.
#include <signal.h>

#include <cerrno>
#include <fstream>

#include <gtest/gtest.h>

#include "app/setup.hpp"
#include "core/files.hpp"
#include "providers/claude_child.hpp"
#include "providers/claude_usage.hpp"
#include "tests/providers/claude_fake.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/temp_dir.hpp"

namespace bv {
namespace {

using testing::eventually;
using testing::FakeClaude;

bool gone(int pid) { return ::kill(pid, 0) == -1 && errno == ESRCH; }

std::string command_name(int pid) {
  return read_file("/proc/" + std::to_string(pid) + "/comm").value_or("");
}

TEST(ClaudeExit, QuittingDuringAReadStopsOnlyTheChildAndAfterwardsSendsNothing) {
  FakeClaude fake;
  // A sibling in the child's group shows that only the child's own pid is signalled.
  fake.scenario("sleep 60 >/dev/null 2>&1 &\necho $! > \"$here/sibling\"\nexec sleep 60\n");
  ClaudeUsageRun run;
  run.tool = fake.tool();
  run.work_dir = fake.dir();
  auto reading = start_task("read", read_claude_cli_usage(run, local_now()));

  ASSERT_TRUE(eventually([&] { return !fake.read("sibling").empty(); }));
  const int pid = fake.pid(1);
  ASSERT_TRUE(eventually([&] { return command_name(pid) == "sleep\n"; }));
  EXPECT_EQ(claude_child_pid.load(), static_cast<std::uint32_t>(pid));

  on_run_event(AppHandle(), RunEvent::exit, LaterSteps{});
  auto ended = block_on(reading.wait_for(std::chrono::seconds(10)));
  ASSERT_TRUE(ended.value);
  ASSERT_FALSE(*ended.value);
  EXPECT_EQ(ended.value->error(), "unreadable answer (empty, exit none, 0 bytes)");
  EXPECT_TRUE(gone(pid));
  const int sibling = std::stoi(fake.read("sibling"));
  EXPECT_FALSE(gone(sibling)) << "the group was not signalled";
  ::kill(sibling, SIGKILL);

  // The read is over: the cell is clear and the exit handler starts no kill program.
  EXPECT_EQ(claude_child_pid.load(), 0u);
  testing::TempDir bin("exit-kill");
  const auto kill_program = bin.path() / "kill";
  std::ofstream(kill_program) << "#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/ran\"\n";
  std::filesystem::permissions(kill_program, std::filesystem::perms::owner_all);
  kill_claude_child(claude_child_pid.load(), kill_program);
  EXPECT_FALSE(std::filesystem::exists(bin.path() / "ran"));
  // The same program does run for a pid, so the check above can fail.
  kill_claude_child(1u << 22, kill_program);
  EXPECT_TRUE(std::filesystem::exists(bin.path() / "ran"));
}

}  // namespace
}  // namespace bv
