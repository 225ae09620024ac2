// The refresh cycle end to end on the memory shell: the single flight (also its marks
// on their own, interleaved by hand), late reads, a run that fails part-way, the
// background sources with their cache files, the poll-log line, and what each scheduled
// source needs before it is read.
#include "refresh/cycle.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/clock.hpp"
#include "core/files.hpp"
#include "core/key_cache.hpp"
#include "core/keystore.hpp"
#include "core/poll_log.hpp"
#include "core/providers.hpp"
#include "refresh/cache_files.hpp"
#include "refresh/dispatch.hpp"
#include "refresh/heartbeat.hpp"
#include "shell/memory/memory_shell.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/temp_dir.hpp"

namespace bv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
// The clock override starts here, so ages and log times in the tests below can be worked out
// exactly.
constexpr int64_t kNow = 1'767'225'600'000;

using bv::testing::eventually;

// ---- the marks alone, with triggers placed by hand ----

TEST(SingleFlight, TriggersDuringAPassCostOneMorePass) {
  // Triggers during one pass are merged: one or three of them cost the same single extra pass. A
  // trigger that arrives while the cycle is being released must still get its own pass.
  struct Case {
    const char* name;
    int during;          // triggers while the first pass runs
    bool at_release;     // one more trigger between the last look and the release
    int passes;
  } cases[] = {
      {"no trigger", 0, false, 1},
      {"one trigger", 1, false, 2},
      {"three triggers", 3, false, 2},
      {"a trigger while the running mark is cleared", 0, true, 2},
      {"both", 3, true, 3},
  };
  for (const Case& c : cases) {
    SingleFlight flight;
    ASSERT_TRUE(flight.enter());
    int passes = 0;
    bool more = true;
    while (more) {
      flight.begin_pass();
      ++passes;
      if (passes == 1) {
        // A refused enter() is not lost. It leaves a request that another_pass() finds once this
        // pass is over.
        for (int i = 0; i < c.during; ++i) EXPECT_FALSE(flight.enter()) << c.name;
      }
      // The late trigger has to land in the pass that would otherwise be the last: pass 1 if
      // nothing came earlier, pass 2 if something did. For "both", pass 2 answers the three early
      // triggers and pass 3 the late one.
      const bool place = c.at_release && passes == (c.during > 0 ? 2 : 1);
      more = flight.another_pass([&] {
        if (place) {
          // The trigger is told that a cycle is running, so it will not start one itself. If the
          // release did not look again after this point, the request would be dropped.
          EXPECT_FALSE(flight.enter()) << "the cycle is still marked running";
        }
      });
    }
    EXPECT_EQ(passes, c.passes) << c.name;
    EXPECT_FALSE(flight.running()) << c.name;
    EXPECT_TRUE(flight.enter()) << "released: " << c.name;
  }
}

// ---- whole runs ----

struct Gate {
  // Atomic because the test opens the gate while the read polls it from its own task.
  std::atomic<bool> open{false};
  // Counts reads that have begun, so a test can wait for the first and prove that no second one
  // started.
  std::atomic<int> entered{0};
};

// Waits by suspending, so a closed gate does not hold up a thread. The gate is taken by value,
// which keeps it alive in the coroutine even when the run has stopped waiting for the read.
Task<ReadOutcome> gated_read(std::shared_ptr<Gate> gate, Json reading) {
  ++gate->entered;
  while (!gate->open) co_await sleep_for(2ms);
  co_return reading;
}

// Shared between a test and the reader it registers. The mutex guards both containers, since reads
// need not run on the test's thread.
struct Calls {
  std::mutex mu;
  // One entry per read, so its size is the read count; background reads add an empty entry because
  // they receive no key.
  std::vector<std::optional<std::string>> keys;
  // Scripted results, used front to back. Once they run out, each read gives {"ok": true}.
  std::deque<ReadOutcome> outcomes;
  int count() {
    std::lock_guard lock(mu);
    return static_cast<int>(keys.size());
  }
};

// The lock is held until the coroutine ends, which works only because nothing here suspends. A
// co_await in between could resume on another thread, and a mutex must be unlocked by the thread
// that locked it.
Task<ReadOutcome> counted_read(std::shared_ptr<Calls> calls, std::optional<std::string> key) {
  std::lock_guard lock(calls->mu);
  calls->keys.push_back(std::move(key));
  if (calls->outcomes.empty()) co_return Json{{"ok", true}};
  ReadOutcome out = std::move(calls->outcomes.front());
  calls->outcomes.pop_front();
  co_return out;
}

class CycleTest : public ::testing::Test {
 protected:
  // Each lookup that depends on the machine is pointed into the temporary folder. PATH holds
  // nothing but root_/bin, so a tool counts as installed only if the test put it there.
  void SetUp() override {
    fs::create_directories(root_ / "bin");
    // Copied into a string before setenv, which may invalidate the pointer that getenv returned.
    old_path_ = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", (root_ / "bin").c_str(), 1);
    setenv("HOME", (root_ / "home").c_str(), 1);
    setenv("XDG_STATE_HOME", (root_ / "state").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root_ / "xdg-data").c_str(), 1);
    shell_ = std::make_unique<MemoryShell>(MemoryShellOptions{root_ / "shell"});
    app_ = shell_->app();
    data_ = app_.paths().app_data_dir();
    // Created up front so that a test can place settings.json or a cache file before the first
    // run.
    fs::create_directories(data_);
    keystore_ = std::make_shared<MemoryKeystore>();
    // Swaps in a keystore held in memory, so the user's real one is left alone. The key cache is
    // reset after the swap, or a key cached from the previous store could still be served.
    previous_store_ = set_current_keystore(keystore_);
    reset_key_cache_for_tests();
    reset_cycle_for_tests();
    reset_result_table_for_tests();
    reset_background_errors_for_tests();
    clear_readers_for_tests();
    clock_ = std::make_unique<ClockOverride>(kNow);
    // The observer may be called off the test's thread, hence the lock here and the copy that
    // records() returns.
    set_run_observer([this](const RunRecord& r) {
      std::lock_guard lock(mu_);
      records_.push_back(r);
    });
    set_panic_sink([this](const std::string& message, const std::string&, const std::string&) {
      std::lock_guard lock(mu_);
      panics_.push_back(message);
    });
  }

  // Reads and runs use the readers, the shell and this fixture, so all of them must have ended
  // before anything is taken apart. The wait also fails any test that leaves a gate closed.
  void TearDown() override {
    EXPECT_TRUE(eventually([] {
      for (std::size_t i = 0; i < kProviderCount; ++i)
        if (hand_over_slot(i).in_flight) return false;
      return !refresh_flight().running();
    })) << "a test left a read or a run behind";
    // The first run's log scan sends its two events from the blocking pool.
    if (expect_scan_ && !records().empty()) {
      // Without this wait the scan could still be sending when the shell is destroyed below.
      EXPECT_TRUE(eventually([&] { return !shell_->events_named("codex-tokens").empty(); }));
    }
    // The sink captures this fixture and must not outlive it.
    set_panic_sink({});
    clear_readers_for_tests();
    reset_cycle_for_tests();
    reset_result_table_for_tests();
    set_current_keystore(previous_store_);
    reset_key_cache_for_tests();
    clock_.reset();
    shell_->drain_main();
    shell_.reset();
    setenv("PATH", old_path_.c_str(), 1);
  }

  // The file needs its execute bit as well as its place on PATH to pass for an installed command.
  void tool(const std::string& name) {
    const fs::path p = root_ / "bin" / name;
    ASSERT_TRUE(write_file_atomic(p, "#!/bin/sh\nexit 0\n"));
    ::chmod(p.c_str(), 0755);
  }
  // Only the presence of the file at this path matters here: the tests that use it register their
  // own reader, so the content can be an empty element.
  void jetbrains_file() {
    const fs::path dir = root_ / "config" / "JetBrains" / "IntelliJIdea2025.1" / "options";
    fs::create_directories(dir);
    ASSERT_TRUE(write_file_atomic(dir / "AIAssistantQuotaManager2.xml", "<application/>"));
  }
  void settings(const Json& value) { ASSERT_TRUE(write_json_file(data_ / "settings.json", value)); }
  // Returns after the run and any repeats it owes, or at once if another cycle is running, in
  // which case it only leaves a request.
  void cycle() { block_on(run_refresh_cycle(app_)); }

  std::vector<RunRecord> records() {
    std::lock_guard lock(mu_);
    return records_;
  }
  // Keeps the lines with " poll " in them, since other entries may share the log. A missing log
  // counts as empty.
  std::vector<std::string> poll_lines() {
    std::vector<std::string> out;
    const std::string text = read_file(poll_log_path()).value_or("");
    std::size_t start = 0;
    while (start < text.size()) {
      const std::size_t end = text.find('\n', start);
      std::string line = text.substr(start, end - start);
      if (line.find(" poll ") != std::string::npos) out.push_back(line);
      start = end + 1;
    }
    return out;
  }
  // Replaces the reader of one source by a counting one. Background sources have a registration of
  // their own, whose reader gets the app and a folder but no key. The shared pointer lets the
  // registered reader outlive the caller's copy.
  std::shared_ptr<Calls> count_reads(std::size_t index) {
    auto calls = std::make_shared<Calls>();
    if (index == kAntigravity || index == kCodex) {
      register_background_reader(index, [calls](AppHandle, fs::path) { return counted_read(calls, std::nullopt); });
    } else {
      register_source_reader(index, [calls](ReadRequest r) { return counted_read(calls, r.key); });
    }
    return calls;
  }

  // Declared first: root_ refers into it, and members are destroyed in reverse order, so the
  // folder goes last.
  bv::testing::TempDir temp_{"cycle-test"};
  const fs::path& root_ = temp_.path();
  fs::path data_;
  std::string old_path_;
  std::unique_ptr<MemoryShell> shell_;
  AppHandle app_;
  std::shared_ptr<MemoryKeystore> keystore_;
  std::shared_ptr<Keystore> previous_store_;
  std::unique_ptr<ClockOverride> clock_;
  std::mutex mu_;
  std::vector<RunRecord> records_;
  std::vector<std::string> panics_;
  // Set to false by a test whose completed runs include no log scan; otherwise TearDown would wait
  // for an event that never comes.
  bool expect_scan_ = true;
};

// Over the three rounds this makes 1 + 2 + 2 = 5 runs. The totals at the end check that each run
// gives one log line and one snapshot.
TEST_F(CycleTest, TriggersDuringARunGiveExactlyOneMoreRun) {
  tool("grok");
  for (int triggers : {0, 1, 3}) {
    SCOPED_TRACE(triggers);
    const std::size_t before = records().size();
    // The clock stands still, so grok's reading from the previous round would still be fresh and
    // the new gate would never be entered.
    reset_result_table_for_tests();
    auto gate = std::make_shared<Gate>();
    register_source_reader(kGrok, [gate](ReadRequest) { return gated_read(gate, Json{{"usedPercent", 7}}); });

    // Started as a task because cycle() would block this thread, which still has to open the gate.
    auto first = start_task("cycle", run_refresh_cycle(app_));
    // The triggers must fall inside the run. Waiting for grok's read to begin guarantees that.
    ASSERT_TRUE(eventually([&] { return gate->entered == 1; }));
    for (int i = 0; i < triggers; ++i) cycle();  // each returns at once: a cycle is running
    EXPECT_EQ(records().size(), before) << "the first run is still waiting for grok";
    gate->open = true;
    ASSERT_FALSE(block_on(first.wait_for(30s)).timed_out);

    EXPECT_EQ(records().size(), before + (triggers > 0 ? 2 : 1));
    EXPECT_EQ(gate->entered, 1) << "the repeat found grok fresh";
    EXPECT_FALSE(refresh_flight().running());
    // The age is 0 because reading and run share the same fixed clock time.
    EXPECT_EQ(records().back().results[kGrok].reading, (Json{{"usedPercent", 7}, {"ageSeconds", 0}}));
  }
  EXPECT_EQ(refresh_run_count(), records().size());
  EXPECT_EQ(poll_lines().size(), records().size());
  EXPECT_EQ(shell_->events_named("snapshot").size(), records().size());
}

// A read that outlasts its time-out is left running instead of being cancelled. The in-flight mark
// keeps later runs from starting a second one, and the follow-up mark makes the read ask for a run
// when it is done.
TEST_F(CycleTest, ALateReadKeepsRunningAndAsksForTheNextRun) {
  jetbrains_file();
  auto gate = std::make_shared<Gate>();
  const Json reading{{"left", 40}, {"limit", 100}};
  register_source_reader(kJetbrains, [gate, reading](ReadRequest) { return gated_read(gate, reading); });

  cycle();  // waits out jetbrains' 2 s time-out
  ASSERT_EQ(records().size(), 1u);
  EXPECT_FALSE(records()[0].results[kJetbrains].reading);
  EXPECT_TRUE(hand_over_slot(kJetbrains).in_flight.load());
  EXPECT_TRUE(hand_over_slot(kJetbrains).follow_up.load());

  cycle();  // due again, but its read is still in flight: no second read
  ASSERT_EQ(records().size(), 2u);
  EXPECT_EQ(gate->entered, 1);

  gate->open = true;
  // No cycle() is called here: the third run can only come from the finished read.
  ASSERT_TRUE(eventually([&] { return records().size() == 3; })) << "the read's own request";
  EXPECT_EQ(records()[2].results[kJetbrains].reading, reading);
  EXPECT_TRUE(eventually([] { return !refresh_flight().running(); }));
  // Checked once the cycle is idle, to show that the late read asked for one run and not more.
  EXPECT_EQ(records().size(), 3u);
  EXPECT_EQ(gate->entered, 1);
}

// If a failing run kept the running mark, every later trigger would be refused and refreshing
// would stop for good. The second cycle() proves that it does not.
TEST_F(CycleTest, ARunThatFailsPartWayReleasesTheCycle) {
  auto calls = std::make_shared<std::atomic<int>>(0);
  set_claude_steps([calls](AppHandle, int64_t, const Json&, const fs::path&) -> Task<ClaudeRunOutcome> {
    // Only the first call fails, so the same steps serve both the broken run and the good one.
    if (++*calls == 1) throw Panic("claude steps broke");
    co_return ClaudeRunOutcome{Json{{"fiveHour", Json::object()}}, "claude: slow"};
  });
  expect_scan_ = false;  // run 0 failed before its scan; run 1 has none
  cycle();
  EXPECT_FALSE(refresh_flight().running());
  EXPECT_TRUE(records().empty());
  {
    // panics_ has no copying accessor like records(), so the lock is taken by hand.
    std::lock_guard lock(mu_);
    EXPECT_EQ(panics_, std::vector<std::string>{"claude steps broke"});
  }
  cycle();
  ASSERT_EQ(records().size(), 1u);
  EXPECT_EQ(records()[0].results[3].reading, (Json{{"fiveHour", Json::object()}}));
  EXPECT_EQ(records()[0].entries[3].error, "claude: slow") << "with a reading, the error goes on the card too";
}

// Three runs on one source: a good read that fills the cache file, a failed read answered from
// that file together with its error, and a stored record that needs no read.
TEST_F(CycleTest, BackgroundSourcesFallBackToTheirCacheFile) {
  auto codex = count_reads(kCodex);
  const Json reading{{"rateLimits", {{"planType", "plus"}}}};
  // The line break and the spaces test the log format. The result keeps the error as it is, while
  // the log trims each line and joins them as "codex: app server closed | early".
  codex->outcomes = {reading, std::unexpected(std::string("codex: app server closed\n  early  "))};
  // Before any page has acknowledged, the ack time counts as 0, so the first log line shows the
  // full time in seconds as the ack age.
  const std::string t = std::to_string(kNow / 1000);

  cycle();
  EXPECT_EQ(read_file(data_ / "last-codex.json").value_or(""),
            fmt::format(R"({{"at":{},"data":{}}})", kNow, reading.dump()));
  SourceResult first = records().at(0).results[kCodex];
  EXPECT_EQ(first.reading, reading);
  EXPECT_FALSE(first.age);

  // The cache file was stamped at kNow, so 5500 ms later its age is 5 s. The 5 in the log has
  // another source: the ack at kNow + 500 is 5000 ms old.
  clock_->advance(5500ms);
  note_page_ack(kNow + 500);
  cycle();
  SourceResult second = records().at(1).results[kCodex];
  EXPECT_EQ(second.reading, reading) << "from the cache file";
  EXPECT_EQ(second.age, 5);
  EXPECT_EQ(second.error, "codex: app server closed\n  early  ");

  // A record that a late read left behind is taken without a new read.
  hand_over_slot(kCodex).store(HandOverRecord{Json{{"late", true}}, std::nullopt});
  // The count stays at 2, so this run read nothing. Its good record also clears the remembered
  // error, which is why the last log line ends in ce=None.
  cycle();
  EXPECT_EQ(codex->count(), 2);
  EXPECT_EQ(records().at(2).results[kCodex].reading, (Json{{"late", true}}));
  EXPECT_FALSE(records().at(2).results[kCodex].error);

  const std::string t2 = std::to_string((kNow + 5500) / 1000);
  EXPECT_EQ(poll_lines(), (std::vector<std::string>{
                              t + " poll antigravity=false codex=true last_ack_age_s=" + t + " ae=None ce=None",
                              t2 + " poll antigravity=false codex=true last_ack_age_s=5 ae=None "
                                   "ce=codex: app server closed | early",
                              t2 + " poll antigravity=false codex=true last_ack_age_s=5 ae=None ce=None"}));
}

TEST_F(CycleTest, AHiddenBackgroundSourceIsNotRead) {
  auto antigravity = count_reads(kAntigravity);
  settings({{"providers", {{"antigravity", "hide"}}}});
  // Stamped with the current time, this file would be accepted for a visible source, so only the
  // setting can explain the empty result.
  ASSERT_TRUE(write_file_atomic(data_ / "last-antigravity.json", fmt::format(R"({{"at":{},"data":1}})", kNow)));
  cycle();
  EXPECT_EQ(antigravity->count(), 0);
  EXPECT_FALSE(records().at(0).results[kAntigravity].reading) << "not even from its cache file";
  EXPECT_FALSE(records().at(0).results[kAntigravity].age);
}

TEST_F(CycleTest, TheFirstRunDetectsAndScansTheLogs) {
  cycle();
  EXPECT_TRUE(eventually([&] { return !shell_->events_named("claude-tokens").empty(); }));
  ASSERT_EQ(shell_->events_named("snapshot").size(), 1u);
  // There is a card for each provider, including those whose tool or key is absent in this empty
  // setup.
  EXPECT_EQ(latest_provider_cards().size(), kProviderCount);
}

// The card's age is taken from the file_at in the reading, not from the time of the read. Unlike
// the stamp of a cache file, a floating-point value is accepted: 1500 ms as a double gives 1. A
// future time gives 0, while zero or text gives no age.
TEST_F(CycleTest, JetbrainsCardAgeComesFromItsFile) {
  jetbrains_file();
  auto calls = count_reads(kJetbrains);
  struct Case {
    Json file_at;
    std::optional<int64_t> age;
  } cases[] = {{Json(kNow - 90500), 90}, {Json(static_cast<double>(kNow - 1500)), 1},
               {Json(kNow + 5000), 0},   {Json(0), std::nullopt}, {Json("1"), std::nullopt}};
  for (const Case& c : cases) {
    calls->outcomes.push_back(Json{{"file_at", c.file_at}});
    // The clock does not move between cases, so the last reading is still fresh and only this mark
    // makes the next cycle read again.
    lock_source_slot(kJetbrains)->read_now = true;
    cycle();
    EXPECT_EQ(records().back().entries[kJetbrains].age, c.age) << c.file_at.dump();
  }
}

// ---- what each scheduled source needs ----

struct NeedCase {
  const char* name;
  std::size_t index;
  // Takes the base fixture because CycleNeeds is declared after this struct; the setups cast down
  // to reach its public helpers.
  std::function<void(CycleTest&)> setup;
  bool read;
  std::optional<std::string> error;  // the run's early error when not read
};

// The base helpers are protected, and the setup lambdas stand outside the class, so two of them
// are made public here.
class CycleNeeds : public CycleTest, public ::testing::WithParamInterface<NeedCase> {
 public:
  void add_tool(const std::string& name) { tool(name); }
  void add_settings(const Json& value) { settings(value); }
};

TEST_P(CycleNeeds, ReadOrEarlyOutcome) {
  const NeedCase& c = GetParam();
  {
    // With read_at at the current time the slot looks fresh, so read_now is needed for a read to
    // happen in the cases that expect one. The lock ends with this block, before the run needs the
    // slot.
    SlotLock slot = lock_source_slot(c.index);  // leftovers the run must clear when it does not read
    slot->reading = Json{{"old", true}};
    slot->read_at = kNow;
    slot->error = "old";
    slot->read_now = true;
  }
  auto calls = count_reads(c.index);
  c.setup(static_cast<CycleTest&>(*this));
  cycle();
  // Copied by value, since records() returns a temporary and a reference into it would dangle.
  const SourceResult result = records().at(0).results[c.index];
  EXPECT_EQ(calls->count(), c.read ? 1 : 0);
  if (c.read) {
    ASSERT_TRUE(result.reading && result.reading->is_object());
    EXPECT_EQ(result.reading->value("ok", false), true);
  } else {
    EXPECT_FALSE(result.reading);
    // A missing tool gives a message; a hidden source or one without a key is skipped with no
    // error at all.
    EXPECT_EQ(result.error, c.error);
    const SourceSlot slot = copy_source_slot(c.index);
    EXPECT_FALSE(slot.reading || slot.error || slot.read_now) << "the slot is emptied";
  }
}

// Writes to the keystore that SetUp installed. A failed assertion here returns from this helper
// only, and the calling test carries on.
void with_key(std::size_t cache_slot, const std::string& key) {
  ASSERT_TRUE(keystore_write(kKeyItems[cache_slot], key));
}

INSTANTIATE_TEST_SUITE_P(
    Sources, CycleNeeds,
    ::testing::Values(
        NeedCase{"grok_without_its_tool", kGrok, [](CycleTest&) {}, false, "Grok CLI is not installed"},
        NeedCase{"grok_with_its_tool", kGrok, [](CycleTest& t) { static_cast<CycleNeeds&>(t).add_tool("grok"); },
                 true, std::nullopt},
        NeedCase{"kiro_without_its_tool", kKiro, [](CycleTest&) {}, false, "Kiro CLI is not installed"},
        NeedCase{"jetbrains_without_a_quota_file", kJetbrains, [](CycleTest&) {}, false,
                 "JetBrains AI is not installed"},
        NeedCase{"copilot_without_gh_or_token", kCopilot, [](CycleTest&) {}, false, "GitHub CLI is not installed"},
        NeedCase{"copilot_with_a_stored_sign_in", kCopilot,
                 [](CycleTest&) { set_github_signed_in_probe([] { return true; }); }, true, std::nullopt},
        NeedCase{"copilot_with_gh", kCopilot, [](CycleTest& t) { static_cast<CycleNeeds&>(t).add_tool("gh"); },
                 true, std::nullopt},
        NeedCase{"key_source_without_a_key", kOpenrouter, [](CycleTest&) {}, false, std::nullopt},
        NeedCase{"key_source_with_a_key", kOpenrouter, [](CycleTest&) { with_key(1, "sk-or-1"); }, true,
                 std::nullopt},
        NeedCase{"hidden_source_with_its_tool", kKiro,
                 [](CycleTest& t) {
                   // The cast is valid because only CycleNeeds tests call these setups, each
                   // passing itself.
                   auto& self = static_cast<CycleNeeds&>(t);
                   // With the tool in place, the source would be read if it were not hidden.
                   self.add_tool("kiro-cli");
                   self.add_settings({{"providers", {{"kiro", "hide"}}}});
                 },
                 false, std::nullopt}),
    [](const ::testing::TestParamInfo<NeedCase>& info) { return std::string(info.param.name); });

// The key written to the store must reach the reader unchanged in the request.
TEST_F(CycleTest, KeyedReadsGetTheStoredKey) {
  ASSERT_TRUE(keystore_write(kKeyItems[0], "manus-key"));
  auto manus = count_reads(0);
  cycle();
  ASSERT_EQ(manus->count(), 1);
  EXPECT_EQ(manus->keys[0], "manus-key");
}

TEST_F(CycleTest, HeartbeatRefreshIsTheCycle) {
  // heartbeat_refresh() returns a callable, and the one record afterwards shows that running it
  // performs a full cycle.
  block_on(heartbeat_refresh()(app_));
  EXPECT_EQ(records().size(), 1u);
}

}  // namespace
}  // namespace bv
