// Sign-in summaries of the tools and extra accounts, and the account sign-in check
// against the fake tool.
#include <algorithm>

#include <gtest/gtest.h>

#include "core/files.hpp"
#include "providers/claude_signin.hpp"
#include "providers/read_state.hpp"
#include "tests/providers/claude_fake.hpp"
#include "tests/providers/claude_seams.hpp"
#include "tests/support/temp_dir.hpp"

namespace bv {
namespace {

namespace fs = std::filesystem;
using testing::FakeClaude;
using testing::TempDir;

// Checks what is reported about sign-ins and how a check of one extra account changes the stored
// state. The first fixture builds inputs from a temporary data folder, tool paths, settings and
// error texts, and the summaries are computed from those together with the readings held in
// memory. The second fixture adds the fake tool and the seams, so that a check runs to its end and
// its log lines, refresh requests and saved account details can be examined. Read state is shared
// by the whole process and is reset around each test.
constexpr const char* kFiveHourCodex =
    R"({"at":1,"data":{"rateLimits":{"primary":{"windowDurationMins":10080},"secondary":{"windowDurationMins":300}}}})";

class ClaudeSigninTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_read_state_for_tests(); }
  void TearDown() override { reset_read_state_for_tests(); }

  // The baseline has every tool present, no errors and no settings, so a case needs to state only
  // what differs.
  SigninInputs inputs() {
    SigninInputs in;
    in.data_folder = data_.path();
    in.tools.claude = "/opt/claude";
    in.tools.codex = "/opt/codex";
    in.tools.codex_installed = true;
    in.tools.antigravity = true;
    return in;
  }
  void cache(const char* name, const char* text) {
    ASSERT_TRUE(write_file_atomic(data_.path() / name, text));
  }
  // The order of this list matters: results are compared in file order and some tests pick an
  // account by index.
  void accounts() {
    ASSERT_TRUE(save_accounts(data_.path(), {{"claude-2", CliTool::claude, 1, {}, {}},
                                             {"codex-2", CliTool::codex, 2, {}, {}},
                                             {"claude-3", CliTool::claude, 3, {}, {}}}));
  }
  TempDir data_{"signin-data"};
};

TEST_F(ClaudeSigninTest, TheToolSummary) {
  // The 300-minute window sits in the secondary slot here, so Codex counts as ready whichever slot
  // holds it.
  cache("last-codex.json", kFiveHourCodex);
  struct Case {
    const char* what;
    std::function<void(SigninInputs&)> change;
    SigninSummary expected;
  };
  const auto all = [](SigninInputs&) {};
  // The first flag is false throughout because Claude has neither a cache file nor a reading in
  // memory yet. An error marks a tool as signed out only while that tool is installed and not
  // hidden: the same "not signed in" text sets the flag in the second case but not once the Claude
  // path is gone.
  const Case cases[] = {
      {"claude ready from its cache file, codex has a five-hour window", all, {{false, true, true}, false, false}},
      {"claude signed out", [](SigninInputs& in) { in.claude_error = "not signed in"; },
       {{false, true, true}, true, false}},
      {"claude timed out is not signed out", [](SigninInputs& in) { in.claude_error = "Claude Code timed out"; },
       {{false, true, true}, false, false}},
      {"claude not installed", [](SigninInputs& in) { in.tools.claude.reset(); in.claude_error = "not signed in"; },
       {{false, true, true}, false, false}},
      {"codex signed out, any case", [](SigninInputs& in) { in.codex_error = "codex: Not Logged In"; },
       {{false, false, true}, false, true}},
      {"codex hidden", [](SigninInputs& in) { in.settings = {{"providers", {{"codex", "hide"}}}}; in.codex_error = "not logged in"; },
       {{false, false, true}, false, false}},
      {"antigravity hidden", [](SigninInputs& in) { in.settings = {{"providers", {{"antigravity", "hide"}}}}; },
       {{false, true, false}, false, false}},
  };
  for (const Case& c : cases) {
    // Each case changes its own new copy, so nothing carries over to the next.
    SigninInputs in = inputs();
    c.change(in);
    EXPECT_EQ(signin_summary(in), c.expected) << c.what;
  }
  cache("last-claude.json", R"({"at":1,"data":{}})");
  EXPECT_TRUE(cli_signin_state(inputs()).claude_ready);
  // The reading goes into memory before the file is removed, which leaves memory as the only
  // source for the last check.
  set_claude_reading(ClaudeReading{1, Json::object()});
  fs::remove(data_.path() / "last-claude.json");
  EXPECT_TRUE(cli_signin_state(inputs()).claude_ready) << "the reading in memory counts";
}

TEST_F(ClaudeSigninTest, AFiveHourWindowIsTheInteger300) {
  // The type counts as well as the value: 300.0 and "300" are both refused. A rateLimits of the
  // wrong type or a null document gives false instead of failing.
  const std::pair<const char*, bool> cases[] = {
      {R"({"rateLimits":{"primary":{"windowDurationMins":10080},"secondary":{"windowDurationMins":300}}})", true},
      {R"({"rateLimits":{"primary":{"windowDurationMins":300}}})", true},
      {R"({"rateLimits":{"primary":{"windowDurationMins":300.0}}})", false},
      {R"({"rateLimits":{"primary":{"windowDurationMins":"300"}}})", false},
      {R"({"rateLimits":[]})", false},
      {R"(null)", false},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(codex_five_hour_window(*parse_json(text)), expected) << text;
}

TEST_F(ClaudeSigninTest, AccountStatesAndWhatToRunForThem) {
  accounts();
  {
    // The states object lives only in this block, so it is gone before the function under test
    // looks at the same entries.
    AccountReadStates states;
    states.entry("claude-2").reading = Json::object();
    states.entry("codex-2").reading = *parse_json(R"({"rateLimits":{"primary":{"windowDurationMins":300}}})");
    states.entry("claude-3").error = "not signed in";
  }
  const std::vector<AccountSigninState> expected = {
      {"claude-2", true, false}, {"codex-2", true, false}, {"claude-3", false, true}};
  EXPECT_EQ(account_signin_states(inputs()), expected);

  // The result follows the order asked for, not that of the file. claude-3 is left out because it
  // has an error and no reading, and claude-9 because no such account exists.
  const auto targets = cli_env_for_account(inputs(), {"codex-2", "claude-3", "claude-9", "claude-2"});
  const std::vector<AccountRunTarget> want = {
      {"codex-2", "/opt/codex", "CODEX_HOME", account_dir(data_.path(), "codex-2")},
      {"claude-2", "/opt/claude", "CLAUDE_CONFIG_DIR", account_dir(data_.path(), "claude-2")}};
  EXPECT_EQ(targets, want);

  // Hiding a tool removes its accounts from the list, whereas a tool that is not installed keeps
  // its row with the ready flag off.
  SigninInputs hidden = inputs();
  hidden.settings = {{"providers", {{"claude", "hide"}}}};
  EXPECT_EQ(account_signin_states(hidden), (std::vector<AccountSigninState>{{"codex-2", true, false}}));
  SigninInputs no_codex = inputs();
  no_codex.tools.codex_installed = false;
  EXPECT_EQ(account_signin_states(no_codex)[1], (AccountSigninState{"codex-2", false, false}));

  // The accounts file is still in place, so the switch alone empties both results.
  accounts_switch = false;
  EXPECT_TRUE(account_signin_states(inputs()).empty());
  EXPECT_TRUE(cli_env_for_account(inputs(), {"claude-2"}).empty());
}

class AccountCheckTest : public ClaudeSigninTest {
 protected:
  void check(const char* id) {
    // The running mark is set before the check starts, and the check clears it at its end, with or
    // without an answer.
    account_read_states().entry(id).signin_check_running = true;
    const auto list = load_accounts(data_.path());
    auto it = std::find_if(list.begin(), list.end(), [&](const Account& a) { return a.id == id; });
    // Stops before the iterator is dereferenced when the id is not in the file.
    ASSERT_NE(it, list.end());
    block_on(check_account_signin(AppHandle(), data_.path(), *it, seams_.shared()));
  }
  FakeClaude fake_;
  // Holds a reference to fake_, which therefore has to be declared first.
  testing::ClaudeSeams seams_{fake_};
};

TEST_F(AccountCheckTest, ASignInAfterNotSignedInWakesTheAccountRead) {
  accounts();
  fake_.scenario(R"(printf '{"loggedIn":true,"authMethod":"claude.ai","email":"two@x.io","subscriptionType":"pro"}')");
  {
    AccountReadStates states;
    // The earlier error and the 3 failures are what the sign-in has to overcome: the failure count
    // returns to 0 and read_soon asks for a read without waiting.
    states.entry("claude-2").error = "not signed in";
    states.entry("claude-2").failures = 3;
  }
  check("claude-2");
  {
    AccountReadStates states;
    const AccountReadState& e = states.entry("claude-2");
    EXPECT_EQ(e.signin, kSignedIn);
    EXPECT_TRUE(e.read_soon);
    EXPECT_EQ(e.failures, 0u);
    EXPECT_FALSE(e.signin_check_running);
  }
  EXPECT_EQ(seams_.log(), std::vector<std::string>{"account claude-2: signed in, reading now"});
  EXPECT_EQ(seams_.refreshes(), 1);
  const auto env = fake_.env(1);
  const std::string want = "CLAUDE_CONFIG_DIR=" + account_dir(data_.path(), "claude-2").string();
  EXPECT_NE(std::find(env.begin(), env.end(), want), env.end());
  // Index 0 is claude-2. The email and plan from the answer are written back to the accounts file,
  // not only kept in memory.
  EXPECT_EQ(load_accounts(data_.path())[0].email, "two@x.io");
  EXPECT_EQ(load_accounts(data_.path())[0].plan, "pro");

  // Asked again while already signed in: no news.
  check("claude-2");
  EXPECT_EQ(seams_.log().size(), 1u);
  EXPECT_EQ(seams_.refreshes(), 1);
}

TEST_F(AccountCheckTest, SignedOutAndNoAnswer) {
  accounts();
  fake_.scenario(R"(printf '{"loggedIn":false}')");
  check("claude-3");
  EXPECT_EQ(account_read_states().entry("claude-3").signin, kSignedOut);

  fake_.scenario("echo garbage\n");
  // Set beforehand so that a garbage answer which wrongly changed the state would be noticed.
  account_read_states().entry("claude-2").signin = kSignedIn;
  check("claude-2");
  {
    AccountReadStates states;
    EXPECT_EQ(states.entry("claude-2").signin, kSignedIn) << "no answer changes nothing";
    EXPECT_FALSE(states.entry("claude-2").signin_check_running);
  }
  // Becoming signed out is stored silently: neither check logs a line or requests a refresh.
  EXPECT_TRUE(seams_.log().empty());
  EXPECT_EQ(seams_.refreshes(), 0);
  EXPECT_EQ(load_accounts(data_.path())[0].email, std::nullopt);
}

}  // namespace
}  // namespace bv
