// The read dispatch: rows without a reader, the one-permit gate of the command-line
// sources in arrival order, what an outcome does to the slot, the Grok poll-log lines,
// and which failures reach the error reporter (over a loopback ingest).
#include "refresh/dispatch.hpp"

#include <condition_variable>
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
#include <httplib.h>

#include "core/clock.hpp"
#include "core/error_report.hpp"
#include "core/files.hpp"
#include "core/paths.hpp"
#include "core/poll_log.hpp"
#include "core/providers.hpp"
#include "core/report_sender.hpp"
#include "refresh/cycle.hpp"
#include "shell/memory/memory_shell.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/loopback_server.hpp"
#include "tests/support/temp_dir.hpp"

namespace bv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
// These tests put scripted readers into the provider table and run reads through the dispatch,
// then look at the slots, the poll log and the reports that result. A test claims a hand-over
// slot, runs the read on it and expects the claim to be gone afterwards. Gates hold a reader open
// while the test changes something around it. Readers, slots and the refresh flight belong to the
// process, so the fixture clears them before and after each test and waits for a running flight
// first.
constexpr int64_t kNow = 1'767'225'600'000;

using bv::testing::eventually;

// A reader that waits until the test opens it.
struct Gate {
  // The test sets this and the reader polls it, possibly on another thread, so it is atomic.
  std::atomic<bool> open{false};
  // Counts the readers that have reached the gate. A test waits for it to know that a read is
  // under way before it takes the next step.
  std::atomic<int> entered{0};
};

// Reader outcomes in the order they are to be given, and the calls seen.
struct Script {
  std::mutex mu;
  // Taken from the front, one for each call. Once the list is empty, the reader answers with an
  // object holding ok = true.
  std::deque<ReadOutcome> outcomes;
  std::vector<std::string> calls;  // "<index>:<key>"
  // Not owned, and null when the test does not care about order. Several scripts can point to one
  // list to record their order together.
  std::vector<std::string>* order = nullptr;
  std::string name;
  // Without a gate the reader answers at once. It has to be set before the read starts.
  std::shared_ptr<Gate> gate;
};

// The script is taken by value as a shared pointer, so the coroutine keeps it alive while
// suspended. The call is recorded in its own block to release the mutex before the wait: holding
// it over a suspension would block others and might unlock it on another thread.
Task<ReadOutcome> scripted_read(std::shared_ptr<Script> script, ReadRequest request) {
  {
    std::lock_guard lock(script->mu);
    script->calls.push_back(fmt::format("{}:{}", request.index, request.key.value_or("-")));
    if (script->order) script->order->push_back(script->name);
  }
  if (script->gate) {
    // Raised after the call is recorded, so a test that sees the count can rely on the record
    // being there.
    ++script->gate->entered;
    while (!script->gate->open) co_await sleep_for(2ms);
  }
  std::lock_guard lock(script->mu);
  if (script->outcomes.empty()) co_return Json{{"ok", true}};
  ReadOutcome out = std::move(script->outcomes.front());
  script->outcomes.pop_front();
  co_return out;
}

// Registers a scripted reader for a row and expects the registration to be accepted, so it suits
// only rows that take a source reader. The script is shared with the reader, which lets the test
// add a gate or an order list afterwards.
std::shared_ptr<Script> install(std::size_t index, std::vector<ReadOutcome> outcomes = {}) {
  auto script = std::make_shared<Script>();
  script->outcomes.assign(outcomes.begin(), outcomes.end());
  script->name = std::string(provider_table()[index].id);
  EXPECT_TRUE(register_source_reader(index, [script](ReadRequest r) { return scripted_read(script, r); }));
  return script;
}

class DispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("HOME", (root_ / "home").c_str(), 1);
    setenv("XDG_STATE_HOME", (root_ / "state").c_str(), 1);
    setenv("XDG_DATA_HOME", (root_ / "xdg-data").c_str(), 1);
    shell_ = std::make_unique<MemoryShell>(MemoryShellOptions{root_ / "shell"});
    app_ = shell_->app();
    reset_cycle_for_tests();
    reset_result_table_for_tests();
    clear_readers_for_tests();
    // The sink captures the fixture, so TearDown has to take it out before the fixture goes. It
    // takes the mutex because a panic can be reported from a worker thread.
    set_panic_sink([this](const std::string& message, const std::string&, const std::string&) {
      std::lock_guard lock(mu_);
      panics_.push_back(message);
    });
  }
  void TearDown() override {
    // A late read may have started a run of its own. The shell and the tables must not be taken
    // away while that run still uses them.
    EXPECT_TRUE(eventually([] { return !refresh_flight().running(); }));
    set_panic_sink({});
    clear_readers_for_tests();
    reset_result_table_for_tests();
    reset_cycle_for_tests();
    shell_->drain_main();
    shell_.reset();
  }

  // Does what a caller of run_source_read has to do: claim the slot first, then run the read on
  // it. It blocks until the task has ended, so the slot can be checked straight away.
  void read(std::size_t index, std::optional<std::string> key = std::nullopt) {
    HandOverSlot& slot = hand_over_slot(index);
    slot.in_flight = true;
    block_on(run_source_read(app_, ReadRequest{static_cast<std::uint8_t>(index), key, "/data"}, slot));
    EXPECT_FALSE(slot.in_flight.load()) << "the task ends its claim";
  }
  std::vector<std::string> poll_lines() {
    std::vector<std::string> out;
    // A log that was not written counts as empty, so a test can expect no lines without checking
    // for the file.
    const std::string text = read_file(poll_log_path()).value_or("");
    std::size_t start = 0;
    while (start < text.size()) {
      const std::size_t end = text.find('\n', start);
      out.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    return out;
  }

  bv::testing::TempDir temp_{"dispatch-test"};
  const fs::path& root_ = temp_.path();
  std::unique_ptr<MemoryShell> shell_;
  AppHandle app_;
  std::mutex mu_;
  std::vector<std::string> panics_;
};

// Rows 1, 2 and 3 refuse a source reader, so the lambda offered here is not called. Reading them
// gives the same text as an ordinary row whose reader is still missing.
TEST_F(DispatchTest, RowsWithoutAReaderSayNoReader) {
  for (std::size_t index : {1, 2, 3}) {
    EXPECT_FALSE(register_source_reader(index, [](ReadRequest) -> Task<ReadOutcome> { co_return Json(1); }));
    EXPECT_EQ(block_on(read_source(index, std::nullopt, "")), std::unexpected(std::string("no reader")));
  }
  EXPECT_EQ(block_on(read_source(kKiro, std::nullopt, "")), std::unexpected(std::string("no reader")))
      << "a row whose reader has not registered yet";
  install(kManus);
  EXPECT_EQ(block_on(read_source(kManus, "mk", "")), (Json{{"ok", true}}));
}

// An exception inside a blocking reader becomes the fixed text given at registration, while its
// own message goes to the panic sink. The user-facing error therefore does not contain "bad xml".
TEST_F(DispatchTest, BlockingReadersRunOffTheRuntimeAndAFailedJobHasItsOwnText) {
  register_source_reader(kJetbrains, blocking_source_reader([] { return ReadOutcome(Json{{"left", 4}}); },
                                                            "jetbrains: could not read the quota file"));
  EXPECT_EQ(block_on(read_source(kJetbrains, std::nullopt, "")), (Json{{"left", 4}}));
  // Registering again for the same row replaces the earlier reader.
  register_source_reader(kJetbrains, blocking_source_reader([]() -> ReadOutcome { throw std::runtime_error("bad xml"); },
                                                            "jetbrains: could not read the quota file"));
  EXPECT_EQ(block_on(read_source(kJetbrains, std::nullopt, "")),
            std::unexpected(std::string("jetbrains: could not read the quota file")));
  std::lock_guard lock(mu_);
  EXPECT_EQ(panics_, std::vector<std::string>{"bad xml"});
}

// Kiro holds the single permit behind its gate while Copilot and then Grok queue up for it.
// OpenRouter needs no permit and finishes in the meantime, so it comes second in the recorded
// order although it was started last.
TEST_F(DispatchTest, CommandLineReadsTakeTurnsInArrivalOrder) {
  std::vector<std::string> order;
  auto kiro = install(kKiro);
  kiro->gate = std::make_shared<Gate>();
  for (std::size_t index : {kCopilot, kGrok, kOpenrouter}) install(index)->order = &order;
  kiro->order = &order;

  // The claim is made before the task starts, as run_source_read expects. The handle returned lets
  // the test wait for the task or see that it has not finished.
  auto start = [&](std::size_t index) {
    hand_over_slot(index).in_flight = true;
    return start_task("read", run_source_read(app_, ReadRequest{static_cast<std::uint8_t>(index), {}, ""},
                                              hand_over_slot(index)));
  };
  auto k = start(kKiro);
  ASSERT_TRUE(eventually([&] { return kiro->gate->entered == 1; }));
  auto c = start(kCopilot);
  // Grok may start only once Copilot is seen in the queue. Without this wait the two tasks could
  // arrive in either order and the last check would prove nothing.
  ASSERT_TRUE(eventually([] { return cli_permit().waiting() == 1; }));
  auto g = start(kGrok);
  ASSERT_TRUE(eventually([] { return cli_permit().waiting() == 2; }));
  auto o = start(kOpenrouter);
  EXPECT_FALSE(block_on(o.wait_for(30s)).timed_out) << "a key-based read does not wait for the gate";
  EXPECT_FALSE(c.finished());
  EXPECT_FALSE(g.finished());

  kiro->gate->open = true;
  for (auto* t : {&k, &c, &g}) EXPECT_FALSE(block_on(t->wait_for(30s)).timed_out);
  // A name is recorded when its reader is entered, which for a command-line source is after it
  // gets the permit. The list is therefore the order of turns, not of starts.
  EXPECT_EQ(order, (std::vector<std::string>{"kiro", "openrouter", "copilot", "grok"}));
}

// The steps build on each other, since the slots are not reset between them. Copilot keeps its
// reading over two errors, and the sign-in mark outlasts the second, unrelated one until a success
// clears both mark and count. Grok drops its reading when it is not signed in.
TEST_F(DispatchTest, OutcomesUpdateTheSlot) {
  ClockOverride clock(kNow);
  const Json r1{{"n", 1}}, r2{{"n", 2}};
  struct Step {
    std::size_t index;
    ReadOutcome outcome;
    std::optional<Json> reading;
    int64_t read_at;
    uint32_t failures;
    bool signin;
  } steps[] = {
      {kCopilot, r1, r1, kNow, 0, false},
      {kCopilot, std::unexpected("copilot: Not Signed In"), r1, kNow, 1, true},
      {kCopilot, std::unexpected("copilot: could not reach api.github.com"), r1, kNow, 2, true},
      {kCopilot, r2, r2, kNow + 3000, 0, false},
      {kGrok, r1, r1, kNow + 4000, 0, false},
      {kGrok, std::unexpected("grok: not signed in"), std::nullopt, kNow + 4000, 1, true},
  };
  for (Step& s : steps) {
    // Each step installs a fresh script with one outcome, replacing the reader of the step before.
    install(s.index, {s.outcome});
    read(s.index);
    const SourceSlot slot = copy_source_slot(s.index);
    const std::string what = s.outcome ? s.outcome->dump() : s.outcome.error();
    EXPECT_EQ(slot.reading, s.reading) << what;
    EXPECT_EQ(slot.error, s.outcome ? std::nullopt : std::optional(s.outcome.error())) << what;
    EXPECT_EQ(slot.failures, s.failures) << what;
    EXPECT_EQ(slot.signin_needed, s.signin) << what;
    // After Grok's sign-in error there is no reading left, so the time given in that step is not
    // compared.
    if (slot.reading) {
      EXPECT_EQ(slot.read_at, s.read_at) << "errors never move the read time: " << what;
    }
    EXPECT_TRUE(take_provider_slot(hand_over_slot(s.index))) << "an empty record is left";
    // One second passes per step, so the fourth step's success is stamped kNow + 3000 and an error
    // that moved the read time would show.
    clock.advance(1000ms);
  }
}

// The slot is emptied while the reader waits at its gate. The outcome must still be stored
// afterwards, and the claim must end as usual.
TEST_F(DispatchTest, ASlotEmptiedDuringItsReadGetsTheOutcome) {
  auto kiro = install(kKiro, {Json{{"credits", 5}}});
  kiro->gate = std::make_shared<Gate>();
  lock_source_slot(kKiro)->error = "old";
  hand_over_slot(kKiro).in_flight = true;
  auto task = start_task("read", run_source_read(app_, ReadRequest{kKiro, {}, ""}, hand_over_slot(kKiro)));
  // Without this wait the slot might be emptied before the reader had started, which is a
  // different case.
  ASSERT_TRUE(eventually([&] { return kiro->gate->entered == 1; }));
  empty_source_slot(kKiro);
  kiro->gate->open = true;
  block_on(task.wait_for(30s));
  EXPECT_EQ(copy_source_slot(kKiro).reading, (Json{{"credits", 5}}));
  EXPECT_FALSE(hand_over_slot(kKiro).in_flight.load());
}

// Four reads leave three lines, because the success writes none and sets the count back to 1 for
// the next failure. Colour codes are removed and a line break becomes " | ", which keeps a failure
// on one line.
TEST_F(DispatchTest, GrokFailuresAreCountedInThePollLog) {
  ClockOverride clock(kNow);
  install(kGrok, {std::unexpected("grok: \x1b[31mboom\x1b[0m\nagain"), std::unexpected("grok: boom"),
                  Json{{"ok", 1}}, std::unexpected("grok: boom")});
  for (int i = 0; i < 4; ++i) read(kGrok);
  const std::string t = std::to_string(kNow / 1000);
  EXPECT_EQ(poll_lines(), (std::vector<std::string>{t + " grok=err fails=1 grok: boom | again",
                                                    t + " grok=err fails=2 grok: boom",
                                                    t + " grok=err fails=1 grok: boom"}));
}

// The first read has no follow-up mark and must cause no run. The second has it and must cause
// exactly one.
TEST_F(DispatchTest, ALateReadAsksForOneMoreRun) {
  int runs = 0;
  std::mutex runs_mu;
  set_run_observer([&](const RunRecord&) {
    std::lock_guard lock(runs_mu);
    ++runs;
  });
  install(kOpenrouter);
  read(kOpenrouter);
  hand_over_slot(kOpenrouter).follow_up = true;
  read(kOpenrouter);
  ASSERT_TRUE(eventually([&] {
    std::lock_guard lock(runs_mu);
    return runs == 1;
  }));
  // The count is compared again after the flight has ended, so that a second run started by
  // mistake would be caught.
  EXPECT_TRUE(eventually([] { return !refresh_flight().running(); }));
  std::lock_guard lock(runs_mu);
  EXPECT_EQ(runs, 1);
}

// A loopback ingest that keeps the kind of every report it receives.
class Ingest {
 public:
  Ingest() {
    // The handler is installed before the server starts. It answers 200 even when the body does
    // not parse, but then records nothing.
    loopback_.server().Post("/functions/v1/apperr-ingest", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mu_);
      if (auto body = parse_json(req.body)) kinds_.push_back(body->value("kind", ""));
      res.status = 200;
    });
    loopback_.start();
  }
  // The handler uses the members below, so the server stops before they go.
  ~Ingest() { loopback_.stop(); }
  std::string base() const { return loopback_.base(); }
  // Returns a copy made under the mutex, because the server's thread may add a kind at the same
  // time.
  std::vector<std::string> kinds() {
    std::lock_guard lock(mu_);
    return kinds_;
  }

 private:
  bv::testing::LoopbackServer loopback_;
  std::mutex mu_;
  std::vector<std::string> kinds_;
};

// A text about an unexpected answer or a changed format is reported for Kiro, OpenRouter and Grok,
// but not for Manus. A failed gh command is an ordinary failure and is not reported.
TEST_F(DispatchTest, WhichFailuresAreReported) {
  Ingest ingest;
  const fs::path folder = app_data_dir();
  fs::create_directories(folder);
  // The settings file points the reporter at the loopback server, and the context then names the
  // folder that holds it.
  ASSERT_TRUE(write_json_file(folder / "settings.json", Json{{"endpoints", {{"ingest", ingest.base()}}}}));
  set_reporter_context({"1.0.0", "linux", "x86_64", "en", folder});
  struct Case {
    std::size_t index;
    const char* error;
    const char* kind;  // "" when nothing is reported
  } cases[] = {
      {kKiro, "kiro: unexpected answer, fields none", "kiro-read"},
      {kManus, "manus: unexpected answer, fields credits", ""},
      {kOpenrouter, "OpenRouter: unexpected answer", "openrouter-read"},
      {kCopilot, "copilot: gh failed with status 2", ""},
      {kGrok, "grok: format changed, method not found", "grok-read"},
  };
  // The reporter sends a text (digits aside) once per process; a fresh suffix keeps repeats apart.
  static int round = 0;
  // The suffix is one r in the first round and rr in the second. A plain round number would not
  // help, because digits are left out when texts are compared.
  ++round;
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    install(c.index, {std::unexpected(fmt::format("{} {}", c.error, std::string(round, 'r')))});
    read(c.index);
    // Sending happens in the background. Only after this wait does an unchanged list show that
    // nothing was reported.
    wait_error_reporters();
    if (*c.kind) expected.push_back(c.kind);
    EXPECT_EQ(ingest.kinds(), expected) << c.error;
  }
  set_reporter_context({});
}

}  // namespace
}  // namespace bv
