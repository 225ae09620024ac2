// The source commands and the refresh, demo and task-bar commands on the memory shell,
// with the real refresh cycle: visibility in settings.json and the slots, the Grok
// switch, the cards with a fresh detection, the one desktop application, and the marks
// a refresh sets while another run holds the cycle.
#include <atomic>
#include <filesystem>
#include <thread>

#include "app/commands/shell_more.hpp"
#include "core/settings.hpp"
#include "refresh/provider_payload.hpp"
#include "tests/app/command_fixture.hpp"
#include "tests/app/test_env.hpp"

namespace bv::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Calls the source commands and then looks at the state they share with the refresh cycle: the
// slot of each source, the claude_read_now mark and settings.json. A refresh started by a command
// could change the marks before they are checked, so those tests call hold_refresh() first, and
// TearDown lets the cycle go again before the base is torn down. Other tests let the cycle run and
// steer or count it with their own Claude steps or source reader. give_reading() fills a slot with
// a reading, an error and a failure count, so that an emptied slot can be told from one that was
// just marked.
class Sources : public CommandTest {
 protected:
  void TearDown() override {
    if (held_) {
      // Refreshes requested while held may still be on their way to the flight.
      std::this_thread::sleep_for(20ms);
      release_refresh();
    }
    CommandTest::TearDown();
  }
  // Wraps the base's method to remember the hold. Calling the base directly would leave held_
  // false, and TearDown would not release the cycle.
  void hold_refresh() {
    CommandTest::hold_refresh();
    held_ = true;
  }
  bool held_ = false;
  void settings_text(std::string_view text) {
    fs::create_directories(data_);
    ASSERT_TRUE(write_file_atomic(data_ / "settings.json", text));
  }
  std::string settings_file() { return read_file(data_ / "settings.json").value_or("<missing>"); }
  void give_reading(std::size_t index) {
    // The lock object lives until the method returns, so the three fields are changed under one
    // lock.
    SlotLock slot = lock_source_slot(index);
    slot->reading = Json{{"usedPercent", 10}};
    slot->error = "kept until emptied";
    slot->failures = 2;
  }
};

TEST_F(Sources, VisibilityIsStoredUnderTheIdAndAdjustsTheSourceSlot) {
  hold_refresh();
  settings_text(R"({"z":1,"providers":{"kiro":"hide"},"a":{"y":1,"b":2}})");
  give_reading(kGrok);
  give_reading(kKiro);

  // "c" is accepted as the short form of claude, but the answer and the file carry the full id.
  // The answer holds the whole providers object, including the kiro entry that was there before.
  PageAnswer got = call("provider_visibility_set", {{"id", "c"}, {"visibility", "show"}});
  ASSERT_TRUE(got.ok) << got.error();
  EXPECT_EQ(got.value, (Json{{"claude", "show"}, {"kiro", "hide"}}));
  EXPECT_TRUE(claude_read_now.load());
  // The rewritten file keeps the unrelated settings but has its keys sorted at each level: z moves
  // behind providers, and inside a, b comes before y.
  EXPECT_EQ(settings_file(),
            R"({"a":{"b":2,"y":1},"providers":{"claude":"show","kiro":"hide"},"z":1})");

  got = call("provider_visibility_set", {{"id", "grok"}, {"visibility", "hide"}});
  ASSERT_TRUE(got.ok) << got.error();
  Json stored = *parse_json(settings_file());
  // Grok's choice is kept in two places, as a word under providers and as a separate true or
  // false; hide gives false.
  EXPECT_EQ(stored["providers"]["grok"], "hide");
  EXPECT_EQ(stored["grok"], false);
  // Hiding empties the slot: the reading, the error and the failure count that give_reading() put
  // there are gone.
  EXPECT_FALSE(copy_source_slot(kGrok).reading);
  EXPECT_FALSE(copy_source_slot(kGrok).error);
  EXPECT_EQ(copy_source_slot(kGrok).failures, 0u);

  // Set back by hand, so the check after the kiro call can show that another source's change
  // leaves Claude's mark alone.
  claude_read_now = false;
  ASSERT_TRUE(call("provider_visibility_set", {{"id", "kiro"}, {"visibility", "auto"}}).ok);
  EXPECT_TRUE(copy_source_slot(kKiro).read_now);
  EXPECT_TRUE(copy_source_slot(kKiro).reading);  // marked, not emptied
  EXPECT_FALSE(claude_read_now.load());
  ASSERT_TRUE(call("provider_visibility_set", {{"id", "g"}, {"visibility", "auto"}}).ok);
  // Auto counts as on for the separate switch, so the false stored by the hide above turns to
  // true.
  EXPECT_EQ((*parse_json(settings_file()))["grok"], true);
}

TEST_F(Sources, VisibilityRefusalsComeInOrderAndWriteNothing) {
  hold_refresh();
  settings_text(R"({"providers":{}})");
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"nope", "bad", "unknown source"},
      {"Claude", "show", "unknown source"},
      {"claude", "Show", "unknown visibility"},
      {"claude", "", "unknown visibility"},
  };
  // The first case is wrong in both arguments and gets the source error, so the id is checked
  // before the visibility. Both are compared with case, which is why "Claude" and "Show" are
  // refused.
  for (const auto& [id, word, error] : cases) {
    EXPECT_EQ(call("provider_visibility_set", {{"id", id}, {"visibility", word}}).error(), error)
        << id << " " << word;
  }
  EXPECT_EQ(settings_file(), R"({"providers":{}})");
  EXPECT_FALSE(claude_read_now.load());
}

TEST_F(Sources, ASettingsFileThatIsNoObjectBecomesOneWithTheProviders) {
  hold_refresh();
  // An array, text that does not parse and a plain string are replaced whole; none of the old
  // content is carried over.
  for (const char* text : {"[1,2]", "{", "\"text\""}) {
    settings_text(text);
    ASSERT_TRUE(call("provider_visibility_set", {{"id", "jetbrains"}, {"visibility", "show"}}).ok);
    EXPECT_EQ(settings_file(), R"({"providers":{"jetbrains":"show"}})") << text;
  }
}

TEST_F(Sources, AFailedWriteLeavesTheSlotsAndTheMarkAlone) {
  hold_refresh();
  fs::create_directories(data_ / "settings.json" / "inside");  // a folder in the file's place
  give_reading(kGrok);
  PageAnswer got = call("provider_visibility_set", {{"id", "grok"}, {"visibility", "hide"}});
  EXPECT_FALSE(got.ok);
  EXPECT_FALSE(got.error().empty());
  // A successful hide would have emptied this slot. The reading that is still here shows that the
  // file is written first and that a failure there ends the command.
  EXPECT_TRUE(copy_source_slot(kGrok).reading);
  EXPECT_FALSE(call("provider_visibility_set", {{"id", "c"}, {"visibility", "show"}}).ok);
  EXPECT_FALSE(claude_read_now.load());
}

TEST_F(Sources, TheGrokSwitchMarksOrEmptiesItsSlotOnly) {
  hold_refresh();
  settings_text(R"({"grok":true,"providers":{"grok":"show"}})");
  give_reading(kGrok);
  // Switching on asks for a new read but keeps the old reading until that arrives.
  ASSERT_TRUE(call("grok_set", {{"on", true}}).value.is_null());
  EXPECT_TRUE(copy_source_slot(kGrok).read_now);
  EXPECT_TRUE(copy_source_slot(kGrok).reading);
  ASSERT_TRUE(call("grok_set", {{"on", false}}).ok);
  EXPECT_FALSE(copy_source_slot(kGrok).reading);
  // Switching off also takes back the request for a read made just above.
  EXPECT_FALSE(copy_source_slot(kGrok).read_now);
  // The file still says true after the switch went off: this command changes the slot and leaves
  // storing to others.
  EXPECT_EQ(settings_file(), R"({"grok":true,"providers":{"grok":"show"}})");
}

// Fills just the fields the merge is tested on. The reading is a default one, as its presence is
// what counts.
ProviderCard card(std::string name, bool reading, bool error, CardState state) {
  ProviderCard c;
  c.name = std::move(name);
  if (reading) c.reading = Reading{};
  if (error) c.error = "failed";
  c.state = state;
  return c;
}

TEST(DetectionMerge, FindingsSetDetectedAndTheStateOfCardsWithNothingToShow) {
  using S = CardState;
  // With neither reading nor error, the state follows the finding in both directions. Grok has an
  // error, so its state stays while detected follows the finding. Codex has a reading and
  // therefore counts as detected although it was not found. A name without a table row keeps its
  // state and is not detected.
  struct Case {
    const char* name;
    bool reading, error, found;
    S before;
    bool detected;
    S after;
  } cases[] = {
      {"kiro", false, false, true, S::not_detected, true, S::detected_not_configured},
      {"kiro", false, false, false, S::detected_not_configured, false, S::not_detected},
      {"grok", false, true, false, S::error, false, S::error},
      {"grok", false, true, true, S::auth_needed, true, S::auth_needed},
      {"codex", true, false, false, S::ok, true, S::ok},
      {"unknown", false, false, true, S::not_running, false, S::not_running},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts with no source found; a name without a table row has no flag to set, so its case runs
    // with none found.
    ProviderFlags found{};
    if (const ProviderInfo* row = provider_by_id(c.name)) found[row->index] = c.found;
    std::vector<ProviderCard> merged =
        merge_detection({card(c.name, c.reading, c.error, c.before)}, found);
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged[0].detected, c.detected);
    EXPECT_EQ(merged[0].state, c.after);
  }
}

TEST_F(Sources, CardsAreTheLatestRunsWithOrWithoutAFreshDetection) {
  EXPECT_EQ(call("providers_state").value, Json::array());  // before the first run
  // Its answer comes after a refresh run, which is what gives the cards read next.
  ASSERT_TRUE(call("ready").value.is_null());
  Json cards = call("providers_state").value;
  ASSERT_TRUE(cards.is_array());
  ASSERT_EQ(cards.size(), kProviderCount);
  EXPECT_EQ(cards[3]["name"], "claude");

  // Nothing is installed in the test home: a fresh detection keeps every card as it was.
  PageAnswer detected = call("providers_detect");
  ASSERT_TRUE(detected.ok) << detected.error();
  // Builds the expected cards from the latest run and a detection of its own, and then compares
  // name, detected and state card by card.
  const Json merged =
      *parse_json(provider_state_json(merge_detection(latest_provider_cards(), *detected_providers())));
  ASSERT_EQ(detected.value.size(), merged.size());
  for (std::size_t i = 0; i < merged.size(); ++i) {
    EXPECT_EQ(detected.value[i]["name"], merged[i]["name"]);
    EXPECT_EQ(detected.value[i]["detected"], merged[i]["detected"]);
    EXPECT_EQ(detected.value[i]["state"], merged[i]["state"]);
  }
}

TEST_F(Sources, OnlyAntigravityHasAnAppAndItIsStartedFromItsDesktopEntry) {
  EXPECT_EQ(call("provider_open_app", {{"id", "zz"}}).error(), "unknown source");
  // "x" is a known source without an application, so it gets a different error from the unknown
  // "zz".
  EXPECT_EQ(call("provider_open_app", {{"id", "x"}}).error(), "app not found");
  std::error_code ec;
  // An entry installed for the whole system would be found too, and the "app not found" expected
  // below would not hold on such a machine.
  if (fs::exists("/usr/share/applications/antigravity-ide.desktop", ec) ||
      fs::exists("/usr/share/applications/antigravity.desktop", ec)) {
    GTEST_SKIP() << "this machine has Antigravity installed";
  }
  EXPECT_EQ(call("provider_open_app", {{"id", "a"}}).error(), "app not found");
  const fs::path apps = app_.paths().home_dir() / ".local/share/applications";
  fs::create_directories(apps);
  ASSERT_TRUE(write_file_atomic(apps / "antigravity.desktop", "[Desktop Entry]\n"));
  ASSERT_TRUE(call("provider_open_app", {{"id", "antigravity"}}).ok);
  // Both entries exist from here on. The launch list below ends with this one, so it is preferred
  // over antigravity.desktop.
  ASSERT_TRUE(write_file_atomic(apps / "antigravity-ide.desktop", "[Desktop Entry]\n"));
  ASSERT_TRUE(call("provider_open_app", {{"id", "a"}}).ok);
  EXPECT_EQ(shell_.launched_apps(), (std::vector<std::string>{
                                        (apps / "antigravity.desktop").string(),
                                        (apps / "antigravity-ide.desktop").string()}));
  shell_.fail("link.launch", "bad desktop entry");
  EXPECT_EQ(call("provider_open_app", {{"id", "a"}}).error(), "bad desktop entry");
  EXPECT_TRUE(shell_.opened_links().empty());
}

// Claude steps that hold the run until the gate opens.
struct Gate {
  // Atomic because the steps that read open and raise entered may run on another thread than the
  // test.
  std::atomic<bool> open{false};
  std::atomic<int> entered{0};
};

TEST_F(Sources, RefreshMarksTheSourcesWhileARunHoldsTheCycleAndAnswersAtOnce) {
  // Shared with the closure given to set_claude_steps, which keeps its own reference and does not
  // depend on this variable.
  auto gate = std::make_shared<Gate>();
  set_claude_steps([gate](AppHandle, int64_t, const Json&, const fs::path&) -> Task<ClaudeRunOutcome> {
    ++gate->entered;
    while (!gate->open) co_await sleep_for(2ms);
    co_return ClaudeRunOutcome{};
  });
  for (bool kiro_reading : {false, true}) {
    SCOPED_TRACE(kiro_reading ? "kiro holds a reading" : "kiro is empty");
    ASSERT_TRUE(cycle_idle());
    // Closed again before the run starts; the first round left it open, and a second run would
    // pass straight through.
    gate->open = false;
    gate->entered = 0;
    // invoke() returns without waiting for the answer, which call() could not do here, as the run
    // stays at the gate.
    PageCall ready = shell_.invoke("popover", "ready");
    ASSERT_TRUE(bv::testing::eventually([&] { return gate->entered == 1; }));
    // This run has passed its scheduled sources: what is set now waits for the repeat.
    for (std::size_t i = 0; i < kProviderCount; ++i) lock_source_slot(i)->read_now = false;
    if (kiro_reading) lock_source_slot(kKiro)->reading = Json::object();
    claude_read_now = false;
    // Asking for the entry creates it, so the refresh has an account to mark.
    account_read_states().entry("acct-1");

    PageAnswer refreshed = call("refresh");
    ASSERT_TRUE(refreshed.ok) << refreshed.error();
    EXPECT_TRUE(refreshed.value.is_null());
    // The refresh has been answered by now while ready is still waiting, so refresh does not wait
    // for the run.
    EXPECT_FALSE(shell_.answer(ready)) << "the held run is still going";
    EXPECT_TRUE(claude_read_now.load());
    EXPECT_TRUE(account_read_states().entry("acct-1").read_soon);
    for (std::size_t i = 0; i < kProviderCount; ++i) {
      // Grok, Copilot and JetBrains are marked whether or not they hold a reading. Kiro is marked
      // when its slot holds one, so it is false in the first round and true in the second. The
      // other slots stay unmarked.
      const bool marked = i == kGrok || i == kCopilot || i == kJetbrains || (i == kKiro && kiro_reading);
      EXPECT_EQ(copy_source_slot(i).read_now, marked) << provider_table()[i].id;
    }
    gate->open = true;
    ASSERT_TRUE(shell_.drain_until([&] { return shell_.answer(ready).has_value(); }));
    EXPECT_TRUE(shell_.answer(ready)->ok);
    EXPECT_EQ(gate->entered, 2) << "one repeat run, before the held call's answer";
  }
}

TEST_F(Sources, RefreshReadsAFreshSourceAgainWhereReadyLeavesIt) {
  // JetBrains counts as installed once its quota file is in the home test_env gives us.
  const fs::path options = env_root() / "home/.config/JetBrains/IntelliJIdea2025.1/options";
  fs::create_directories(options);
  ASSERT_TRUE(write_file_atomic(options / "AIAssistantQuotaManager2.xml", "<application/>"));
  // Counts the reads and is shared with the reader, which stays registered on its own.
  auto reads = std::make_shared<std::atomic<int>>(0);
  register_source_reader(kJetbrains, [reads](ReadRequest) -> Task<ReadOutcome> {
    ++*reads;
    co_return Json{{"quota", {{"current", 10}, {"maximum", 100}}}};
  });
  ASSERT_TRUE(call("ready").ok);
  EXPECT_EQ(reads->load(), 1);
  ASSERT_TRUE(call("ready").ok);
  EXPECT_EQ(reads->load(), 1) << "read a moment ago: not due";
  // The reading is just as fresh as for the second ready, but a refresh asks for the read anyway,
  // so the count goes from 1 to 2.
  ASSERT_TRUE(call("refresh").ok);
  EXPECT_EQ(reads->load(), 2);
  EXPECT_TRUE(copy_source_slot(kJetbrains).reading);
  // Takes the quota file away again, so that JetBrains does not count as installed in later tests.
  fs::remove_all(env_root() / "home/.config/JetBrains");
}

TEST_F(Sources, DemoModeIsSetBeforeTheRunItWaitsFor) {
  // Looks at the newest snapshot event. back() on an empty list is undefined, so the missing
  // snapshot is noted as a failure and false is returned instead.
  auto last_snapshot_demo = [&] {
    std::vector<MemoryEvent> snapshots = shell_.events_named("snapshot");
    EXPECT_FALSE(snapshots.empty());
    return !snapshots.empty() && snapshots.back().payload.value("demo", false);
  };
  ASSERT_TRUE(call("demo_set", {{"on", true}}).value.is_null());
  EXPECT_TRUE(demo_mode());
  EXPECT_TRUE(last_snapshot_demo());  // the awaited run was a demonstration
  ASSERT_TRUE(call("demo_set", {{"on", false}}).ok);
  EXPECT_FALSE(demo_mode());
  EXPECT_FALSE(last_snapshot_demo());
}

TEST_F(Sources, TheTaskBarSwitchAnswersTheShellsError) {
  ASSERT_TRUE(call("set_dock", {{"on", true}}).value.is_null());
  ASSERT_TRUE(call("set_dock", {{"on", true}}).ok);
  EXPECT_EQ(shell_.taskbar_entries(), true);
  ASSERT_TRUE(call("set_dock", {{"on", false}}).ok);
  EXPECT_EQ(shell_.taskbar_entries(), false);
  shell_.fail("taskbar_entries", "the event loop has ended");
  EXPECT_EQ(call("set_dock", {{"on", true}}).error(), "the event loop has ended");
  // The failed switch leaves the value from the last successful call in place.
  EXPECT_EQ(shell_.taskbar_entries(), false);
  // The command passes the switch on to the shell and does not write the setting itself.
  EXPECT_FALSE(fs::exists(data_ / "settings.json"));
}

}  // namespace
}  // namespace bv::test
