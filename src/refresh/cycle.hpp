// The refresh cycle: one run at a time reads the sources that are due, waits a bounded
// time for the slow ones, and ends by building the cards and sending the state to the
// pages. A trigger during a run makes the cycle run once more; none is lost.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/async.hpp"
#include "core/detect.hpp"
#include "core/json.hpp"
#include "refresh/reading.hpp"
#include "refresh/result_table.hpp"
#include "refresh/ui_payload.hpp"
#include "shell/app.hpp"

namespace bv {

// Runs the cycle and returns when it has finished, or at once when a cycle is already
// running (that one then runs once more). Never throws: a run that fails part-way is
// reported as a panic and the cycle carries on.
Task<void> run_refresh_cycle(AppHandle app);
// Starts run_refresh_cycle on the runtime and leaves it to run.
void request_refresh(AppHandle app);
// One run. Only run_refresh_cycle calls it.
Task<void> refresh_all_sources(AppHandle app);

// ---- process-wide marks the run reads ----

// The demo flag: while on, a run shows the built-in readings instead of reading sources.
void set_demo_mode(bool on);
bool demo_mode();
// When the panel page last acknowledged a state payload (the `ack` command), ms since
// the epoch; 0 until the first.
void note_page_ack(uint64_t at_ms);
uint64_t page_ack_at();
// Runs so far (the next run's number).
uint32_t refresh_run_count();

// ---- the single flight ----

// The running and again marks. enter() claims the cycle or marks "again"; a claimed
// cycle calls begin_pass() before each run and another_pass() after it.
class SingleFlight {
 public:
  // True when this caller now runs the cycle; false after marking "again".
  bool enter();
  void begin_pass();
  // True when a trigger came during the pass (the caller runs again); false when the
  // cycle has been released. `before_release` runs between the last look at "again" and
  // the release of the running mark (tests put a trigger there).
  bool another_pass(const std::function<void()>& before_release = {});
  // Drops the running mark when a pass cannot go on (the run's frame is destroyed).
  void abandon();
  bool running() const { return running_.load(); }

 private:
  std::atomic<bool> running_{false};
  std::atomic<bool> again_{false};
};

SingleFlight& refresh_flight();

// ---- what one run hands to its last steps ----

struct RunRecord {
  int64_t now = 0;
  std::filesystem::path data_folder;
  Json settings;            // null when the settings file could not be read
  ProviderFlags detected{};
  SourceResults results;
  RunEntries entries;
  bool demo = false;
};

// Builds the cards, keeps them as the latest, stores the phone snapshot (not for a
// demonstration), runs the account pass and sends "snapshot" to every window.
void finish_run(const AppHandle& app, const RunRecord& record);

// A copy of the cards of the latest run; empty before the first.
std::vector<ProviderCard> latest_provider_cards();

// ---- places where later readers plug in ----

// The main Claude source's steps of a run: its reading (with "ageSeconds") and error.
struct ClaudeRunOutcome {
  std::optional<Json> reading;
  std::optional<std::string> error;
};
using ClaudeSteps = std::function<Task<ClaudeRunOutcome>(
    AppHandle app, int64_t now, const Json& settings, const std::filesystem::path& data_folder)>;
// Empty: the run has no Claude reading and no error.
void set_claude_steps(ClaudeSteps steps);

// The pass over the further accounts: their views and the default accounts' details.
// It starts the account reads and does not wait for them.
struct AccountPassOutcome {
  std::vector<AccountEntry> accounts;
  std::optional<Json> account_default;
};
using AccountPass = std::function<AccountPassOutcome(
    AppHandle app, int64_t now, const Json& settings, const std::filesystem::path& data_folder)>;
// Empty: no accounts.
void set_account_pass(AccountPass pass);

// Whether a GitHub sign-in token is stored (lets copilot be read without the gh tool).
// Blocking. Empty: no token.
void set_github_signed_in_probe(std::function<bool()> probe);

// Sees each run's record before its last steps; only tests set it.
void set_run_observer(std::function<void(const RunRecord&)> observer);

// Marks, counters and hooks back to their start; only tests need it.
void reset_cycle_for_tests();

}  // namespace bv
