// The background readers: when the Codex read asks for the default sign-in's account,
// what it keeps of the answer, and the installed readers run through the cycle's
// background task.
#include "providers/background.hpp"

#include <gtest/gtest.h>

#include "core/clock.hpp"
#include "providers/account_reads.hpp"
#include "providers/accounts.hpp"
#include "providers/read_state.hpp"
#include "refresh/dispatch.hpp"
#include "refresh/result_table.hpp"
#include "shell/memory/memory_shell.hpp"
#include "tests/providers/codex_fake.hpp"
#include "tests/providers/language_server.hpp"

namespace bv {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Exercises the background readers from the decision to ask for an account up to the delivered
// reading. The fixture saves account lists into a temporary data folder and holds the clock, so
// the age of a stored profile changes only when a test moves the time. The decision is checked
// alone first, then through whole Codex reads, where the count of chunks sent to the fake shows
// whether the account question went out. The last test installs the readers and runs one through
// its hand-over slot. Profiles, readers and the accounts switch outlive a test, hence the resets.
class BackgroundReaders : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_account_reads_for_tests();
    accounts_switch = true;
  }
  void TearDown() override {
    reset_account_reads_for_tests();
    accounts_switch = true;
  }
  // ASSERT_TRUE returns from this helper only, so a failed save is reported but does not stop the
  // calling test.
  void accounts(std::vector<Account> list) { ASSERT_TRUE(save_accounts(data_.path(), list)); }
  static Account account(const char* id, CliTool tool) { return Account{id, tool, 1, {}, {}}; }

  testing::TempDir data_{"background-data"};
  ClockOverride clock_{1767225600000};
};

TEST_F(BackgroundReaders, TheAccountQueryDecision) {
  EXPECT_FALSE(codex_account_query_due(data_.path())) << "no accounts file";
  accounts({account("claude-2", CliTool::claude)});
  EXPECT_FALSE(codex_account_query_due(data_.path())) << "no Codex account";
  accounts({account("claude-2", CliTool::claude), account("codex-3", CliTool::codex)});
  EXPECT_TRUE(codex_account_query_due(data_.path())) << "never filled";
  accounts_switch = false;
  EXPECT_FALSE(codex_account_query_due(data_.path())) << "switch off";
  accounts_switch = true;

  struct Case {
    std::optional<std::string> email;
    std::chrono::seconds age;
    bool due;
  };
  // With an email the profile lasts until about 1800 s, without one only until about 300 s. Each
  // pair sits one second either side of its limit.
  const Case cases[] = {
      {"me@example.com", 1799s, false}, {"me@example.com", 1801s, true},
      {std::nullopt, 299s, false},      {std::nullopt, 301s, true},
  };
  for (const Case& c : cases) {
    // Every case stamps a new profile at the current time before moving the clock on, so the time
    // added by earlier cases does not count.
    set_default_profile(CliTool::codex, DefaultProfile{c.email, "plus", mono_now()});
    clock_.set_mono(mono_now() + c.age);
    EXPECT_EQ(codex_account_query_due(data_.path()), c.due) << c.age.count() << " " << c.email.has_value();
  }
}

TEST_F(BackgroundReaders, TheCodexReadKeepsTheAccountItAskedFor) {
  const Json limits = {{"rateLimits", {{"primary", {{"usedPercent", 12}}}}}};
  testing::FakeCodex fake(Json{{"on",
                                {{"0", {R"({"id":0,"result":{}})"}},
                                 {"1", {Json{{"id", 1}, {"result", limits}}.dump()}},
                                 {"2", {R"({"id":2,"result":{"account":{"email":"me@example.com","planType":"pro"}}})"}}}}});
  CodexBackgroundConfig config;
  // The lambda owns a copy of the tool path.
  config.find_tool = [tool = fake.tool()] { return std::expected<fs::path, std::string>(tool); };
  config.times = {10000ms, 3000ms};
  auto read = [&] { return block_on(read_codex_background(data_.path(), config)); };

  // No Codex account: no query, nothing kept.
  auto got = read();
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(*got, limits);
  // The chunk count runs on over all reads of this fake: 2 here, then 3 more with the account
  // question (5), then 2 again (7).
  EXPECT_EQ(fake.chunks().size(), 2u);
  EXPECT_FALSE(default_profiles().codex);

  accounts({account("codex-2", CliTool::codex)});
  got = read();
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(*got, limits);
  EXPECT_EQ(fake.chunks().size(), 5u);
  EXPECT_EQ(fake.chunks().back(), kCodexAccountLine);
  const auto cell = default_profiles().codex;
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->email, "me@example.com");
  EXPECT_EQ(cell->plan, "pro");
  // The clock stands still during a read, so the stamp can be compared exactly.
  EXPECT_EQ(cell->at, mono_now());

  // Fresh now: the next read does not ask again and leaves the cell alone.
  clock_.advance(60s);
  ASSERT_TRUE(read());
  EXPECT_EQ(fake.chunks().size(), 7u);
  EXPECT_EQ(default_profiles().codex->at, cell->at);

  // The read lambda holds config by reference, so this change reaches the next call.
  config.find_tool = [] { return std::expected<fs::path, std::string>(std::unexpected("Codex is not installed")); };
  EXPECT_EQ(read(), std::unexpected(std::string("Codex is not installed")));
}

TEST_F(BackgroundReaders, TheInstalledAntigravityReaderFillsTheHandOverSlot) {
  // Starting from an empty registry proves that the install call added both readers.
  clear_readers_for_tests();
  install_background_readers();
  EXPECT_TRUE(has_background_reader(kAntigravity));
  EXPECT_TRUE(has_background_reader(kCodex));

  testing::LanguageServers servers;
  const Json fixture = read_json_file(fs::path(BV_READINGS) / "antigravity.json", nullptr);
  // The fixture is split over two server answers, and the reading must join them into the same
  // whole again.
  servers.answer("GetUserStatus.body", Json{{"userStatus", fixture["userStatus"]}}.dump());
  servers.answer("RetrieveUserQuotaSummary.body", Json{{"response", fixture["quotaSummary"]}}.dump());
  const auto port = testing::free_ports(1)[0];
  ASSERT_GT(servers.start("https:" + std::to_string(port), {"--csrf_token", testing::kToken}), 0);

  MemoryShell shell(MemoryShellOptions{data_.path() / "shell"});
  HandOverSlot& slot = hand_over_slot(kAntigravity);
  // The mark is set by hand before the run, and the run has to clear it when it ends.
  slot.in_flight = true;
  block_on(run_background_read(shell.app(), data_.path(), kAntigravity, slot));
  EXPECT_FALSE(slot.in_flight.load());
  const auto record = slot.take();
  ASSERT_TRUE(record);
  ASSERT_TRUE(record->reading) << record->error.value_or("");
  EXPECT_EQ(*record->reading, fixture);
  shell.drain_main();
  clear_readers_for_tests();
}

}  // namespace
}  // namespace bv
