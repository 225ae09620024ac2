// The extra accounts in the refresh run: one account's read against the fake tools, the
// permit that keeps Claude children apart while Codex reads go on, and the pass that
// primes, schedules and shows the accounts.
#include "providers/account_reads.hpp"

#include <gtest/gtest.h>

#include "core/clock.hpp"
#include "core/files.hpp"
#include "core/poll_log.hpp"
#include "providers/read_state.hpp"
#include "refresh/ui_payload.hpp"
#include "tests/providers/claude_fake.hpp"
#include "tests/providers/codex_fake.hpp"
#include "tests/support/eventually.hpp"

namespace bv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::eventually;
using testing::FakeClaude;
using testing::FakeCodex;
using testing::TempDir;

constexpr int64_t kNow = 1768473000000;  // the golden's run

Json fixture(const char* name) {
  return read_json_file(fs::path(BV_REFRESH_FIXTURES) / "readings" / (std::string(name) + ".json"),
                        nullptr);
}

Json codex_answers(const Json& reply_to_1, const char* reply_to_2 = nullptr) {
  Json on = {{"0", {"{\"id\":0}"}}, {"1", {reply_to_1.dump()}}};
  if (reply_to_2) on["2"] = {reply_to_2};
  return Json{{"on", on}};
}

struct Fixture {
  TempDir tmp{"account-reads"};
  fs::path data = tmp.path();
  std::atomic<int> refreshes{0};
  AccountTools tools;

  Fixture() {
    reset_read_state_for_tests();
    reset_account_reads_for_tests();
    tools.claude = [] { return std::nullopt; };
    tools.codex = [] { return std::expected<fs::path, std::string>(std::unexpected("Codex is not installed")); };
    tools.refresh = [this](const AppHandle&) { ++refreshes; };
    tools.codex_times = {15000ms, 2000ms};
  }
  ~Fixture() {
    // No read may outlive the folders it writes into.
    EXPECT_TRUE(eventually([] {
      auto states = account_read_states();
      for (const auto& [id, s] : states.all())
        if (s.reading_now || s.signin_check_running) return false;
      return true;
    }));
    reset_read_state_for_tests();
    reset_account_reads_for_tests();
  }
  void read(const Account& a) { block_on(read_account(AppHandle(), data, a, tools)); }
  AccountReadState state(const std::string& id) { return account_read_states().entry(id); }
  AccountPassOutcome pass(int64_t now, const Json& settings = Json::object()) {
    return account_pass(AppHandle(), now, settings, data, tools);
  }
};

const Account kCodex2{"codex-2", CliTool::codex, 1, {}, {}};

TEST(AccountRead, CodexOutcomesLandInTheStateCacheAndList) {
  Fixture f;
  ClockOverride clock(kNow);
  ASSERT_TRUE(save_accounts(f.data, {kCodex2}));
  const Json limits = fixture("codex");
  FakeCodex codex(codex_answers({{"id", 1}, {"result", limits}},
                                R"({"id":2,"result":{"account":{"email":"w@x.io","planType":"pro"}}})"));
  f.tools.codex = [&] { return codex.tool(); };
  account_read_states().entry("codex-2").reading_now = true;

  f.read(kCodex2);
  auto s = f.state("codex-2");
  EXPECT_EQ(s.reading, limits);
  EXPECT_EQ(s.read_at, kNow);
  EXPECT_FALSE(s.reading_now);
  EXPECT_EQ(read_json_file(f.data / "last-codex-2.json", nullptr),
            (Json{{"at", kNow}, {"data", limits}}));
  EXPECT_EQ(codex.calls()[0]["home"], (f.data / "accounts" / "codex-2").string());
  const auto listed = load_accounts(f.data);
  EXPECT_EQ(listed[0].email, "w@x.io");
  EXPECT_EQ(listed[0].plan, "pro");
  EXPECT_EQ(f.refreshes, 1);  // its first reading is news

  // The same again is no news for the pages.
  f.read(kCodex2);
  EXPECT_EQ(f.refreshes, 1);

  // A failure keeps the reading and counts; the next success is news again.
  codex.set(codex_answers({{"id", 1}, {"error", {{"message", "not logged in"}}}}));
  account_read_states().entry("codex-2").signin = kSignedOut;
  f.read(kCodex2);
  s = f.state("codex-2");
  EXPECT_EQ(s.error, "codex: not logged in");
  EXPECT_EQ(s.failures, 1u);
  EXPECT_EQ(s.reading, limits);
  EXPECT_TRUE(s.last_failure_at);
  EXPECT_EQ(s.signin, kSignedOut);  // only a success clears it
  EXPECT_EQ(f.refreshes, 1);
  const std::string log = read_file(poll_log_path()).value_or("");
  EXPECT_NE(log.find(" account codex-2=err fails=1 codex: not logged in\n"), std::string::npos);

  codex.set(codex_answers({{"id", 1}, {"result", limits}}));
  f.read(kCodex2);
  s = f.state("codex-2");
  EXPECT_EQ(s.error, std::nullopt);
  EXPECT_EQ(s.failures, 0u);
  EXPECT_EQ(s.signin, kSigninUnknown);
  EXPECT_EQ(f.refreshes, 2);
}

TEST(AccountRead, ClaudeAccountsReadTheirOwnFolderAndAlwaysAskForARefresh) {
  Fixture f;
  FakeClaude claude;
  claude.answers(R"({"type":"result","result":"Please run /login"})");
  f.tools.claude = [&] { return claude.tool(); };
  const Account a{"claude-2", CliTool::claude, 1, {}, {}};
  account_read_states().entry("claude-2").reading = Json{{"old", 1}};

  f.read(a);
  auto s = f.state("claude-2");
  EXPECT_EQ(s.error, "not signed in");
  EXPECT_EQ(s.reading, (Json{{"old", 1}}));
  EXPECT_EQ(f.refreshes, 0);
  const std::string log = read_file(poll_log_path()).value_or("");
  EXPECT_NE(log.find(" account claude-2=err fails=1 not signed in\n"), std::string::npos);
  const auto env = claude.env(1);
  EXPECT_NE(std::find(env.begin(), env.end(),
                      "CLAUDE_CONFIG_DIR=" + (f.data / "accounts" / "claude-2").string()),
            env.end());

  claude.answers(R"({"type":"result","result":"  Current session: 37% used \u00b7 resets 2pm\n"})");
  f.read(a);
  s = f.state("claude-2");
  EXPECT_EQ(s.error, std::nullopt);
  EXPECT_TRUE(s.reading && s.reading->contains("fiveHour")) << s.reading->dump();
  EXPECT_EQ(f.refreshes, 1);

  // An account removed while it was read leaves no entry and no cache file behind.
  fs::remove(f.data / "last-claude-2.json");
  forget_account_reads("claude-2");
  block_on(read_account(AppHandle(), f.data, a, f.tools));
  EXPECT_EQ(account_read_states().find("claude-2"), nullptr);
  EXPECT_FALSE(fs::exists(f.data / "last-claude-2.json"));
}

TEST(AccountRead, ClaudeChildrenNeverOverlapWhileACodexReadGoesOn) {
  Fixture f;
  FakeClaude claude;
  // Notes its start and end in nanoseconds, one file per run.
  claude.scenario(
      "date +%s%N > \"$here/start.$n\"\nsleep 0.4\ndate +%s%N > \"$here/end.$n\"\n"
      "printf '%s' '{\"result\":\"Current session: 10% used\"}'\n");
  f.tools.claude = [&] { return claude.tool(); };
  TempDir dir("codex-clock");
  const fs::path codex = dir.path() / "codex";
  ASSERT_TRUE(write_file_atomic(
      codex, "#!/bin/sh\ndate +%s%N > \"$(dirname \"$0\")/start\"\nread l\necho '{\"id\":0}'\n"
             "read l\nsleep 0.3\necho '{\"id\":1,\"result\":{}}'\nsleep 5\n"));
  fs::permissions(codex, fs::perms::owner_all);
  f.tools.codex = [&] { return codex; };

  const std::vector<Account> list = {{"claude-2", CliTool::claude, 1, {}, {}},
                                     {"claude-3", CliTool::claude, 1, {}, {}},
                                     {"codex-2", CliTool::codex, 1, {}, {}}};
  ASSERT_TRUE(save_accounts(f.data, list));
  f.pass(now_millis());  // all three are due: no readings yet
  ASSERT_TRUE(eventually([] {
    auto states = account_read_states();
    for (const auto& [id, s] : states.all())
      if (s.reading_now) return false;
    return states.all().size() == 3;
  }));
  ASSERT_EQ(claude.runs(), 2);
  auto stamp = [](const fs::path& p) { return std::stoll(read_file(p).value_or("0")); };
  const int64_t first_end = std::min(stamp(claude.dir() / "end.1"), stamp(claude.dir() / "end.2"));
  const int64_t second_start = std::max(stamp(claude.dir() / "start.1"), stamp(claude.dir() / "start.2"));
  EXPECT_GE(second_start, first_end);
  EXPECT_LT(stamp(dir.path() / "start"), first_end);
  EXPECT_EQ(f.state("codex-2").error, std::nullopt);
}

// The accounts behind the golden ui_state: a Claude account with a cached reading 61 s
// old and a Codex account its tool reports signed out.
TEST(AccountPass, GivesTheGoldenAccountsAndDefaults) {
  Fixture f;
  ClockOverride clock(kNow);
  ASSERT_TRUE(save_accounts(f.data, {{"claude-2", CliTool::claude, 1, "work@example.com", "max"},
                                     {"codex-2", CliTool::codex, 2, {}, {}}}));
  ASSERT_TRUE(write_file_atomic(f.data / "last-claude-2.json",
                                Json{{"at", kNow - 61000}, {"data", fixture("claude")}}.dump()));
  FakeCodex codex(codex_answers({{"id", 1}, {"error", {{"message", "not logged in"}}}}));
  f.tools.codex = [&] { return codex.tool(); };
  set_default_profile(CliTool::claude, {"me@example.com", "pro", mono_now()});
  set_default_profile(CliTool::codex, {"me@example.com", "plus", mono_now()});

  f.pass(kNow);  // reads codex-2, which fails
  ASSERT_TRUE(eventually([&] { return !f.state("codex-2").reading_now; }));
  UiState ui;
  auto out = f.pass(kNow);
  ui.accounts = out.accounts;
  ui.account_default = out.account_default;
  const Json got = Json::parse(ui_state_json(ui));
  const Json golden = read_json_file(fs::path(BV_REFRESH_GOLDEN) / "ui_state.json", nullptr);
  EXPECT_EQ(got["accounts"], golden["accounts"]);
  EXPECT_EQ(got["accountDefault"], golden["accountDefault"]);
  ASSERT_TRUE(eventually([&] { return !f.state("codex-2").reading_now; }));
  EXPECT_EQ(codex.calls().size(), 2u);  // Codex accounts are due on every pass
  EXPECT_EQ(claude_read_in_flight.load(), false);
}

// What the sign-in hooks were asked, from the runtime's threads.
struct HookLog {
  std::mutex mu;
  std::vector<std::string> checked;
  std::atomic<int> default_reads{0};
  std::vector<std::string> checks() {
    std::lock_guard lock(mu);
    return checked;
  }
};

Task<void> note_check(HookLog* log, Account a) {
  {
    std::lock_guard lock(log->mu);
    log->checked.push_back(a.id);
  }
  account_read_states().entry(a.id).signin_check_running = false;
  co_return;
}

Task<std::optional<DefaultProfile>> note_default_read(HookLog* log) {
  ++log->default_reads;
  co_return DefaultProfile{"me@x.io", "max", {}};
}

TEST(AccountPass, WhatEachPassStarts) {
  Fixture f;
  ClockOverride clock(kNow);
  HookLog hooks;
  set_account_signin_hooks({[&hooks](AppHandle, fs::path, Account a) { return note_check(&hooks, a); },
                            [&hooks] { return note_default_read(&hooks); }});
  const auto& default_reads = hooks.default_reads;

  // No accounts: no views and no details.
  auto out = f.pass(kNow);
  EXPECT_TRUE(out.accounts.empty());
  EXPECT_EQ(out.account_default, std::nullopt);

  // Only Codex: no Claude details and no renewal of the Claude cell.
  ASSERT_TRUE(save_accounts(f.data, {kCodex2}));
  account_read_states().entry("codex-2").reading_now = true;  // a read still running
  out = f.pass(kNow);
  ASSERT_EQ(out.accounts.size(), 1u);
  EXPECT_EQ(out.account_default, (Json{{"claude", nullptr}, {"codex", nullptr}}));
  EXPECT_EQ(default_reads, 0);
  EXPECT_TRUE(f.state("codex-2").reading_now);  // no second read was started

  // A Claude account without an e-mail and with a cached reading gets a sign-in check;
  // a hidden tool's accounts are left out; a removed account's entry goes.
  f.tools.claude = [] { return fs::path("/opt/claude"); };
  ASSERT_TRUE(save_accounts(f.data, {{"claude-2", CliTool::claude, 1, {}, {}},
                                     {"codex-3", CliTool::codex, 1, {}, {}}}));
  ASSERT_TRUE(write_file_atomic(f.data / "last-claude-2.json",
                                Json{{"at", kNow - 1000}, {"data", {{"x", 1}}}}.dump()));
  out = f.pass(kNow, Json{{"providers", {{"codex", "hide"}}}});
  ASSERT_EQ(out.accounts.size(), 1u);
  EXPECT_EQ(out.accounts[0].id, "claude-2");
  EXPECT_EQ(out.accounts[0].age_s, 1);
  EXPECT_EQ(out.accounts[0].data, (Json{{"x", 1}, {"ageSeconds", 1}}));
  EXPECT_EQ(account_read_states().find("codex-2"), nullptr);
  ASSERT_TRUE(eventually([&] { return hooks.checks().size() == 1 && !default_details_refreshing; }));
  EXPECT_EQ(hooks.checks()[0], "claude-2");
  EXPECT_EQ(default_reads, 1);
  EXPECT_EQ(f.refreshes, 1);  // the default profile it learnt
  EXPECT_EQ(account_details_json(default_profiles().claude),
            (Json{{"email", "me@x.io"}, {"plan", "max"}}));

  // The Claude cell is fresh for exactly 1800 s.
  clock.advance(1800s);
  f.pass(kNow);
  EXPECT_EQ(default_reads, 1);
  clock.set_mono(mono_now() + 1ns);
  f.pass(kNow);
  ASSERT_TRUE(eventually([&] { return default_reads == 2 && !default_details_refreshing; }));

  // A fresh Claude account is read only when marked for it.
  EXPECT_EQ(f.state("claude-2").failures, 0u);
  account_read_states().entry("claude-2").read_soon = true;
  f.pass(kNow);
  EXPECT_FALSE(f.state("claude-2").read_soon);
  ASSERT_TRUE(eventually([&] { return f.state("claude-2").failures == 1; }));
}

TEST(AccountPass, ACacheFileCountsOnlyWithAnIntegerTimeAndData) {
  const std::pair<const char*, bool> cases[] = {
      {R"({"at":1768472990000,"data":{"a":1}})", true},
      {R"({"at":1768472990000,"data":null})", true},
      {R"({"at":1768472990000.0,"data":{}})", false},
      {R"({"at":"1768472990000","data":{}})", false},
      {R"({"at":9223372036854775808,"data":{}})", false},
      {R"({"at":1768472990000})", false},
      {R"([1,2])", false},
      {"not json", false},
  };
  for (const auto& [text, primed] : cases) {
    Fixture f;
    ClockOverride clock(kNow);
    ASSERT_TRUE(save_accounts(f.data, {{"claude-2", CliTool::claude, 1, "a@b.c", {}}}));
    ASSERT_TRUE(write_file_atomic(f.data / "last-claude-2.json", text));
    account_read_states().entry("claude-2").reading_now = true;  // no read starts
    const auto out = f.pass(kNow);
    ASSERT_EQ(out.accounts.size(), 1u);
    EXPECT_EQ(out.accounts[0].age_s.has_value(), primed) << text;
    account_read_states().entry("claude-2").reading_now = false;
  }
}

}  // namespace
}  // namespace bv
