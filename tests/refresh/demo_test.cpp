// The two outputs of a run that read no source: the demonstration run's built-in
// readings and what such a run leaves alone, and the phone snapshot built from cards.
#include "refresh/demo.hpp"

#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "core/clock.hpp"
#include "core/files.hpp"
#include "core/key_cache.hpp"
#include "core/keystore.hpp"
#include "core/poll_log.hpp"
#include "core/text.hpp"
#include "refresh/cycle.hpp"
#include "refresh/dispatch.hpp"
#include "refresh/phone_snapshot.hpp"
#include "shell/memory/memory_shell.hpp"
#include "tests/support/temp_dir.hpp"

namespace bv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// These tests check the demonstration readings as pure functions of a time, then a whole demo run,
// then the list of phone items built from cards. The reading functions take milliseconds, while
// the reset times they return are whole seconds. The run test drives one refresh cycle with demo
// mode on and a second with it off, and compares what each leaves behind. That state belongs to
// the process, so the fixture resets it before and after the test. The phone tests need no shell:
// they build cards by hand and pass them to build_phone_items with settings and a run time.
constexpr int64_t kTuesday = 1767657600;      // 2026-01-06 00:00 UTC, seconds
constexpr int64_t kBlockStart = 1767240000;   // a multiple of five hours, seconds

// The reset lies strictly after the given second: midnight on Tuesday itself gives the Tuesday a
// week later, and one second earlier gives that same midnight.
TEST(DemoReadings, WeeklyResetIsTheNextTuesday) {
  EXPECT_EQ(demo_week_reset(kTuesday), kTuesday + 7 * 86400);
  EXPECT_EQ(demo_week_reset(kTuesday - 1), kTuesday);
  EXPECT_EQ(demo_week_reset(kTuesday - 5 * 86400), kTuesday) << "the Thursday a week starts on";
}

TEST(DemoReadings, AtTheStartOfAFiveHourBlock) {
  // The extra 999 ms must be dropped before the block is worked out, so the reset is still exactly
  // 18000 s after the block start.
  const Json codex = demo_codex_reading(kBlockStart * 1000 + 999);
  const Json& primary = codex["rateLimits"]["primary"];
  EXPECT_TRUE(primary["usedPercent"].is_number_float()) << "percentages are floats";
  EXPECT_EQ(primary["usedPercent"].get<double>(), 12.0);
  EXPECT_EQ(primary["resetsAt"], kBlockStart + 18000);
  EXPECT_EQ(primary["windowDurationMins"], 300);
  EXPECT_EQ(codex["rateLimits"]["secondary"]["windowDurationMins"], 10080);
  EXPECT_EQ(codex["rateLimits"]["planType"], "plus");
  EXPECT_EQ(codex["ageSeconds"], 40);
  EXPECT_EQ(codex["demo"], true);

  const Json claude = demo_claude_reading(kBlockStart * 1000);
  EXPECT_EQ(claude["fiveHour"]["used_percentage"].get<double>(), 22.0);
  // The reset comes 14400 s, or four hours, after the start of the Codex block, so the two demo
  // sources do not reset together.
  EXPECT_EQ(claude["fiveHour"]["resets_at"], kBlockStart + 14400);
  // The block start is a Thursday, so the weekly reset is Tuesday 6 January and Claude's falls one
  // day later, on Wednesday.
  EXPECT_EQ(claude["sevenDay"]["resets_at"], demo_week_reset(kBlockStart) + 86400);
  EXPECT_EQ(claude["ageSeconds"], 25);
}

TEST(DemoReadings, PercentagesStayInTheirBands) {
  // A step of 997 s takes 607 samples over one week. It does not divide the five-hour length of
  // 18000 s, so the samples land at shifting places inside the blocks instead of repeating a few.
  for (int64_t s = kTuesday; s < kTuesday + 7 * 86400; s += 997) {
    const Json codex = demo_codex_reading(s * 1000);
    const Json claude = demo_claude_reading(s * 1000);
    const double c5 = codex["rateLimits"]["primary"]["usedPercent"], cw = codex["rateLimits"]["secondary"]["usedPercent"];
    const double k5 = claude["fiveHour"]["used_percentage"], kw = claude["sevenDay"]["used_percentage"];
    // The upper and lower bounds are inclusive. An ASSERT ends the test at the first bad second,
    // which is printed, instead of repeating the failure for the samples after it.
    ASSERT_TRUE(c5 >= 12 && c5 <= 52 && cw >= 34 && cw <= 42) << s;
    ASSERT_TRUE(k5 >= 14 && k5 <= 30 && kw >= 58 && kw <= 64) << s;
  }
}

// Runs a refresh cycle against temporary folders, an in-memory shell and an in-memory keystore.
// Settings, keys and programs of the machine must not influence the result, so the environment is
// redirected before the shell is made.
class DemoRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("HOME", (root_ / "home").c_str(), 1);
    setenv("XDG_STATE_HOME", (root_ / "state").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    old_path_ = getenv("PATH") ? getenv("PATH") : "";
    // PATH names a folder inside the temporary root, so command-line tools installed on the
    // machine are not found through it.
    setenv("PATH", (root_ / "bin").c_str(), 1);
    shell_ = std::make_unique<MemoryShell>(MemoryShellOptions{root_ / "shell"});
    app_ = shell_->app();
    // The earlier keystore is kept for TearDown. The key cache is reset after the swap, so keys
    // cached from the other store cannot be served here.
    previous_store_ = set_current_keystore(std::make_shared<MemoryKeystore>());
    reset_key_cache_for_tests();
    reset_cycle_for_tests();
    reset_result_table_for_tests();
    clear_readers_for_tests();
    reset_phone_snapshot_for_tests();
  }
  void TearDown() override {
    clear_readers_for_tests();
    reset_cycle_for_tests();
    set_current_keystore(previous_store_);
    reset_key_cache_for_tests();
    // Work queued for the main thread is drained while the shell still exists; after the reset
    // there would be no shell to drain.
    shell_->drain_main();
    shell_.reset();
    setenv("PATH", old_path_.c_str(), 1);
  }

  // This must be declared before root_, which refers to the path held inside it. Members are
  // initialised in declaration order and destroyed in reverse, so the folder also outlives the
  // members below.
  bv::testing::TempDir temp_{"demo-test"};
  const fs::path& root_ = temp_.path();
  std::string old_path_;
  std::unique_ptr<MemoryShell> shell_;
  AppHandle app_;
  std::shared_ptr<Keystore> previous_store_;
};

TEST_F(DemoRunTest, ShowsBuiltInReadingsAndTouchesNothingElse) {
  const int64_t now = kBlockStart * 1000;
  ClockOverride clock(now);
  int reads = 0;
  // This reader sits in the background row for Codex and counts its calls. The count shows whether
  // a run used the registered source or the built-in readings.
  register_background_reader(2, [&reads](AppHandle, fs::path) -> Task<ReadOutcome> {
    ++reads;
    co_return Json::object();
  });
  set_demo_mode(true);
  block_on(run_refresh_cycle(app_));

  const auto snapshots = shell_->events_named("snapshot");
  // The check must stop the test when it fails, because the next line takes element 0.
  ASSERT_EQ(snapshots.size(), 1u);
  const Json& payload = snapshots[0].payload;
  EXPECT_EQ(payload["demo"], true);
  EXPECT_EQ(payload["at"], now);
  EXPECT_EQ(payload["antigravityError"], "Antigravity is not running");
  EXPECT_EQ(payload["codex"]["rateLimits"]["planType"], "plus");
  EXPECT_EQ(payload["claude"]["ageSeconds"], 25);
  EXPECT_TRUE(payload["claudeError"].is_null());

  const auto cards = latest_provider_cards();
  ASSERT_EQ(cards.size(), kProviderCount);
  EXPECT_EQ(cards[1].state, CardState::not_running);
  EXPECT_EQ(cards[2].state, CardState::ok);
  EXPECT_EQ(cards[3].state, CardState::ok);
  EXPECT_EQ(cards[0].state, CardState::not_detected);

  // From here on the test checks what a demo run leaves alone: the reader, the run counter, the
  // phone snapshot, the poll log and the stored Codex reading.
  EXPECT_EQ(reads, 0);
  EXPECT_EQ(refresh_run_count(), 0u);
  EXPECT_FALSE(latest_phone_snapshot());
  EXPECT_FALSE(fs::exists(poll_log_path()));
  EXPECT_FALSE(fs::exists(app_.paths().app_data_dir() / "last-codex.json"));

  // The same app and the same registered reader are used again, so the demo switch alone explains
  // why the count rises from 0 to 1.
  set_demo_mode(false);
  block_on(run_refresh_cycle(app_));
  EXPECT_EQ(reads, 1) << "the real sources again";
  // The first run's snapshot is still in the list, so the last one is taken. A payload without a
  // demo member passes as well as one that says false.
  EXPECT_EQ(shell_->events_named("snapshot").back().payload.value("demo", false), false);
  ASSERT_TRUE(latest_phone_snapshot());
  EXPECT_EQ(latest_phone_snapshot()->at, now);
  // The first real run's log scan sends its events from the blocking pool.
  for (int i = 0; i < 15000 && shell_->events_named("codex-tokens").empty(); ++i) std::this_thread::sleep_for(2ms);
}

// ---- the phone snapshot ----

UsageWindow window(std::string id, WindowKind kind, std::optional<double> mins, uint32_t left = 50,
                   std::optional<std::string> group = std::nullopt) {
  // The reset time stays unset unless a test fills it in. By default a window has 50 percent left
  // and no group.
  UsageWindow w;
  w.id = std::move(id);
  w.kind = kind;
  w.mins = mins;
  w.left_pct = left;
  w.group = std::move(group);
  return w;
}

ProviderCard card(std::string name, std::vector<UsageWindow> windows, std::optional<int64_t> age = std::nullopt) {
  ProviderCard c;
  c.name = std::move(name);
  c.id = c.name;
  c.age_s = age;
  // The optional reading must hold a value before its windows are assigned on the next line.
  c.reading = Reading{};
  c.reading->windows = std::move(windows);
  c.state = CardState::ok;
  return c;
}

constexpr int64_t kRunAt = 1798212767000;  // 2026-12-25T15:32:47Z

// Nine windows go in and seven items come out: the daily one and the 480-minute one have no phone
// form. An id is the card name plus the window id without its source prefix, in lower case, with
// other characters turned into dashes. The two-byte Greek letter gives one dash, not two.
TEST(PhoneSnapshot, ItemsFromCards) {
  using K = WindowKind;
  auto five_hour = window("c:5h", K::s, 300, 62);
  // The reset carries 999.9 ms beyond the full second. The expected text ends in 47Z, so the rest
  // is cut off and not rounded up.
  five_hour.resets_at = 1798212767999.9;
  std::vector<ProviderCard> cards{
      card("manus", {window("m:refresh", K::d, 1440), window("m:month", K::mo, std::nullopt, 150)}),
      card("codex", {window("x:codex:300", K::s, 300), window("x:codex:480", K::s, 480),
                     window("x:gpt5:10080", K::w, 10079.5, 10, "  GPT-5 ")}),
      card("claude", {five_hour, window("c:w", K::w, 10080), window("c:m:Claude:w", K::w, 10080, 9, "claude")}, 90),
      card("antigravity", {window("a:Gemini Pro/\xce\xb2", K::s, std::nullopt)}),
  };
  const auto items = build_phone_items(cards, Json::object(), kRunAt);
  struct Want {
    const char* id;
    const char* name;
    const char* window;
    uint32_t left;
  } want[] = {
      {"manus-month", "Manus", "MONTH", 100},
      {"codex-codex-300", "ChatGPT", "FIVE_HOUR", 50},
      {"codex-gpt5-10080", "ChatGPT \xc2\xb7 GPT-5", "WEEK", 10},
      {"claude-5h", "Claude", "FIVE_HOUR", 62},
      {"claude-w", "Claude", "WEEK", 50},
      {"claude-m-claude-w", "Claude", "WEEK", 9},
      {"antigravity-gemini-pro--", "Antigravity", "FIVE_HOUR", 50},
  };
  // A wrong count must end the test here, because the loop indexes the expected table by item
  // position.
  ASSERT_EQ(items.size(), std::size(want));
  for (std::size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i].id, want[i].id);
    EXPECT_EQ(items[i].name, want[i].name);
    EXPECT_EQ(items[i].window, want[i].window);
    EXPECT_EQ(items[i].left, want[i].left);
    EXPECT_EQ(items[i].source, "DESKTOP");
  }
  // A card without an age is dated with the run time. The Claude card is 90 s old, so its time
  // goes back from 15:32:47 to 15:31:17.
  EXPECT_EQ(items[1].updated, "2026-12-25T15:32:47Z");
  EXPECT_EQ(items[3].updated, "2026-12-25T15:31:17Z") << "90 s old";
  EXPECT_EQ(items[3].resets, "2026-12-25T15:32:47Z");
  EXPECT_FALSE(items[4].resets);
}

// Four cards go in and one item comes out. Kiro's window is hidden by its id, grok by its
// visibility and kimi has no reading. Codex stays, named after the setting instead of the default
// ChatGPT.
TEST(PhoneSnapshot, SettingsHideAndRename) {
  auto cards = std::vector<ProviderCard>{card("codex", {window("x:gpt5:300", WindowKind::s, 300, 1, "GPT-5")}),
                                         card("kiro", {window("kiro:credits", WindowKind::mo, std::nullopt)}),
                                         card("grok", {window("g:w", WindowKind::w, 10080)})};
  cards[2].visibility = VisibilityMode::hide;
  ProviderCard empty = card("kimi", {});
  empty.reading.reset();
  cards.push_back(empty);
  // The hidden list also holds a number, which must be passed over without spoiling the text entry
  // beside it.
  const Json settings{{"codexName", "codex"}, {"hidden", {"kiro:credits", 7}}};
  const auto items = build_phone_items(cards, settings, kRunAt);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].name, "Codex \xc2\xb7 GPT-5");
}

// Repeated ids get -2, -3 and so on. A card named "-" would give "--5h", so an x is put in front.
TEST(PhoneSnapshot, IdsAreUniqueAndTheListIsCapped) {
  std::vector<UsageWindow> same(3, window("k:5h", WindowKind::s, 300));
  auto items = build_phone_items({card("kiro", same), card("-", {window("k:5h", WindowKind::s, 300)})},
                                 Json::object(), kRunAt);
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].id, "kiro-5h");
  EXPECT_EQ(items[1].id, "kiro-5h-2");
  EXPECT_EQ(items[2].id, "kiro-5h-3");
  EXPECT_EQ(items[3].id, "x--5h") << "an id must start with a letter or digit";

  std::vector<UsageWindow> many;
  // The ids run from c:0 to c:32. The last item kept is claude-31, so the first 32 stay in order
  // and the excess is cut from the end.
  for (int i = 0; i < 33; ++i) many.push_back(window("c:" + std::to_string(i), WindowKind::w, std::nullopt));
  items = build_phone_items({card("claude", many)}, Json::object(), kRunAt);
  ASSERT_EQ(items.size(), kPhoneItemLimit);
  EXPECT_EQ(items.back().id, "claude-31");

  // The id would be 11 characters of prefix plus 60, or 71, and is cut to 64. The name is limited
  // to 40 characters, counted as characters because its separating dot takes two bytes.
  const std::string long_group(60, 'g');
  items = build_phone_items({card("openrouter", {window("openrouter:" + long_group, WindowKind::mo, std::nullopt, 5, long_group)})},
                            Json::object(), kRunAt);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].id.size(), 64u);
  EXPECT_EQ(count_chars(items[0].name), 40u);
}

// One millisecond before 1970 belongs to the last second of 1969; division that cuts towards zero
// would give 1970 instead. The two extreme values give an empty text, not a wrapped date.
TEST(PhoneSnapshot, UtcText) {
  EXPECT_EQ(utc_text(kRunAt + 999), "2026-12-25T15:32:47Z");
  EXPECT_EQ(utc_text(-1), "1969-12-31T23:59:59Z") << "cut towards minus infinity";
  EXPECT_EQ(utc_text(std::numeric_limits<int64_t>::max()), "");
  EXPECT_EQ(utc_text(std::numeric_limits<int64_t>::min()), "");
}

}  // namespace
}  // namespace bv
