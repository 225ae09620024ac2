// start-now: refusals and their log lines, the busy guards on a slow real fake, what is
// reported, the answer's shape; and the start_now_state answer.
#include <gtest/gtest.h>

#include <thread>

#include "tests/support/eventually.hpp"
#include "tests/wake/fake_tool.hpp"
#include "wake/start_now.hpp"

namespace bv {
namespace {

using testing::FakeTools;
using testing::LogLines;
using V = std::vector<std::string>;
using T = WakeTarget;
using O = WakeOutcome;

// A start-now call with every outside effect replaced by a counter or a list. The callbacks point
// back at the fixture, so it has to outlive each task that uses its env.
struct Fixture {
  LogLines log;
  testing::TempDir temp{"wake-tmp"};
  V reports, marked;
  int refreshes = 0, rereads = 0;
  // By default no tool is ready, signed out or installed; each test switches on what it needs.
  SigninSummary summary;
  std::vector<AccountSigninState> offers;
  std::vector<TargetResult> canned = {{T::claudeCode, O::ok}};
  Json settings = Json::object();

  StartNowEnv env() {
    StartNowEnv e;
    // The settings are copied here, whereas readiness and offers are read at the time of the call.
    // Set settings before calling env().
    e.settings = settings;
    e.readiness = [this] { return summary; };
    e.offers = [this] { return offers; };
    // Gives one run target for each id asked for. The program is not started while wake is
    // replaced.
    e.account_envs = [](const V& ids) {
      std::vector<AccountRunTarget> out;
      for (const auto& id : ids) out.push_back({id, "/bin/true", "CODEX_HOME", "/x"});
      return out;
    };
    e.tool_for = [](T) { return WakeTools{}; };
    e.report = [this](std::string_view label, std::string_view text) {
      reports.push_back(std::string(label) + ": " + std::string(text));
    };
    e.refresh = [this] { ++refreshes; };
    e.mark_account = [this](const std::string& id) { marked.push_back(id); };
    e.mark_claude_reread = [this] { ++rereads; };
    e.wake = [this](std::vector<T> targets, std::vector<AccountTarget> accounts, std::vector<AccountRunTarget>,
                    WakeTools, WakeIo) -> Task<std::vector<TargetResult>> {
      std::vector<TargetResult> out = canned;
      // The stub puts the requested account on the first result, as the log line expects. canned
      // must therefore hold a result whenever an account is started.
      if (!accounts.empty()) out[0].account = accounts[0].account;
      (void)targets;
      co_return out;
    };
    e.io = WakeIo{temp.path(), log.sink(), {}};
    return e;
  }
  // Runs one call to its end and returns the compact text, so the tests also fix the order of the
  // answer's keys.
  std::string start(const std::string& target, std::optional<StartNowEnv> e = std::nullopt) {
    return json_compact(block_on(run_start_now(target, e ? std::move(*e) : env())));
  }
};

TEST(StartNow, RefusalsAnswerAWordAndSomeLogIt) {
  struct Case {
    std::string target;
    SigninSummary summary;
    Json settings;
    std::string answer;
    V log;
  };
  SigninSummary claude_out;
  claude_out.claude_signed_out = true;
  SigninSummary agy;
  agy.antigravity_installed = true;
  // The text "true" is not the boolean true and does not count as consent.
  const Json consent_text = {{"autoStart", {{"agyConsent", "true"}}}};
  // The first two targets, a name in the wrong case and an account that is not offered, are
  // refused without a log line. A known tool that is signed out, not ready or lacks consent is
  // refused with one that gives the word.
  const Case cases[] = {
      {"ClaudeCode", {}, {}, R"({"outcome":"notReady"})", {}},
      {"claudeCode@codex-2", {}, {}, R"({"outcome":"notReady"})", {}},
      {"claudeCode", claude_out, {}, R"({"outcome":"signedOut"})", {"start-now claudeCode refused=signedOut"}},
      {"codex", {}, {}, R"({"outcome":"notReady"})", {"start-now codex refused=notReady"}},
      {"antigravityGemini", {}, {}, R"({"outcome":"notReady"})", {"start-now antigravityGemini refused=notReady"}},
      {"antigravityClaude", agy, consent_text, R"({"outcome":"needsConsent"})",
       {"start-now antigravityClaude refused=needsConsent"}},
  };
  for (const Case& c : cases) {
    // A new fixture for each case, so the log holds the lines of that case alone.
    Fixture f;
    f.summary = c.summary;
    f.settings = c.settings;
    EXPECT_EQ(f.start(c.target), c.answer) << c.target;
    EXPECT_EQ(f.log.lines(), c.log) << c.target;
    // A refusal starts nothing, so there is nothing to refresh.
    EXPECT_EQ(f.refreshes, 0);
  }
  Fixture demo;
  demo.summary.claude_ready = true;
  StartNowEnv e = demo.env();
  // Claude is ready here, so it is demo mode that refuses, and it does so without logging.
  e.demo = true;
  EXPECT_EQ(demo.start("claudeCode", std::move(e)), R"({"outcome":"notReady"})");
  EXPECT_TRUE(demo.log.lines().empty());
}

TEST(StartNow, ConsentAloneLetsAntigravityStart) {
  Fixture f;
  f.summary.antigravity_installed = true;
  // "Auto" is not the exact word for the automatic mode, and the scheduler would only remind with
  // it. A start by hand asks for the consent and leaves the mode aside.
  f.settings = {{"autoStart", {{"agyConsent", true}, {"agyMode", "Auto"}}}};
  f.canned = {{T::antigravityGemini, O::ok}};
  // An answer after a run has four keys, with null for what is unknown, while a refusal has the
  // outcome alone.
  EXPECT_EQ(f.start("antigravityGemini"), R"({"outcome":"ok","code":null,"reason":null,"model":null})");
  EXPECT_EQ(f.log.lines(), (V{R"(start-now antigravityGemini results=[{"target":"antigravityGemini","outcome":"ok"}])"}));
  // The reread mark belongs to Claude, so another tool must not set it.
  EXPECT_EQ(f.rereads, 0);
  EXPECT_EQ(f.refreshes, 1);
}

TEST(StartNow, ReportsOnlyFailuresNotPutDownToTheUser) {
  struct Case {
    std::string target;
    std::vector<TargetResult> results;
    std::string answer;
    V reports;
  };
  // A timeout, a failed start and an exit for an unsupported model are reported; an ok, a limit
  // and an empty result are not. The exit that carries a model name is reported as retried. For an
  // account the report says codex-account and leaves out its id.
  const Case cases[] = {
      {"claudeCode", {{T::claudeCode, O::timeout}}, R"({"outcome":"timeout","code":null,"reason":null,"model":null})",
       {"start-now: claudeCode timeout code=- reason=- retried=false"}},
      {"codex", {{T::codex, O::ok, std::nullopt, WakeReason::modelUnsupported, "gpt-5.6-luna"}},
       R"({"outcome":"ok","code":null,"reason":"modelUnsupported","model":"gpt-5.6-luna"})", {}},
      {"codex", {{T::codex, O::exit, 1, WakeReason::modelUnsupported, "m"}},
       R"({"outcome":"exit","code":1,"reason":"modelUnsupported","model":"m"})",
       {"start-now: codex exit code=1 reason=modelUnsupported retried=true"}},
      {"codex", {{T::codex, O::exit, 1, WakeReason::limit}}, R"({"outcome":"exit","code":1,"reason":"limit","model":null})",
       {}},
      {"codex", {}, R"({"outcome":"notReady"})", {}},
      {"codex@codex-2", {{T::codex, O::noStart}}, R"({"outcome":"noStart","code":null,"reason":null,"model":null})",
       {"start-now: codex-account noStart code=- reason=- retried=false"}},
  };
  for (const Case& c : cases) {
    Fixture f;
    // Everything is made ready, so each case gets past the refusals and its answer comes from the
    // canned results.
    f.summary.claude_ready = f.summary.codex_five_hour = true;
    f.offers = {{"codex-2", true, false}};
    f.canned = c.results;
    EXPECT_EQ(f.start(c.target), c.answer) << c.target;
    EXPECT_EQ(f.reports, c.reports) << c.target;
    // The refresh follows every run that was tried, even one that gave no results.
    EXPECT_EQ(f.refreshes, 1);
  }
}

TEST(StartNow, AccountPath) {
  Fixture f;
  // Each offer is an id, whether it is ready and whether it is signed out. The entries cover
  // ready, signed out and neither.
  f.offers = {{"codex-2", true, false}, {"codex-3", false, true}, {"claude-2", false, false}};
  // codex-4 is not in the offers and is answered like claude-2, which is offered but not ready.
  // Only a signed out account gets its own word.
  EXPECT_EQ(f.start("codex@codex-4"), R"({"outcome":"notReady"})");
  EXPECT_EQ(f.start("codex@codex-3"), R"({"outcome":"signedOut"})");
  EXPECT_EQ(f.start("claudeCode@claude-2"), R"({"outcome":"notReady"})");
  // Refused accounts leave no log line, unlike refused tools.
  EXPECT_TRUE(f.log.lines().empty());
  f.canned = {{T::codex, O::ok}};
  EXPECT_EQ(f.start("codex@codex-2"), R"({"outcome":"ok","code":null,"reason":null,"model":null})");
  EXPECT_EQ(f.log.lines(), (V{R"(start-now codex@codex-2 results=[{"target":"codex","outcome":"ok","account":"codex-2"}])"}));
  // The account that ran is marked by its id. The single refresh also shows that the three
  // refusals before it asked for none.
  EXPECT_EQ(f.marked, V{"codex-2"});
  EXPECT_EQ(f.refreshes, 1);
  EXPECT_EQ(f.rereads, 0);
}

TEST(StartNow, SecondCallDuringASlowWakeIsBusy) {
  // The tool and the account take different paths through run_start_now, so the busy guard is
  // tried on both.
  for (const std::string target : {"claudeCode", "claudeCode@claude-2"}) {
    Fixture f;
    FakeTools tools;
    // Two seconds leave enough time for the second call while the first is still in its wake.
    const auto slow = tools.add("claude", "sleep 2; exit 0");
    f.summary.claude_ready = true;
    f.offers = {{"claude-2", true, false}};
    StartNowEnv e = f.env();
    e.wake = nullptr;  // the real wake on the slow fake
    e.tool_for = [slow](T) { return WakeTools{slow, std::nullopt, std::nullopt}; };
    e.account_envs = [slow](const V& ids) {
      return std::vector<AccountRunTarget>{{ids[0], slow, "CLAUDE_CONFIG_DIR", "/x"}};
    };
    auto first = start_task("first", run_start_now(target, e));
    // Waits until the script has really been called. Without this the second call might get in
    // first, and the busy answer would go to the wrong one.
    ASSERT_TRUE(testing::eventually([&] { return tools.calls("claude") == 1; }));
    // The same env is used, so the second call is refused by the guard and not by a lack of
    // readiness.
    EXPECT_EQ(f.start(target, e), R"({"outcome":"busy"})") << target;
    // The first task still uses the fixture and the script, so it has to end before the loop step
    // destroys them.
    const auto done = block_on(first.wait_for(std::chrono::seconds(30)));
    ASSERT_TRUE(done.value);
    EXPECT_EQ(json_compact(*done.value), R"({"outcome":"ok","code":null,"reason":null,"model":null})");
    // Only the tool's own start asks for Claude to be read again; a Claude account does not.
    EXPECT_EQ(f.rereads, target == "claudeCode" ? 1 : 0);
  }
}

TEST(StartNow, GuardLetsGoWhenTheWakeFails) {
  // Both guards again, since an exception has to release each of them.
  for (const std::string target : {"codex", "codex@codex-2"}) {
    Fixture f;
    f.summary.codex_five_hour = true;
    f.offers = {{"codex-2", true, false}};
    StartNowEnv e = f.env();
    // The co_return after the throw is what makes this a coroutine, so the failure happens inside
    // the awaited wake, while the guard is held.
    e.wake = [](std::vector<T>, std::vector<AccountTarget>, std::vector<AccountRunTarget>, WakeTools,
                WakeIo) -> Task<std::vector<TargetResult>> {
      throw std::runtime_error("wake broke");
      co_return std::vector<TargetResult>{};
    };
    EXPECT_THROW(block_on(run_start_now(target, e)), std::runtime_error);
    f.canned = {{T::codex, O::ok}};
    // The fixture's own env works, so a guard left behind would be the one reason for a busy
    // answer.
    EXPECT_NE(f.start(target), R"({"outcome":"busy"})") << target;
  }
}

TEST(StartNowState, AnswersPerToolAndAccount) {
  SigninSummary s;
  // Ready and signed out are both set for Claude on purpose: ready wins in the answer.
  s.claude_ready = true;
  s.claude_signed_out = true;
  s.codex_signed_out = true;
  const Json consent = {{"autoStart", {{"agyConsent", true}}}};
  // codex-3 is listed twice and the later entry wins, giving "no" in place of "signedOut".
  // Antigravity stays "no" in spite of the consent, because it is not installed.
  EXPECT_EQ(json_compact(start_now_state_json(false, consent, s, {{"codex-3", false, true}, {"claude-2", true, false},
                                                                   {"codex-3", false, false}})),
            R"({"accounts":{"claude-2":"ready","codex-3":"no"},"agyConsent":true,"antigravity":"no","claudeCode":"ready","codex":"signedOut"})");
  EXPECT_EQ(json_compact(start_now_state_json(false, {{"autoStart", {{"agyConsent", "true"}}}}, {}, {})),
            R"({"accounts":{},"agyConsent":false,"antigravity":"no","claudeCode":"no","codex":"no"})");
  // Demo mode hides every account and tool, but the consent is still shown as it is in the
  // settings.
  EXPECT_EQ(json_compact(start_now_state_json(true, consent, s, {{"claude-2", true, false}})),
            R"({"accounts":{},"agyConsent":true,"antigravity":"no","claudeCode":"no","codex":"no"})");
}

}  // namespace
}  // namespace bv
