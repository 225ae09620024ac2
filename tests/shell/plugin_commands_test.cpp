// The shell's own page commands beyond events and drags, through the in-memory shell
// and the application's permission table: notifications, links with their allowed
// addresses, hiding the calling window, dropping resources, and the refusals.
#include <gtest/gtest.h>

#include "config/permission_table.hpp"
#include "shell/memory/memory_shell.hpp"

namespace bv {
namespace {

// Here page commands go in through shell.call() with a window label, a command and JSON arguments,
// and the tests read both the answer and what the shell recorded. A call first meets the
// permission check; a granted command then validates its arguments and acts on the notifier, the
// links or the calling window. Failures at any of these stages come back to the page as error
// text. The function below builds the application's table once and shares it, while each fixture
// test has its own shell.
std::shared_ptr<const PermissionCheck> table() {
  static const auto t = std::make_shared<const PermissionTable>(PermissionTable::build().value());
  return t;
}

class PluginCommands : public ::testing::Test {
 protected:
  // A new fixture, and so a new shell, is made for each test: recorded notifications, opened links
  // and planned failures do not carry over. The permissions must be set before the first call.
  void SetUp() override { shell.set_permissions(table()); }
  MemoryShell shell;
};

TEST_F(PluginCommands, NotificationsNeedNoGrantAndReachTheNotifier) {
  // No window is created in this test. The label alone is enough for the check and for commands
  // that do not touch a window.
  EXPECT_EQ(shell.call("popover", "plugin:notification|is_permission_granted").value, true);
  EXPECT_EQ(shell.call("strip", "plugin:notification|request_permission").value, "granted");

  auto shown = shell.call("popover", "plugin:notification|notify", {{"title", "Quota low"}, {"body", "12% left"}});
  ASSERT_TRUE(shown.ok) << shown.value;
  EXPECT_EQ(shown.value, nullptr);
  // The body is optional: left out or null, it is recorded as an empty string.
  EXPECT_TRUE(shell.call("strip", "plugin:notification|notify", {{"title", "No body"}}).ok);
  EXPECT_TRUE(shell.call("strip", "plugin:notification|notify", {{"title", "Null body"}, {"body", nullptr}}).ok);
  EXPECT_EQ(shell.notifications(),
            (std::vector<Notification>{{"Quota low", "12% left"}, {"No body", ""}, {"Null body", ""}}));

  EXPECT_EQ(shell.call("popover", "plugin:notification|notify", {{"body", "x"}}).error(),
            "invalid args `title` for command `notify`: command notify missing required key title");
  // A number is not turned into text; the call fails and names the argument at fault.
  EXPECT_EQ(shell.call("popover", "plugin:notification|notify", {{"title", "t"}, {"body", 3}}).error(),
            "invalid args `body` for command `notify`: expected a string");
  // The title is valid here, so the error comes from the notifier, and its text reaches the page
  // unchanged.
  shell.fail("notify", "the notification service is unavailable");
  EXPECT_EQ(shell.call("popover", "plugin:notification|notify", {{"title", "t"}}).error(),
            "the notification service is unavailable");
  // Still the three successful ones: neither the calls with bad arguments nor the failed delivery
  // left a record.
  EXPECT_EQ(shell.notifications().size(), 3u);
}

TEST_F(PluginCommands, OpensOnlyAllowedAddresses) {
  EXPECT_TRUE(shell.call("popover", "plugin:opener|open_url", {{"url", "https://example.com/usage"}}).ok);
  EXPECT_TRUE(shell.call("strip", "plugin:opener|open_url", {{"url", "mailto:help@example.com"}}).ok);
  // The empty address is a valid string argument, so it is refused by the address check. Leaving
  // the key out, as below, is an argument error with a different text.
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "ssh://example.com", ""}) {
    EXPECT_EQ(shell.call("popover", "plugin:opener|open_url", {{"url", url}}).error(),
              std::string("Not allowed to open url ") + url);
  }
  EXPECT_EQ(shell.call("popover", "plugin:opener|open_url", Json::object()).error(),
            "invalid args `url` for command `open_url`: command open_url missing required key url");
  // Refused addresses are not recorded; the list holds the two that opened, in call order.
  EXPECT_EQ(shell.opened_links(),
            (std::vector<std::string>{"https://example.com/usage", "mailto:help@example.com"}));

  // The address is allowed, so the call gets as far as opening the link and returns that step's
  // error.
  shell.fail("link.open", "no handler for https");
  EXPECT_EQ(shell.call("popover", "plugin:opener|open_url", {{"url", "https://example.com"}}).error(),
            "no handler for https");
}

// A check that grants the command but knows no addresses opens nothing.
TEST(PluginCommandsDefaultCheck, OpensNoAddressWithoutAnAllowList) {
  // Only allows() is overridden. The address question falls to the base class, which refuses even
  // an https link.
  class CommandsOnly final : public PermissionCheck {
   public:
    bool allows(std::string_view, const CommandCaller&) const override { return true; }
  };
  MemoryShell shell;
  shell.set_permissions(std::make_shared<CommandsOnly>());
  EXPECT_EQ(shell.call("popover", "plugin:opener|open_url", {{"url", "https://example.com"}}).error(),
            "Not allowed to open url https://example.com");
  EXPECT_TRUE(shell.opened_links().empty());
}

TEST_F(PluginCommands, HideActsOnTheCallingWindow) {
  auto app = shell.app();
  ASSERT_TRUE(app.windows().create({.label = "popover", .page = "index.html"}));
  ASSERT_TRUE(app.windows().create({.label = "strip", .page = "strip.html"}));
  // The command carries no label: the window that made the call is the one hidden, and strip stays
  // visible.
  EXPECT_EQ(shell.call("popover", "plugin:window|hide").value, nullptr);
  EXPECT_FALSE(shell.window_state("popover")->visible);
  EXPECT_TRUE(shell.window_state("strip")->visible);
  shell.fail("strip.hide", "cannot hide");
  EXPECT_EQ(shell.call("strip", "plugin:window|hide").error(), "cannot hide");
  shell.clear_failure("strip.hide");
  // The failed hide left the window's state unchanged, and clearing the failure does not run the
  // hide again.
  EXPECT_TRUE(shell.window_state("strip")->visible);
}

TEST_F(PluginCommands, ClosingAResourceDropsNothing) {
  // Any id from zero up is accepted, although nothing was registered under 7 or 0.
  EXPECT_EQ(shell.call("popover", "plugin:resources|close", {{"rid", 7}}).value, nullptr);
  EXPECT_EQ(shell.call("strip", "plugin:resources|close", {{"rid", 0}}).value, nullptr);
  // A missing id, a negative one, one given as a string, and arguments that are an array instead
  // of an object all get the same message.
  for (const Json& args : {Json::object(), Json{{"rid", -1}}, Json{{"rid", "7"}}, Json::array({7})}) {
    EXPECT_EQ(shell.call("popover", "plugin:resources|close", args).error(),
              "invalid args `rid` for command `close`: expected a resource id")
        << args;
  }
}

TEST_F(PluginCommands, RefusesWhatThePagesWereNotGranted) {
  auto app = shell.app();
  ASSERT_TRUE(app.windows().create({.label = "popover", .page = "index.html"}));
  struct Case {
    const char* window;
    const char* command;
    bool local;
  };
  // The rows cover three grounds for refusal: a command that is not granted, a label that has no
  // grants, and a remote page. The last two commands would be allowed if the popover's page were
  // local.
  const Case cases[] = {
      {"popover", "plugin:webview|print", true},
      {"popover", "plugin:window|show", true},
      {"strip", "plugin:process|restart", true},
      {"strip", "plugin:app|app_hide", true},
      {"popover2", "plugin:window|hide", true},
      {"settings", "plugin:notification|notify", true},
      {"popover", "plugin:opener|open_url", false},
      {"popover", "plugin:notification|request_permission", false},
  };
  for (const Case& c : cases) {
    // Each call carries both a url and a title, so a refusal cannot be put down to a missing
    // argument.
    auto call = shell.invoke(c.window, c.command, {{"url", "https://example.com"}, {"title", "t"}}, c.local);
    EXPECT_EQ(shell.answer(call)->error(), std::string("Command ") + c.command + " not allowed by ACL")
        << c.command << " from " << c.window;
  }
  EXPECT_TRUE(shell.window_state("popover")->visible);
  // The refusals came before any action: the notify and open_url calls above left nothing behind.
  EXPECT_TRUE(shell.notifications().empty());
  EXPECT_TRUE(shell.opened_links().empty());
  // Granted, but no page uses it: the shell has no body for it.
  EXPECT_EQ(shell.call("popover", "plugin:menu|new").error(), "Command plugin:menu|new not found");
}

}  // namespace
}  // namespace bv
