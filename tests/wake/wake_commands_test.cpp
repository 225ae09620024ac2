// The three wake commands through the table's dispatcher on the in-memory shell.
#include <gtest/gtest.h>

#include "app/dispatch.hpp"
#include "core/files.hpp"
#include "refresh/cycle.hpp"
#include "shell/memory/memory_shell.hpp"

namespace bv {
namespace {

TEST(WakeCommands, AnswerThroughTheTable) {
  MemoryShell shell;
  shell.set_dispatcher(&dispatch_command);
  const auto data = shell.app().paths().app_data_dir();
  ASSERT_TRUE(ensure_dir(data));
  ASSERT_TRUE(write_file_atomic(data / "settings.json",
                                R"({"autoStart":{"on":true,"targets":["claudeCode"],"interval":"1:00","agyConsent":true}})"));

  PageAnswer start = shell.call("popover", "start_now", {{"target", "ClaudeCode"}});
  ASSERT_TRUE(start.ok) << start.error();
  EXPECT_EQ(start.value, (Json{{"outcome", "notReady"}}));

  PageAnswer state = shell.call("popover", "start_now_state");
  ASSERT_TRUE(state.ok) << state.error();
  EXPECT_EQ(state.value["agyConsent"], true);
  EXPECT_EQ(state.value["accounts"], Json::object());

  PageAnswer autostart = shell.call("popover", "autostart_state");
  ASSERT_TRUE(autostart.ok) << autostart.error();
  EXPECT_EQ(autostart.value["perDay"], 24);
  EXPECT_TRUE(autostart.value["next"].is_number_integer());
  EXPECT_EQ(autostart.value["last"], nullptr);

  set_demo_mode(true);
  EXPECT_EQ(shell.call("popover", "start_now_state").value["claudeCode"], "no");
  EXPECT_EQ(shell.call("popover", "start_now", {{"target", "claudeCode"}}).value, (Json{{"outcome", "notReady"}}));
  set_demo_mode(false);
}

}  // namespace
}  // namespace bv
