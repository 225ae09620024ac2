// The command table and its dispatcher on the in-memory shell: exact names, argument
// conversion before any body, the two bodies that exist, and the commands whose
// bodies come later.
#include <set>

#include <gtest/gtest.h>

#include "core/keystore.hpp"
#include "refresh/cycle.hpp"
#include "app/command_table.hpp"
#include "app/dispatch.hpp"
#include "shell/memory/memory_shell.hpp"

namespace bv {
namespace {

constexpr const char* kNotYet = "not available yet";

struct CallCase {
  const char* command;
  const char* args;
  const char* outcome;  // the answer as JSON, or "!" + the start of the error text
};

TEST(Commands, ArgumentsAreConvertedByTheTableBeforeAnyBodyRuns) {
  MemoryShell shell;
  shell.set_dispatcher(&dispatch_command);
  note_page_ack(77);
  const CallCase cases[] = {
      {"ack", R"({"at":-1})", "!invalid args `at` for command `ack`: expected a whole number"},
      {"ack", R"({"at":1.5})", "!invalid args `at` for command `ack`: expected a whole number"},
      {"ack", R"({"at":"5"})", "!invalid args `at` for command `ack`: expected a whole number"},
      {"ack", R"({})", "!invalid args `at` for command `ack`: command ack missing required key at"},
      {"set_pinned", R"({"on":1})", "!invalid args `on` for command `set_pinned`: expected a boolean"},
      {"resize_popover", R"({"height":300,"barTopPt":"24"})", "!invalid args `barTopPt`"},
      {"resize_popover", R"({"barTopPt":24})", "!invalid args `height`"},
      {"e2e_result", R"({"id":-1,"ok":true,"value":""})", "!invalid args `id` for command `e2e_result`"},
      {"e2e_result", R"({"id":1,"ok":"yes","value":""})", "!invalid args `ok` for command `e2e_result`"},
      {"account_add", R"({})", "!invalid args `tool` for command `account_add`"},
      {"account_add", R"({"tool":"gemini"})", "!unknown tool"},
      {"account_login", R"({"id":"claude-2"})", "!no such account"},
      {"account_remove", R"({"id":"codex-2"})", "!no such account"},
      {"Ack", R"({"at":5})", "!Command Ack not found"},
      {"ack ", R"({"at":5})", "!Command ack  not found"},
  };
  for (const CallCase& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args);
    PageAnswer got = shell.call("popover", c.command, *parse_json(c.args));
    std::string outcome = c.outcome;
    ASSERT_FALSE(got.ok) << got.value.dump();
    EXPECT_TRUE(got.error().starts_with(outcome.substr(1))) << got.error();
  }
  EXPECT_EQ(page_ack_at(), 77u);  // no refused ack touched it
}

TEST(Commands, AckStoresItsTimeAndIgnoresKeysItDoesNotList) {
  MemoryShell shell;
  shell.set_dispatcher(&dispatch_command);
  PageAnswer got = shell.call("popover", "ack", {{"at", 1700000000123u}, {"extra", "x"}});
  ASSERT_TRUE(got.ok) << got.error();
  EXPECT_TRUE(got.value.is_null());
  EXPECT_EQ(page_ack_at(), 1700000000123u);
  got = shell.call("strip", "ack", {{"at", 5}});  // a plain replace, from either page
  ASSERT_TRUE(got.ok);
  EXPECT_EQ(page_ack_at(), 5u);
}

TEST(Commands, QuitAsksTheShellToExitWithStatusZero) {
  MemoryShell shell;
  shell.set_dispatcher(&dispatch_command);
  EXPECT_FALSE(shell.exit_code());
  PageAnswer got = shell.call("popover", "quit");
  EXPECT_TRUE(got.ok);
  EXPECT_EQ(shell.exit_code(), 0);
}

// Refresh runs read keys: from memory here, never the session's key store.
class MemoryKeys {
 public:
  MemoryKeys() : previous_(set_current_keystore(std::make_shared<MemoryKeystore>())) {}
  ~MemoryKeys() {
    set_current_keystore(previous_);
    set_demo_mode(false);
  }

 private:
  std::shared_ptr<Keystore> previous_;
};

TEST(Commands, TwoRefreshRequestsInARowAreBothAnswered) {
  MemoryKeys keys;
  MemoryShell shell;
  shell.set_dispatcher(&dispatch_command);
  PageCall first = shell.invoke("popover", "refresh");
  PageCall second = shell.invoke("popover", "refresh");
  ASSERT_TRUE(shell.drain_until([&] { return shell.answer(first) && shell.answer(second); }));
  EXPECT_TRUE(shell.answer(first)->ok && shell.answer(first)->value.is_null());
  EXPECT_TRUE(shell.answer(second)->ok && shell.answer(second)->value.is_null());
}

// Arguments every declared key accepts.
Json valid_args(const CommandSpec& desc) {
  Json args = Json::object();
  for (const ArgSpec& a : desc.args) {
    switch (a.type) {
      case ArgType::text: args[std::string(a.key)] = "x"; break;
      case ArgType::text_or_none:
      case ArgType::number_or_none: break;
      case ArgType::boolean: args[std::string(a.key)] = true; break;
      case ArgType::number: args[std::string(a.key)] = 1.5; break;
      case ArgType::whole: args[std::string(a.key)] = 1; break;
      case ArgType::rects: args[std::string(a.key)] = Json::parse("[[0,0,1,1]]"); break;
      case ArgType::text_list: args[std::string(a.key)] = Json::parse(R"(["a"])"); break;
      case ArgType::status_items: args[std::string(a.key)] = Json::array(); break;
      case ArgType::json: args[std::string(a.key)] = Json::object(); break;
    }
  }
  return args;
}

// Each of these answers "not available yet" until the work that brings its body lands;
// take a name off this list when its body is filled in. Every command has its body now.
const std::set<std::string> kWaitingForTheirBodies = {};

TEST(Commands, ExactlyTheListedCommandsStillWaitForTheirBodies) {
  MemoryKeys keys;
  MemoryShell shell;
  shell.set_dispatcher(&dispatch_command);
  std::set<std::string> waiting;
  std::set<std::string> tasks;
  for (const CommandSpec& desc : command_table()) {
    SCOPED_TRACE(std::string(desc.name));
    if (desc.runs == RunsOn::task) tasks.insert(std::string(desc.name));
    PageAnswer got = shell.call("popover", desc.name, valid_args(desc));
    if (!got.ok && got.error() == kNotYet) {
      waiting.insert(std::string(desc.name));
      EXPECT_FALSE(desc.has_body());
    } else {
      // A body may answer its own error to these placeholder arguments.
      EXPECT_TRUE(desc.has_body()) << (got.ok ? got.value.dump() : got.error());
    }
  }
  EXPECT_EQ(waiting, kWaitingForTheirBodies);
  std::size_t with_body = 0;
  for (const CommandSpec& desc : command_table()) with_body += desc.has_body() ? 1 : 0;
  EXPECT_EQ(command_table().size(), kWaitingForTheirBodies.size() + with_body);
  // Everything else runs on the main thread, inside the dispatch.
  const std::set<std::string> expected_tasks = {
      "strip_set", "set_dock", "ready", "refresh", "demo_set", "ntfy_send", "check_update",
      "install_update", "providers_detect", "provider_key_save", "provider_key_state",
      "manus_key_save", "manus_key_state", "github_device_start", "github_device_state",
      "github_sign_out", "codex_login", "accounts_state", "account_add", "account_login",
      "account_remove", "start_now", "phone_unpair"};
  EXPECT_EQ(tasks, expected_tasks);
}

}  // namespace
}  // namespace bv
