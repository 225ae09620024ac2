// The main Claude source's steps of a run against the fake tool: the sign-in check at
// start and after a pause, the watcher, the read and its failure, the cached reading.
#include <gtest/gtest.h>

#include "core/clock.hpp"
#include "core/files.hpp"
#include "providers/claude_source.hpp"
#include "tests/providers/claude_fake.hpp"
#include "tests/providers/claude_seams.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/temp_dir.hpp"

namespace bv {
namespace {

using std::chrono::milliseconds;
using testing::eventually;
using testing::FakeClaude;
using testing::TempDir;

// Drives the main Claude source one run at a time, with a fake tool and a clock that moves only
// when told. A run may start a status check, a sign-in watcher or a usage read, and the latter two
// go on as tasks whose progress shows in process-wide flags. run() waits for those flags to fall,
// while step() returns at once. The tests then compare how often the tool was started, what was
// logged, how many refreshes were requested and what the shared state holds. That state is reset
// around each test, once the tasks have ended.
constexpr int64_t kStart = 1768471200000;  // 15 January 2026, 10:00 in Berlin
constexpr const char* kOutAnswer = R"({"loggedIn":false})";
constexpr const char* kInAnswer = R"({"loggedIn":true,"authMethod":"claude.ai"})";
// The weekly 50% comes back as sevenDay.used_percentage 50.0 in the cache file.
constexpr const char* kUsage = R"({"result":"Current session: 40% used\nCurrent week: 50% used"})";

class ClaudeSourceTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_read_state_for_tests(); }
  void TearDown() override {
    // Tasks must end before the reset and before the members go, since they write the shared state
    // and call back into seams_.
    EXPECT_TRUE(eventually([] { return !claude_read_in_flight && !claude_watcher_started; }));
    reset_read_state_for_tests();
  }

  // One run's steps; the tasks they start may still be running.
  ClaudeRunOutcome step() {
    // Built once per test, so successive runs go through the same steps object.
    if (!steps_) steps_ = claude_steps(seams_.config());
    return block_on(steps_(AppHandle(), clock_.now(), Json::object(), data_.path()));
  }
  // One run's steps and the tasks they started.
  ClaudeRunOutcome run() {
    ClaudeRunOutcome outcome = step();
    EXPECT_TRUE(eventually([] { return !claude_read_in_flight && !claude_watcher_started; }));
    return outcome;
  }
  std::vector<std::string> log() { return seams_.log(); }
  int refreshes() { return seams_.refreshes(); }
  // How many runs of the fake asked for the status and how many read the usage.
  std::pair<int, int> tool_runs() const {
    int auth = 0, usage = 0;
    // Runs are numbered from 1, and any run whose first argument is not "auth" counts as a usage
    // read.
    for (int n = 1; n <= fake_.runs(); ++n) (fake_.argv(n).at(0) == "auth" ? auth : usage)++;
    return {auth, usage};
  }

  // The steps take wall time as an argument while other code reads the overridden clock, so
  // advance() moves both by the same amount.
  struct Clock {
    ClockOverride over{kStart};
    int64_t wall = kStart;
    int64_t now() const { return wall; }
    void advance(milliseconds by) {
      wall += by.count();
      over.advance(by);
    }
  } clock_;
  FakeClaude fake_;
  TempDir data_{"claude-data"};
  testing::ClaudeSeams seams_{fake_};
  // Declared last and so destroyed first, because its callbacks point into seams_.
  ClaudeSteps steps_;
};

TEST_F(ClaudeSourceTest, AFirstRunSignedOutShowsItStartsTheWatcherAndBacksOff) {
  fake_.answers(kOutAnswer, kUsage);
  ClaudeRunOutcome first = run();
  EXPECT_EQ(first.error, "not signed in");
  EXPECT_FALSE(first.reading);
  EXPECT_EQ(log(), std::vector<std::string>{"claude auth: signed out (start or wake)"});
  // One signed-out answer puts the count straight to 4, which holds reads back without any read
  // having failed.
  EXPECT_EQ(claude_failures.load(), 4u);
  EXPECT_EQ(claude_signin_state.load(), kSignedOut);
  EXPECT_EQ(tool_runs(), std::make_pair(2, 0)) << "the check, then the watcher";

  // A minute later: no check, the watcher again, still no read.
  clock_.advance(milliseconds(60000));
  EXPECT_EQ(run().error, "not signed in");
  EXPECT_EQ(tool_runs(), std::make_pair(3, 0));

  // After a six-minute gap the run checks again.
  clock_.advance(milliseconds(360000));
  run();
  EXPECT_EQ(tool_runs(), std::make_pair(5, 0));
  // The checks at 0 and 420000 ms each logged a line. The watcher run in between found no change
  // and logged nothing.
  EXPECT_EQ(log().size(), 2u);

  // Still inside the 900000 ms back-off of the last check: no read.
  clock_.advance(milliseconds(240000));
  // This run is at 660000 ms, 240000 ms after the last check.
  run();
  EXPECT_EQ(tool_runs().second, 0);
  EXPECT_EQ(refreshes(), 0);
}

TEST_F(ClaudeSourceTest, TheWatcherSeesTheSignInAndTheNextRunReads) {
  fake_.answers(kOutAnswer, kUsage);
  run();
  fake_.answers(kInAnswer, kUsage);
  // One minute is too short a gap for a new status check, so only the watcher can discover the
  // sign-in.
  clock_.advance(milliseconds(60000));
  run();  // its watcher sees the sign-in
  EXPECT_EQ(log().back(), "claude auth: signed in, reading now");
  EXPECT_EQ(claude_signin_state.load(), kSignedIn);
  EXPECT_EQ(claude_failures.load(), 0u);
  EXPECT_TRUE(claude_read_now.load());
  EXPECT_EQ(refreshes(), 1);

  clock_.advance(milliseconds(1000));
  // Only a second has passed, but the read-now mark set by the watcher makes the read due. The
  // read uses up the mark, requests the second refresh and sets the sign-in state back to unknown.
  run();  // reads at once
  EXPECT_EQ(tool_runs().second, 1);
  EXPECT_FALSE(claude_read_now.load());
  EXPECT_EQ(refreshes(), 2);
  EXPECT_EQ(claude_signin_state.load(), kSigninUnknown);
  EXPECT_EQ(claude_error(), std::nullopt);
  const Json cache = *parse_json(*read_file(data_.path() / "last-claude.json"));
  EXPECT_EQ(cache["at"], clock_.now());
  EXPECT_EQ(cache["data"]["sevenDay"]["used_percentage"], 50.0);

  // Age is given in whole seconds, rounded down: 2500 ms gives 2.
  clock_.advance(milliseconds(2500));
  ClaudeRunOutcome later = run();
  ASSERT_TRUE(later.reading);
  EXPECT_EQ((*later.reading)["ageSeconds"], 2);
  EXPECT_EQ(later.error, std::nullopt);
  EXPECT_EQ(tool_runs().second, 1) << "a fresh reading is not due";
}

TEST_F(ClaudeSourceTest, ASecondSignedInAnswerIsNoNews) {
  fake_.answers(kInAnswer, kUsage);
  claude_signin_state = kSignedIn;
  // The watcher is called directly here, so the test sets the started flag itself and the watcher
  // has to clear it.
  claude_watcher_started = true;
  block_on(watch_claude_signin(AppHandle(), seams_.shared(),
                               "claude.ai"));
  EXPECT_TRUE(log().empty());
  EXPECT_EQ(refreshes(), 0);
  EXPECT_FALSE(claude_read_now.load());
  EXPECT_FALSE(claude_watcher_started.load());
}

TEST_F(ClaudeSourceTest, AFailedReadIsCountedLoggedAndKeepsTheLastReading) {
  fake_.answers(kInAnswer, "   ");
  set_claude_reading(ClaudeReading{kStart - 5000, Json{{"fiveHour", {{"used_percentage", 10.0}}}}});
  // Makes the read due although the stored reading is only 5 seconds old.
  claude_read_now = true;
  ClaudeRunOutcome outcome = run();
  EXPECT_EQ(claude_error(), "unreadable answer (empty, exit 0, 3 bytes)");
  EXPECT_EQ(log(), std::vector<std::string>{"claude=err fails=1 unreadable answer (empty, exit 0, 3 bytes)"});
  EXPECT_EQ(claude_failures.load(), 1u);
  EXPECT_TRUE(claude_last_attempt().has_value());
  EXPECT_EQ(refreshes(), 0);
  // A failure leaves the earlier reading and its time untouched, so the outcome still carries it
  // with an age of 5 s, and no cache file is written.
  ASSERT_TRUE(claude_reading());
  EXPECT_EQ(claude_reading()->at, kStart - 5000);
  EXPECT_FALSE(std::filesystem::exists(data_.path() / "last-claude.json"));
  ASSERT_TRUE(outcome.reading);
  EXPECT_EQ((*outcome.reading)["ageSeconds"], 5);
}

TEST_F(ClaudeSourceTest, TheCacheFilePrimesTheFirstRunOnlyWithAnIntegerTime) {
  fake_.answers(kInAnswer, kUsage);
  struct Case {
    std::string file;
    std::optional<int> age;  // none: no reading taken from the file
  };
  // A time 500 ms ahead of the clock gives age 0, not a negative one. A fractional or exponent
  // form, a number too large for 64 bits and a file without data are all refused.
  const Case cases[] = {
      {R"({"at":)" + std::to_string(kStart - 1000) + R"(,"data":{"sevenDay":{"used_percentage":10}}})", 1},
      {R"({"at":)" + std::to_string(kStart + 500) + R"(,"data":{"sevenDay":{"used_percentage":10}}})", 0},
      {R"({"at":1.7e12,"data":{}})", std::nullopt},
      {R"({"at":99999999999999999999,"data":{}})", std::nullopt},
      {R"({"at":1000})", std::nullopt},
  };
  for (const Case& c : cases) {
    // The steps object is kept between cases, so this reset is what makes each one a first run
    // that looks at the file again.
    reset_read_state_for_tests();
    claude_auth_checked_at = clock_.now();  // no status check in these runs
    claude_read_in_flight = true;           // and no read
    ASSERT_TRUE(write_file_atomic(data_.path() / "last-claude.json", c.file));
    ClaudeRunOutcome outcome = step();
    // Cleared before the assertion, because an early return with the flag still set would leave
    // TearDown waiting for a read that does not exist.
    claude_read_in_flight = false;
    ASSERT_EQ(outcome.reading.has_value(), c.age.has_value()) << c.file;
    if (c.age) {
      EXPECT_EQ((*outcome.reading)["ageSeconds"], *c.age) << c.file;
    }
  }
  EXPECT_EQ(fake_.runs(), 0);
}

TEST_F(ClaudeSourceTest, WhileAReadIsInFlightNothingStartsAndTheReadNowMarkIsSpent) {
  fake_.answers(kInAnswer, kUsage);
  claude_read_in_flight = true;
  claude_read_now = true;
  // Uses step(), since run() would wait for a flag that no task is going to clear.
  step();
  EXPECT_FALSE(claude_read_now.load());
  EXPECT_EQ(fake_.runs(), 0) << "neither the status check nor a read";
  claude_read_in_flight = false;
}

TEST(ClaudeOpeningMark, StaleByAgeUnlessFailuresAreBackedOff) {
  struct Case {
    const char* name;
    std::optional<int64_t> read_at;
    std::uint32_t failures;
    bool marked;
  };
  // The limit is strict: 120000 ms is still fresh and 120001 ms is stale. With 2 failures even a
  // reading 600000 ms old is not marked, so opening does not cut the back-off short.
  const Case cases[] = {
      {"no reading counts as time 0", std::nullopt, 0, true},
      {"120001 ms old", kStart - 120001, 0, true},
      {"120000 ms old", kStart - 120000, 0, false},
      {"stale but failing", kStart - 600000, 2, false},
  };
  for (const Case& c : cases) {
    // This test has no fixture, so it resets the shared state itself before each case and once at
    // the end.
    reset_read_state_for_tests();
    if (c.read_at) set_claude_reading(ClaudeReading{*c.read_at, Json::object()});
    claude_failures = c.failures;
    EXPECT_EQ(mark_claude_read_now_if_stale(kStart), c.marked) << c.name;
    EXPECT_EQ(claude_read_now.load(), c.marked) << c.name;
  }
  reset_read_state_for_tests();
}

}  // namespace
}  // namespace bv
