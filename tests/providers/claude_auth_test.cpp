// Claude Code's sign-in status: the answer read strictly, the signed-out test of error
// texts, cache data, and whole status runs against the fake tool.
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "core/files.hpp"
#include "providers/claude_auth.hpp"
#include "tests/providers/claude_fake.hpp"
#include "tests/support/temp_dir.hpp"

namespace bv {
namespace {

using testing::FakeClaude;
using testing::TempDir;
using S = ClaudeAuthState;

// Checks how a sign-in status is obtained, from the text of an answer up to a complete run of the
// tool. The first tests feed strings and small files to the parsers and need no child process. The
// later ones build a ClaudeAuthRun around a fake tool, block until the status read ends, and then
// look at what the fake noted about its arguments, environment, niceness and pid. An answer that
// cannot be used gives no value, which is kept apart from a valid answer that says signed out.
TEST(ClaudeAuthAnswer, StatesEmailsAndPlans) {
  const std::string long_mail = std::string(250, 'a') + "@b.io";  // 255 bytes
  const std::string max_mail = std::string(249, 'a') + "@b.io";   // 254 bytes
  struct Case {
    std::string text;
    std::optional<ClaudeAuthStatus> expected;
  };
  // A bad email or plan is dropped without spoiling the state: a space inside, a missing @, 255
  // bytes or a 41-character plan leave that member empty. Signed out drops both even when they are
  // well formed. A loggedIn that is not a boolean makes the whole answer void.
  const Case cases[] = {
      {R"( {"loggedIn":true,"authMethod":"claude.ai","email":"  me@x.io ","subscriptionType":"max"} )",
       ClaudeAuthStatus{S::claude_ai, "me@x.io", "max"}},
      {R"({"loggedIn":true})", ClaudeAuthStatus{S::other_method, {}, {}}},
      {R"({"loggedIn":true,"authMethod":"console"})", ClaudeAuthStatus{S::other_method, {}, {}}},
      {R"({"loggedIn":false,"email":"me@x.io","subscriptionType":"max"})",
       ClaudeAuthStatus{S::signed_out, {}, {}}},
      {R"({"loggedIn":true,"authMethod":"claude.ai","email":"m e@x.io"})",
       ClaudeAuthStatus{S::claude_ai, {}, {}}},
      {R"({"loggedIn":true,"authMethod":"claude.ai","email":"mex.io"})",
       ClaudeAuthStatus{S::claude_ai, {}, {}}},
      {R"({"loggedIn":true,"authMethod":"claude.ai","email":")" + long_mail + "\"}",
       ClaudeAuthStatus{S::claude_ai, {}, {}}},
      {R"({"loggedIn":true,"authMethod":"claude.ai","email":")" + max_mail + "\"}",
       ClaudeAuthStatus{S::claude_ai, max_mail, {}}},
      {R"({"loggedIn":true,"subscriptionType":")" + std::string(41, 'p') + "\"}",
       ClaudeAuthStatus{S::other_method, {}, {}}},
      {R"({"loggedIn":true,"subscriptionType":"  "})", ClaudeAuthStatus{S::other_method, {}, {}}},
      {"not json", std::nullopt},
      {R"({"loggedIn":"true"})", std::nullopt},
      {R"([true])", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(claude_auth_from_answer(c.text, "claude.ai"), c.expected) << c.text;
  // The method word is the setting's.
  EXPECT_EQ(claude_auth_from_answer(R"({"loggedIn":true,"authMethod":"corp"})", "corp")->state,
            S::claude_ai);
  EXPECT_EQ(claude_subscription_method(Json{{"claudeAuthMethod", "corp"}}), "corp");
  // An empty word counts as unset, just like settings that are null.
  EXPECT_EQ(claude_subscription_method(Json{{"claudeAuthMethod", ""}}), "claude.ai");
  EXPECT_EQ(claude_subscription_method(Json(nullptr)), "claude.ai");
}

TEST(ClaudeAuthText, TheSignedOutPatternIgnoresCase) {
  const std::pair<const char*, bool> cases[] = {
      {"codex: NOT LOGGED IN", true},       {"login required", true},
      {"Log in required", true},            {"authentication required", true},
      {"not signed in", true},              {"Claude Code timed out", false},
      {"Claude Code is not installed", false}, {"", false},
  };
  // The phrase may stand anywhere in the text, as after the "codex: " prefix, while a timeout or a
  // missing tool must not pass for signed out.
  for (const auto& [text, expected] : cases) EXPECT_EQ(signed_out_text(text), expected) << text;
}

TEST(ClaudeCachedData, TheDataMemberOfAGoodFileOnly) {
  TempDir dir("cached-data");
  // A data member that is null yields a JSON null, while a file without the member yields no value
  // at all.
  const std::pair<const char*, std::optional<Json>> cases[] = {
      {R"({"at":1,"data":{"a":1}})", Json{{"a", 1}}},
      {R"({"at":1,"data":null})", Json(nullptr)},
      {R"({"at":1})", std::nullopt},
      {R"([1])", std::nullopt},
      {"{broken", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    ASSERT_TRUE(write_file_atomic(dir.path() / "last-x.json", text));
    EXPECT_EQ(read_cached_data(dir.path(), "last-x.json"), expected) << text;
  }
  EXPECT_EQ(read_cached_data(dir.path(), "last-missing.json"), std::nullopt);
}

// Leaves env and timeout at their defaults for a test to change.
ClaudeAuthRun run_of(const FakeClaude& fake) {
  ClaudeAuthRun run;
  run.tool = fake.tool();
  run.work_dir = fake.dir();
  return run;
}

TEST(ClaudeAuthRead, ARunOfTheFakeToolUnderNice) {
  FakeClaude fake;
  // The extra line on stderr shows that only stdout is parsed as the answer.
  fake.scenario(R"(printf '{"loggedIn":true,"authMethod":"claude.ai","email":"a@b.c"}\n')"
                "\necho noise >&2\n");
  ClaudeAuthRun run = run_of(fake);
  run.env = EnvPair{"CLAUDE_CONFIG_DIR", "/data/accounts/claude-2"};
  auto got = block_on(read_claude_auth_status(run));
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, (ClaudeAuthStatus{S::claude_ai, "a@b.c", std::nullopt}));
  EXPECT_EQ(fake.argv(1), (std::vector<std::string>{"auth", "status"}));
  const auto env = fake.env(1);
  EXPECT_NE(std::find(env.begin(), env.end(), "CLAUDE_CONFIG_DIR=/data/accounts/claude-2"), env.end());
  EXPECT_TRUE(std::none_of(env.begin(), env.end(),
                           [](const std::string& e) { return e.starts_with("BV_TEST_CANARY="); }));
  // The child runs 15 steps nicer than this process, capped at 19: from 0 it gets 15, from 10 it
  // gets 19.
  EXPECT_EQ(fake.niceness(1), std::min(getpriority(PRIO_PROCESS, 0) + 15, 19));
}

TEST(ClaudeAuthRead, EveryFailureIsNoAnswer) {
  FakeClaude fake;
  // A default run names no tool, so the fake is not started and its run count stays at 0.
  EXPECT_EQ(block_on(read_claude_auth_status(ClaudeAuthRun{})), std::nullopt) << "not installed";

  fake.scenario("echo 'Please log in'\nexit 1\n");
  EXPECT_EQ(block_on(read_claude_auth_status(run_of(fake))), std::nullopt) << "not JSON";

  // exec replaces the shell, so the pid noted by the fake is that of the sleep itself.
  fake.scenario("exec sleep 30\n");
  ClaudeAuthRun slow = run_of(fake);
  slow.timeout = std::chrono::milliseconds(300);
  EXPECT_EQ(block_on(read_claude_auth_status(slow)), std::nullopt) << "timed out";
  // Signal 0 only tests whether the pid exists. This is run 2, after the one that printed words. A
  // killed child that nobody has waited for would still be found, so the read must also have
  // reaped it.
  EXPECT_EQ(::kill(fake.pid(2), 0), -1) << "the timed-out child was killed";
}

}  // namespace
}  // namespace bv
