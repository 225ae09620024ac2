// The older build's per-user service file and the migration to the login item, with
// real files under a temporary HOME.
#include <cstdlib>
#include <optional>

#include <gtest/gtest.h>

#include "core/files.hpp"
#include "core/version.hpp"
#include "shell/memory/memory_shell.hpp"
#include "windows/launch_agent.hpp"

namespace bv {
namespace {

namespace fs = std::filesystem;

void set_env(const char* name, std::optional<std::string> value) {
  if (value) {
    ::setenv(name, value->c_str(), 1);
  } else {
    ::unsetenv(name);
  }
}

const std::string kUnit = std::string(kAppIdentifier) + ".service";

TEST(LaunchAgent, TheServiceFileLivesInTheUserConfigFolderAndNeedsHome) {
  struct Case {
    std::optional<std::string> home;
    std::optional<std::string> config;
    std::optional<std::string> path;
  } cases[] = {
      {"/h", std::nullopt, "/h/.config/systemd/user/" + kUnit},
      {"/h", "/x/cfg", "/x/cfg/systemd/user/" + kUnit},
      {"/h", "relative", "/h/.config/systemd/user/" + kUnit},
      {"/h", "", "/h/.config/systemd/user/" + kUnit},
      {std::nullopt, "/x/cfg", std::nullopt},
      {"", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.home.value_or("(unset)") + " " + c.config.value_or("(unset)"));
    set_env("HOME", c.home);
    set_env("XDG_CONFIG_HOME", c.config);
    auto path = launch_agent_plist_path(AppHandle());
    EXPECT_EQ(path ? std::optional<std::string>(path->string()) : std::nullopt, c.path);
  }
}

class Migration : public testing::Test {
 protected:
  void SetUp() override {
    set_env("HOME", (shell.root() / "home").string());
    set_env("XDG_CONFIG_HOME", std::nullopt);
    agent = *launch_agent_plist_path(shell.app());
  }
  void put_agent() {
    fs::create_directories(agent.parent_path());
    ASSERT_TRUE(write_file_atomic(agent, "[Unit]\n"));
  }
  std::vector<std::string> login_calls() {
    std::vector<std::string> out;
    for (const auto& line : shell.log()) {
      if (line.starts_with("login.")) out.push_back(line);
    }
    return out;
  }
  MemoryShell shell;
  fs::path agent;
};

TEST_F(Migration, OnEnablesTheLoginItemOnlyWhenItIsNotOnAndRemovesTheOldFile) {
  shell.set_login_item_enabled(true);
  ASSERT_TRUE(migrate_launch_agent(shell.app(), true));
  EXPECT_TRUE(login_calls().empty());  // already on, no file: nothing changes

  shell.set_login_item_enabled(false);
  put_agent();
  ASSERT_TRUE(migrate_launch_agent(shell.app(), true));
  EXPECT_EQ(login_calls(), std::vector<std::string>{"login.enable"});
  EXPECT_TRUE(shell.login_item_enabled());
  EXPECT_FALSE(fs::exists(agent));
}

TEST_F(Migration, AnUnreadableStateCountsAsOff) {
  shell.set_login_item_enabled(true);
  shell.fail("login.is_enabled", "no autostart folder");
  ASSERT_TRUE(migrate_launch_agent(shell.app(), true));
  EXPECT_EQ(login_calls(), std::vector<std::string>{"login.enable"});
}

TEST_F(Migration, OffDisablesAnEnabledLoginItemAndStillRemovesTheOldFile) {
  shell.set_login_item_enabled(true);
  put_agent();
  ASSERT_TRUE(migrate_launch_agent(shell.app(), false));
  EXPECT_EQ(login_calls(), std::vector<std::string>{"login.disable"});
  EXPECT_FALSE(fs::exists(agent));

  shell.clear_log();
  ASSERT_TRUE(migrate_launch_agent(shell.app(), false));
  EXPECT_TRUE(login_calls().empty());
}

TEST_F(Migration, FailuresAnswerTheLoginItemsTextOrThePathAndTheSystemsText) {
  put_agent();
  shell.fail("login.enable", "cannot write the autostart entry");
  auto failed = migrate_launch_agent(shell.app(), true);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "cannot write the autostart entry");
  EXPECT_TRUE(fs::exists(agent));  // the old file stays when the login item failed

  // A path that cannot be removed as a file (the tests may run as root, to whom a
  // read-only folder is no obstacle).
  shell.clear_failure("login.enable");
  fs::remove(agent);
  fs::create_directories(agent / "inside");
  failed = migrate_launch_agent(shell.app(), true);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), agent.string() + ": " + system_error_text(EISDIR));
}

}  // namespace
}  // namespace bv
