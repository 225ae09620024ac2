// The scheduler's check with the clock moved by hand: sleeping through a start, single
// runs per slot, the clock set back, reminders, demo mode, an unwritable data folder and
// one whole check on a real fake tool.
#include <gtest/gtest.h>

#include <atomic>

#include "core/clock.hpp"
#include "tests/support/eventually.hpp"
#include "core/files.hpp"
#include "tests/wake/fake_tool.hpp"
#include "wake/autostart_state.hpp"
#include "wake/schedule.hpp"
#include "wake/scheduler.hpp"

namespace bv {
namespace {

namespace fs = std::filesystem;
using testing::FakeTools;
using testing::LogLines;
using T = WakeTarget;
using O = WakeOutcome;
using V = std::vector<std::string>;

constexpr const char* kZone = "Europe/Berlin";

// An instant in January 2026 as milliseconds. Berlin does not change its clock in that month, so
// each wall time stands for exactly one instant.
int64_t berlin(unsigned d, unsigned h, unsigned mi, unsigned s = 0) {
  using namespace std::chrono;
  const date::local_seconds lt{date::local_days{date::year{2026} / 1 / d} + hours(h) + minutes(mi) + seconds(s)};
  return zone_named(kZone)->to_sys(lt, date::choose::earliest).time_since_epoch().count() * 1000;
}

// The env's callbacks hold a pointer to the fixture, so the fixture must outlive every check that
// uses them. They read its fields when called, which lets a test change canned or agy_installed
// between two checks.
struct Fixture {
  testing::TempDir data{"autostart-data"};
  testing::TempDir temp{"wake-tmp"};
  LogLines log;
  // The clock starts at 06:00, before any time used in these tests, and moves when check_at or a
  // test sets it.
  ClockOverride clock{berlin(14, 6, 0)};
  std::vector<std::pair<std::string, Json>> events;
  V reports;
  int refreshes = 0, wakes = 0, agy_lookups = 0;
  bool agy_installed = true;
  std::vector<TargetResult> canned = {{T::claudeCode, O::ok}};
  std::vector<std::vector<T>> woken;

  // Replaces the whole settings file, with the given object under the autoStart key, as the
  // scheduler reads it.
  void settings(const Json& auto_start) {
    ASSERT_TRUE(write_file_atomic(data.path() / "settings.json", Json{{"autoStart", auto_start}}.dump()));
  }
  SchedulerEnv env() {
    SchedulerEnv e;
    e.demo = [] { return false; };
    e.data_dir = data.path();
    e.zone = zone_named(kZone);
    // All three tools count as signed in, so no start is held back for that.
    e.signin = [](const Json&) { return CliSigninState{true, true, true}; };
    // These paths need not exist, because the wake below is replaced. A test that uses the real
    // wake has to put a real program here.
    e.claude = [] { return std::optional<fs::path>("/fake/claude"); };
    e.codex = [] { return std::optional<fs::path>("/fake/codex"); };
    // Counts the lookups, so tests can show when Antigravity is not searched for at all.
    e.agy = [this] {
      ++agy_lookups;
      return std::optional<fs::path>("/fake/agy");
    };
    e.account_envs = [](const Json&, const V&) { return std::vector<AccountRunTarget>{}; };
    // A coroutine lambda keeps its captures in the lambda object, not in the coroutine's frame, so
    // the env holding it has to live until the task ends. check_at does that by running the task
    // within the same full expression.
    e.wake = [this](std::vector<T> targets, std::vector<AccountTarget>, std::vector<AccountRunTarget>, WakeTools,
                    WakeIo) -> Task<std::vector<TargetResult>> {
      ++wakes;
      woken.push_back(targets);
      co_return canned;
    };
    e.antigravity_installed = [this] { return agy_installed; };
    e.emit = [this](std::string_view name, const Json& payload) { events.emplace_back(std::string(name), payload); };
    e.refresh = [this] { ++refreshes; };
    e.report = [this](std::string_view label, std::string_view text) {
      reports.push_back(std::string(label) + ": " + std::string(text));
    };
    e.io = WakeIo{temp.path(), log.sink(), {}};
    return e;
  }
  // Sets the time first and then runs one check to its end. Each call builds a new env, so nothing
  // is carried from check to check in the env itself.
  void check_at(int64_t ms) {
    clock.set_wall(ms);
    block_on(check_once(env()));
  }
  // Reads the state back from disk, so comparisons cover what was saved.
  AutoStartState state() const { return load_autostart_state(data.path()); }
  // Builds the answer from the saved settings and state, as it would be after a restart.
  Json answer(int64_t now) const {
    const Json s = read_json_file(data.path() / "settings.json", nullptr);
    return autostart_state_json(read_autostart_settings(s), state(), {}, {}, zone_named(kZone), now);
  }
};

const Json kDaily = {{"on", true}, {"time", "07:00"}, {"targets", {"claudeCode"}}};

// The checks jump from 06:59 to 10:05, past the last minute of the window at 10:00. With repeat on
// the result is the same, since there is no earlier start to continue from.
TEST(Scheduler, SleepingThroughTheStartRunsNothing) {
  for (bool repeat : {false, true}) {
    Fixture f;
    Json s = kDaily;
    s["repeat"] = repeat;
    f.settings(s);
    f.check_at(berlin(14, 6, 59));
    f.check_at(berlin(14, 10, 5));
    EXPECT_EQ(f.wakes, 0);
    // A missed window leaves no trace: no attempt, no date and no last run, and the next start is
    // simply tomorrow's 07:00.
    EXPECT_EQ(f.state(), AutoStartState{});
    EXPECT_EQ(f.answer(berlin(14, 10, 5))["next"], berlin(15, 7, 0));
    EXPECT_EQ(f.answer(berlin(14, 10, 5))["last"], nullptr);
    EXPECT_TRUE(f.events.empty());
  }
}

TEST(Scheduler, OneRunPerSlotAndNoneWhenTheClockGoesBack) {
  Fixture f;
  f.settings(kDaily);
  f.check_at(berlin(14, 9, 30));
  // Two more checks at the real 20 second spacing, still inside the window.
  f.check_at(berlin(14, 9, 30, 20));
  f.check_at(berlin(14, 9, 30, 40));
  EXPECT_EQ(f.wakes, 1);
  const AutoStartState st = f.state();
  EXPECT_EQ(st.last_run_date, "2026-01-14");
  // The start is recorded at the time of the check, 09:30, and not at the planned 07:00, so a
  // repeat is measured from what really ran.
  EXPECT_EQ(st.last_start_ms, berlin(14, 9, 30));
  EXPECT_EQ(f.log.lines(), V{R"(autostart slot=daily:2026-01-14:0 results=[{"target":"claudeCode","outcome":"ok"}])"});
  EXPECT_EQ(f.events, (std::vector<std::pair<std::string, Json>>{{"autostart", nullptr}}));
  EXPECT_EQ(f.refreshes, 1);
  // 08:30 is before the recorded start but in the same day's window. The run date holds whichever
  // way the clock moves, so no second wake follows.
  f.check_at(berlin(14, 8, 30));
  f.check_at(berlin(14, 8, 30, 20));
  EXPECT_EQ(f.wakes, 1);
}

TEST(Scheduler, FailedRunsAreRecordedAndRetriedLater) {
  Fixture f;
  f.settings(kDaily);
  // No results at all is a failed run, but it is still logged, announced and followed by a refresh
  // like any other.
  f.canned = {};
  f.check_at(berlin(14, 7, 0));
  // Count 1 with empty retry lists. The day stays open, which is what allows the second wake at
  // 07:30.
  EXPECT_EQ(f.state().daily, (Attempts{"2026-01-14", 0, 1, berlin(14, 7, 0), {}, {}}));
  EXPECT_EQ(f.log.lines(), V{"autostart slot=daily:2026-01-14:0 results=[]"});
  EXPECT_EQ(f.events.size(), 1u);
  EXPECT_EQ(f.refreshes, 1);
  f.check_at(berlin(14, 7, 29));
  EXPECT_EQ(f.wakes, 1);
  f.canned = {{T::claudeCode, O::ok}};
  // Exactly 30 minutes after the first attempt. The slot now ends in 1, and success clears the
  // attempts.
  f.check_at(berlin(14, 7, 30));
  EXPECT_EQ(f.wakes, 2);
  EXPECT_EQ(f.log.lines().back(),
            R"(autostart slot=daily:2026-01-14:1 results=[{"target":"claudeCode","outcome":"ok"}])");
  EXPECT_FALSE(f.state().daily);
}

TEST(Scheduler, UnwritableDataFolderStillStartsOnce) {
  Fixture f;
  f.settings({{"on", true}, {"targets", {"claudeCode", "antigravityGemini"}}});
  // A folder with the file's name makes both reading and writing fail, also for a user whom file
  // permissions would not stop.
  fs::create_directory(f.data.path() / "autostart-state.json");
  fs::create_directory(f.data.path() / "autostart-slot.json");
  // Six checks from 07:00:00 to 07:01:40. The env is new each time and neither file can be
  // written, so the single start cannot rest on them.
  for (int i = 0; i < 6; ++i) f.check_at(berlin(14, 7, 0) + i * 20000);
  EXPECT_EQ(f.wakes, 1);
  const V lines = f.log.lines();
  // The reminder is held to one in the same way as the wake.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "autostart remind antigravity"), 1);
  ASSERT_FALSE(f.reports.empty());
  EXPECT_TRUE(f.reports.front().starts_with("autostart-state: ")) << f.reports.front();
}

TEST(Scheduler, RemindsOncePerWindowWhileAntigravityIsInstalled) {
  Fixture f;
  // "7:15" comes out as "07:15" in the event. "Auto" with a capital is not the automatic mode, so
  // in spite of the consent the target gets a reminder and is neither looked up nor woken.
  f.settings({{"on", true}, {"time", "7:15"}, {"targets", {"antigravityGemini"}}, {"agyMode", "Auto"}, {"agyConsent", true}});
  f.check_at(berlin(14, 7, 20));
  // Still in the window that opened at 07:15, so the date saved by the first check stops a second
  // reminder.
  f.check_at(berlin(14, 7, 40));
  EXPECT_EQ(f.wakes, 0);
  EXPECT_EQ(f.agy_lookups, 0);
  EXPECT_EQ(f.events, (std::vector<std::pair<std::string, Json>>{{"autostart-remind", {{"time", "07:15"}}}}));
  EXPECT_EQ(f.log.lines(), V{"autostart remind antigravity"});
  EXPECT_EQ(f.state().last_remind_date, "2026-01-14");

  Fixture absent;
  absent.agy_installed = false;
  absent.settings({{"on", true}, {"targets", {"antigravityGemini"}}});
  absent.check_at(berlin(14, 7, 20));
  EXPECT_TRUE(absent.events.empty());
  // Without the app no reminder date is saved either, so the day is not used up.
  EXPECT_EQ(absent.state(), AutoStartState{});
}

TEST(Scheduler, AntigravityIsLookedUpOnlyForAutomaticTargets) {
  Fixture f;
  // The exact word "auto" together with the consent turns the same target from a reminder into a
  // real start.
  f.settings({{"on", true}, {"targets", {"antigravityGemini"}}, {"agyMode", "auto"}, {"agyConsent", true}});
  f.canned = {{T::antigravityGemini, O::ok}};
  f.check_at(berlin(14, 7, 0));
  EXPECT_EQ(f.agy_lookups, 1);
  EXPECT_EQ(f.woken, (std::vector<std::vector<T>>{{T::antigravityGemini}}));

  Fixture g;
  g.settings(kDaily);
  g.check_at(berlin(14, 7, 0));
  EXPECT_EQ(g.agy_lookups, 0);
}

TEST(Scheduler, OffDemoAndARunningCheckDoNothing) {
  Fixture off;
  Json s = kDaily;
  s["on"] = false;
  off.settings(s);
  off.check_at(berlin(14, 7, 0));
  EXPECT_EQ(off.wakes, 0);
  EXPECT_TRUE(off.events.empty());

  Fixture demo;
  demo.settings(kDaily);
  // The env is changed before the check, and demo mode has to stop it before anything is written,
  // hence the two file checks below.
  SchedulerEnv e = demo.env();
  e.demo = [] { return true; };
  demo.clock.set_wall(berlin(14, 7, 0));
  block_on(check_once(e));
  EXPECT_EQ(demo.wakes, 0);
  EXPECT_FALSE(fs::exists(demo.data.path() / "autostart-slot.json"));
  EXPECT_FALSE(fs::exists(demo.data.path() / "autostart-state.json"));

  Fixture busy;
  busy.settings(kDaily);
  // The flag belongs to the whole process. Setting it by hand plays a check that is still running,
  // and it must be cleared again, or later checks in this process would do nothing.
  autostart_check_running = true;
  busy.check_at(berlin(14, 7, 0));
  autostart_check_running = false;
  EXPECT_EQ(busy.wakes, 0);

  // A check whose wake throws still lets go of the flag.
  Fixture broken;
  broken.settings(kDaily);
  SchedulerEnv b = broken.env();
  // The co_return that is not reached makes this a coroutine, so the exception comes out when the
  // task is awaited, as it would from a real wake.
  b.wake = [](std::vector<T>, std::vector<AccountTarget>, std::vector<AccountRunTarget>, WakeTools,
              WakeIo) -> Task<std::vector<TargetResult>> {
    throw std::runtime_error("wake broke");
    co_return std::vector<TargetResult>{};
  };
  broken.clock.set_wall(berlin(14, 7, 0));
  EXPECT_THROW(block_on(check_once(b)), std::runtime_error);
  EXPECT_FALSE(autostart_check_running.load());
}

TEST(Scheduler, LoopChecksEveryPeriodAndSurvivesAFailingCheck) {
  // The loop is not stopped by the test and may still call make_env after the test returns. The
  // counter is therefore shared and captured by value.
  auto made = std::make_shared<std::atomic<int>>(0);
  auto make_env = [made]() -> SchedulerEnv {
    // The first env fails to build. Reaching a count of 3 then shows that the loop carried on
    // after it.
    if (++*made == 1) throw std::runtime_error("first check broke");
    SchedulerEnv e;
    e.demo = [] { return true; };
    return e;
  };
  // Keeps the expected failure out of the output.
  set_panic_sink([](const std::string&, const std::string&, const std::string&) {});
  spawn("autostart-test", autostart_loop_with(make_env, std::chrono::milliseconds(20)));
  EXPECT_TRUE(testing::eventually([&] { return made->load() >= 3; }));
  EXPECT_EQ(kAutostartPeriod, std::chrono::seconds(20));
}

TEST(Scheduler, WholeCheckOnARealFake) {
  Fixture f;
  FakeTools tools;
  const fs::path claude = tools.add("claude", "echo OK; exit 0");
  f.settings(kDaily);
  SchedulerEnv e = f.env();
  // Without a replacement the real wake runs, here against a script in place of the tool.
  e.wake = nullptr;
  e.claude = [claude] { return std::optional<fs::path>(claude); };
  f.clock.set_wall(berlin(14, 7, 0));
  block_on(check_once(e));
  EXPECT_EQ(tools.calls("claude"), 1u);
  EXPECT_EQ(tools.args("claude"), (V{"-p", "OK", "--tools", "", "--strict-mcp-config", "--disable-slash-commands",
                                     "--no-session-persistence", "--model", "haiku"}));
  EXPECT_EQ(f.log.lines(), V{R"(autostart slot=daily:2026-01-14:0 results=[{"target":"claudeCode","outcome":"ok"}])"});
  EXPECT_EQ(f.state().last_run_date, "2026-01-14");
  // The slot file keeps the slot and the time it was taken, with its keys in alphabetical order.
  EXPECT_EQ(read_file(f.data.path() / "autostart-slot.json").value_or(""),
            R"({"at":)" + std::to_string(berlin(14, 7, 0)) + R"(,"slot":"daily:2026-01-14:0"})");
}

}  // namespace
}  // namespace bv
