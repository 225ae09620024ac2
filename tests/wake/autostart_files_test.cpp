// The auto-start settings reader, the state and slot files, the claim guards (the
// process's own memory and the lock between processes).
#include <gtest/gtest.h>

#include <cstdio>
#include <future>

#include "core/files.hpp"
#include "tests/support/temp_dir.hpp"
#include "wake/autostart_files.hpp"
#include "wake/autostart_settings.hpp"

namespace bv {
namespace {

using T = WakeTarget;
using Targets = std::vector<T>;
namespace fs = std::filesystem;

// Pins down how auto-start settings and state are read and how a slot is claimed so that it is won
// once. The settings tests pass through this helper, which wraps the given JSON as the autoStart
// value. The state tests parse text directly or save and load in a temporary folder. The slot
// tests claim with rising times, first against the slot file, then with that file unwritable, and
// finally from two child processes that share only the folder.
AutoStartSettings read(const Json& auto_start) { return read_autostart_settings({{"autoStart", auto_start}}); }

TEST(AutoStartSettingsRead, Targets) {
  // Targets come back in a fixed order without duplicates: codex, claudeCode, codex gives
  // claudeCode, codex. The number 3 and "Codex" are skipped without spoiling the rest, so names
  // must match in case.
  EXPECT_EQ(read({{"targets", {"codex", "claudeCode", "codex", 3, "Codex"}}}).targets, (Targets{T::claudeCode, T::codex}));
  struct Case {
    Json auto_start;
    Targets targets, remind;
  };
  // An Antigravity target starts by itself only with agyMode exactly "auto" and agyConsent the
  // boolean true. Otherwise it moves to remind_targets instead of vanishing: consent absent, false
  // or the string "true", or the mode "Auto". The last case also lists Claude first and gets
  // Gemini first.
  const Case agy[] = {
      {{{"targets", {"antigravityGemini"}}, {"agyMode", "auto"}, {"agyConsent", true}}, {T::antigravityGemini}, {}},
      {{{"targets", {"antigravityGemini"}}, {"agyMode", "auto"}}, {}, {T::antigravityGemini}},
      {{{"targets", {"antigravityGemini"}}, {"agyMode", "auto"}, {"agyConsent", false}}, {}, {T::antigravityGemini}},
      {{{"targets", {"antigravityGemini"}}, {"agyMode", "auto"}, {"agyConsent", "true"}}, {}, {T::antigravityGemini}},
      {{{"targets", {"antigravityClaude", "antigravityGemini"}}, {"agyMode", "Auto"}, {"agyConsent", true}},
       {}, {T::antigravityGemini, T::antigravityClaude}},
  };
  for (const Case& c : agy) {
    const AutoStartSettings s = read(c.auto_start);
    EXPECT_EQ(s.targets, c.targets) << c.auto_start.dump();
    EXPECT_EQ(s.remind_targets, c.remind) << c.auto_start.dump();
  }
  // Two of the seven entries survive, in the order given, so codex stays ahead of claudeCode here.
  // The repeat is dropped, and so are the wrong case, the accounts codex-1 and codex-22, and a
  // claudeCode target paired with a codex account.
  const AutoStartSettings accts =
      read({{"targets", {"codex@codex-2", "codex@codex-2", "claudeCode@claude-3", "ClaudeCode@claude-3",
                         "codex@codex-1", "codex@codex-22", "claudeCode@codex-2"}}});
  EXPECT_EQ(accts.account_targets,
            (std::vector<AccountTarget>{{"codex-2", T::codex}, {"claude-3", T::claudeCode}}));
}

TEST(AutoStartSettingsRead, TimeIntervalAndSwitches) {
  // Outer blanks are trimmed, the no-break and em spaces included, and a one-digit hour is padded:
  // " 7:30 " gives "07:30". A one-digit minute, seconds, 24:00 or a bare number falls back to
  // 07:00.
  const std::pair<Json, std::string> times[] = {
      {" 7:30 ", "07:30"}, {"\u00a007:05\u2003", "07:05"}, {"23:59", "23:59"}, {730, "07:00"}, {"7:5", "07:00"},
      {"24:00", "07:00"},  {"07:00:00", "07:00"},          {"  ", "07:00"},    {"12:60", "07:00"}, {"123:00", "07:00"}};
  for (const auto& [value, stored] : times) EXPECT_EQ(read({{"time", value}}).time, stored) << value.dump();
  // Hours and minutes become minutes, so "2:30" is 2 * 60 + 30 = 150. Both 1:00 and 24:00 are
  // accepted, while 0:59 and 25:00 give the default of 301. The number 90 is not taken as minutes.
  const std::pair<Json, uint32_t> intervals[] = {{"2:30", 150}, {"1:00", 60}, {"24:00", 1440}, {"0:59", 301},
                                                 {"1:60", 301}, {"25:00", 301}, {"5", 301},     {"2:3", 301},
                                                 {90, 301},     {" 10:00 ", 600}};
  for (const auto& [value, minutes] : intervals)
    EXPECT_EQ(read({{"interval", value}}).interval_minutes, minutes) << value.dump();

  // Switches turn on for a JSON true alone; the string "true" and the number 1 leave them off.
  EXPECT_TRUE(read({{"on", true}, {"repeat", true}}).on);
  EXPECT_FALSE(read({{"on", "true"}}).on);
  EXPECT_FALSE(read({{"repeat", 1}}).repeat);
  // Settings of the wrong shape must yield the defaults, not throw.
  for (const Json& settings : {Json::array({1}), Json{{"autoStart", nullptr}}, Json(nullptr)}) {
    const AutoStartSettings s = read_autostart_settings(settings);
    EXPECT_TRUE(s.targets.empty() && s.remind_targets.empty() && s.account_targets.empty());
    EXPECT_FALSE(s.on || s.repeat);
    EXPECT_EQ(s.time, "07:00");
    EXPECT_EQ(s.interval_minutes, 301u);
  }
}

TEST(AutoStartStateFile, BadShapesLoadAsEmpty) {
  // One bad field empties the whole state, not just its own part. The count 4294967296 is one more
  // than 32 bits hold, and an unknown outcome or retry name is refused as well.
  for (const char* text : {"", "{}", "null", "[1]", "not json", R"({"daily":"x"})",
                           R"({"last":{"results":[{"target":"codex"}]}})",
                           R"({"last":{"results":[{"target":"codex","outcome":"fine"}]}})",
                           R"({"daily":{"date":"2026-01-05","count":4294967296}})",
                           R"({"daily":{"count":-1}})", R"({"repeat":{"base":1.5}})",
                           R"({"lastStartMs":"5"})", R"({"daily":{"retry":["Codex"]}})"})
    EXPECT_EQ(parse_autostart_state(text), AutoStartState{}) << text;
  // The largest 32-bit count still loads. The unknown key is ignored, and the date "d" shows that
  // its form is not checked.
  const AutoStartState big = parse_autostart_state(R"({"daily":{"date":"d","count":4294967295},"other":1})");
  ASSERT_TRUE(big.daily);
  EXPECT_EQ(big.daily->count, 4294967295u);
}

TEST(AutoStartStateFile, SavesInKeyOrderAndReadsBack) {
  testing::TempDir dir("autostart");
  // Neither level exists yet, so saving has to create both.
  const fs::path data = dir.path() / "not" / "yet";
  AutoStartState s;
  s.last_run_date = "2026-01-05";
  s.last_start_ms = 1767600000000;
  // The daily record is written without its base and the repeat record without its date. They hold
  // 0 and "" here so that the state read back can equal the one saved.
  s.daily = Attempts{"2026-01-06", 0, 1, 5, {T::codex}, {"claude-2"}};
  s.repeat = Attempts{"", 77, 2, 9, {}, {}};
  s.last = LastRun{10, {{T::codex, WakeOutcome::exit, 1, WakeReason::limit}}, false, true};
  s.last_remind_date = "2026-01-04";
  ASSERT_TRUE(save_autostart_state(data, s));
  EXPECT_EQ(read_file(data / "autostart-state.json").value_or(""),
            R"({"lastRunDate":"2026-01-05","lastStartMs":1767600000000,"daily":{"date":"2026-01-06","count":1,"lastMs":5,"retry":["codex"],"retryAccounts":["claude-2"]},"repeat":{"base":77,"count":2,"lastMs":9,"retry":[],"retryAccounts":[]},"last":{"at":10,"results":[{"target":"codex","outcome":"exit","code":1,"reason":"limit"}],"counted":false,"retry":true},"lastRemindDate":"2026-01-04"})");
  EXPECT_EQ(load_autostart_state(data), s);
}

TEST(AutoStartSlot, FileClaimKeepsOneSlot) {
  testing::TempDir dir("autostart");
  EXPECT_TRUE(claim_slot_file(dir.path(), "daily:2026-01-05:0", 100));
  EXPECT_EQ(read_file(dir.path() / "autostart-slot.json").value_or(""), R"({"at":100,"slot":"daily:2026-01-05:0"})");
  // A later time does not help: the slot name alone decides.
  EXPECT_FALSE(claim_slot_file(dir.path(), "daily:2026-01-05:0", 101));
  // The file holds just the latest slot, so this claim overwrites the daily one, which can then be
  // won again.
  EXPECT_TRUE(claim_slot_file(dir.path(), "remind:2026-01-05", 102));
  EXPECT_TRUE(claim_slot_file(dir.path(), "daily:2026-01-05:0", 103));
  // Content that cannot be parsed counts as no earlier claim, so a damaged file does not block
  // starts.
  ASSERT_TRUE(write_file_atomic(dir.path() / "autostart-slot.json", "garbage{"));
  EXPECT_TRUE(claim_slot_file(dir.path(), "daily:2026-01-05:0", 104));
  // A stored number is not a slot name: 5 does not match "5", and the claim succeeds.
  ASSERT_TRUE(write_file_atomic(dir.path() / "autostart-slot.json", R"({"slot":5})"));
  EXPECT_TRUE(claim_slot_file(dir.path(), "5", 105));
}

TEST(AutoStartSlot, UnwritableFolderNeverClaimsOneSlotTwice) {
  testing::TempDir dir("autostart");
  // Folders where the files go: renames over them fail, also for root.
  fs::create_directory(dir.path() / "autostart-state.json");
  fs::create_directory(dir.path() / "autostart-slot.json");
  EXPECT_FALSE(save_autostart_state(dir.path(), AutoStartState{}));
  EXPECT_TRUE(claim_slot_file(dir.path(), "daily:2026-01-05:0", 1));  // the file claim cannot remember
  EXPECT_TRUE(claim_slot_file(dir.path(), "daily:2026-01-05:0", 2));
  // The process's own memory takes over where the file fails. The two file claims above left no
  // trace in it, so this first claim still wins and the next is refused.
  EXPECT_TRUE(claim_autostart_slot(dir.path(), "daily:2026-01-05:0", 3));
  EXPECT_FALSE(claim_autostart_slot(dir.path(), "daily:2026-01-05:0", 4));
  EXPECT_TRUE(claim_autostart_slot(dir.path(), "remind:2026-01-05", 5));
  // Unlike the slot file, the memory still knows a slot after another one has been claimed.
  EXPECT_FALSE(claim_autostart_slot(dir.path(), "daily:2026-01-05:0", 6));
  EXPECT_TRUE(claim_autostart_slot(dir.path(), "daily:2026-01-05:1", 7));
}

// Runs the claim tool through the shell and returns what it printed, "true\n" or "false\n". The
// arguments sit in single quotes, so neither may contain one. A failed popen returns text that
// matches neither answer, which makes the caller's checks fail.
std::string claim_in_child(const fs::path& data, const std::string& slot) {
  const std::string cmd = std::string(BV_AUTOSTART_TOOL) + " --data '" + data.string() + "' --claim '" + slot + "'";
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return "popen failed";
  char buf[64] = {};
  const size_t n = std::fread(buf, 1, sizeof buf - 1, p);
  ::pclose(p);
  return std::string(buf, n);
}

TEST(AutoStartSlot, TwoProcessesRacingWinEachSlotOnce) {
  testing::TempDir dir("autostart");
  for (int round = 0; round < 25; ++round) {
    // The folder is kept between rounds, so each round needs a slot that has not been claimed.
    const std::string slot = "daily:2026-01-05:" + std::to_string(round);
    // The async policy puts each child on its own thread. A deferred call would run only at get(),
    // one child after the other, with no race.
    auto a = std::async(std::launch::async, claim_in_child, dir.path(), slot);
    auto b = std::async(std::launch::async, claim_in_child, dir.path(), slot);
    const std::string first = a.get(), second = b.get();
    // The comparisons add up as 0 or 1, so exactly one child must win. The next check needs
    // exactly one "false" too; without it, a child that printed nothing would pass as the loser.
    EXPECT_EQ((first == "true\n") + (second == "true\n"), 1) << slot << ": " << first << second;
    EXPECT_EQ((first == "false\n") + (second == "false\n"), 1) << slot;
  }
}

}  // namespace
}  // namespace bv
