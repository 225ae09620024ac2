// The single flight of refresh runs and the steps of one run, in their fixed order.
#include "refresh/cycle.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/clock.hpp"
#include "core/error_clean.hpp"
#include "core/files.hpp"
#include "core/key_cache.hpp"
#include "core/poll_log.hpp"
#include "core/providers.hpp"
#include "core/settings.hpp"
#include "refresh/cache_files.hpp"
#include "refresh/demo.hpp"
#include "refresh/dispatch.hpp"
#include "refresh/due.hpp"
#include "refresh/gauges.hpp"
#include "refresh/log_scan.hpp"
#include "refresh/phone_snapshot.hpp"

namespace bv {
namespace {

namespace fs = std::filesystem;

std::atomic<bool> g_demo{false};
std::atomic<uint64_t> g_last_ack{0};
std::atomic<uint32_t> g_run_count{0};

std::mutex g_cards_mu;
std::vector<ProviderCard> g_cards;

struct Hooks {
  std::mutex mu;
  ClaudeSteps claude;
  AccountPass accounts;
  std::function<bool()> github_signed_in;
  std::function<void(const RunRecord&)> observer;
};

Hooks& hooks() {
  static Hooks h;
  return h;
}

template <class T>
T hook(T Hooks::*member) {
  std::lock_guard lock(hooks().mu);
  return hooks().*member;
}

// ---- what a scheduled source needs before it is read ----

bool grok_found() { return grok_cli_path().has_value(); }
bool kiro_found() { return kiro_cli_path().has_value(); }
bool jetbrains_found() { return jetbrains_quota_file().has_value(); }
bool copilot_ready() {
  if (gh_cli_path()) return true;
  auto probe = hook(&Hooks::github_signed_in);
  return probe && probe();
}

struct ScheduledRow {
  std::size_t index;
  const KeyItem* key;             // read with this key; none stored: no read, no error
  bool (*found)();                // else: this must hold
  std::string_view missing;       // the early error when it does not
};

// In the order a run visits them.
constexpr std::array<ScheduledRow, 11> kScheduled{{
    {kManus, &kKeyItems[0], nullptr, ""},
    {kGrok, nullptr, grok_found, "Grok CLI is not installed"},
    {kOpenrouter, &kKeyItems[1], nullptr, ""},
    {kDeepseek, &kKeyItems[2], nullptr, ""},
    {kKimi, &kKeyItems[3], nullptr, ""},
    {kMinimax, &kKeyItems[4], nullptr, ""},
    {kOpenai, &kKeyItems[5], nullptr, ""},
    {kAnthropic, &kKeyItems[6], nullptr, ""},
    {kCopilot, nullptr, copilot_ready, "GitHub CLI is not installed"},
    {kKiro, nullptr, kiro_found, "Kiro CLI is not installed"},
    {kJetbrains, nullptr, jetbrains_found, "JetBrains AI is not installed"},
}};

struct Precondition {
  bool met = false;
  std::optional<std::string> key;
  HandOverRecord early;
};

// Blocking: the key store and the file system.
Precondition check_precondition(const ScheduledRow& row) {
  Precondition out;
  if (row.key) {
    out.key = keystore_read_cached(*row.key);
    out.met = out.key.has_value();
  } else {
    out.met = row.found();
    if (!out.met) out.early.error = std::string(row.missing);
  }
  return out;
}

struct PendingRead {
  HandOverSlot* slot;
  TaskHandle<void> task;
  std::size_t index;
  std::chrono::milliseconds timeout;
};

int64_t saturate(__int128 v) {
  if (v > std::numeric_limits<int64_t>::max()) return std::numeric_limits<int64_t>::max();
  if (v < std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}

// The age of the IDE's quota file, from the reading's "file_at" (ms).
std::optional<int64_t> jetbrains_file_age(const SourceResult& result, int64_t now) {
  if (!result.reading || !result.reading->is_object()) return std::nullopt;
  auto it = result.reading->find("file_at");
  if (it == result.reading->end() || !it->is_number()) return std::nullopt;
  const double file_at = it->get<double>();
  if (!(file_at > 0)) return std::nullopt;
  const double age = (static_cast<double>(now) - file_at) / 1000.0;
  if (!(age > 0)) return 0;
  if (age >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  return static_cast<int64_t>(age);
}

std::string error_field(const std::optional<std::string>& error) {
  return error ? clean_error_text(*error) : std::string("None");
}

// Drops the running mark when the cycle's frame goes away in the middle of a pass.
struct FlightClaim {
  SingleFlight& flight;
  bool held = true;
  ~FlightClaim() {
    if (held) flight.abandon();
  }
};

}  // namespace

// ---- marks ----

void set_demo_mode(bool on) { g_demo.store(on); }
bool demo_mode() { return g_demo.load(); }
void note_page_ack(uint64_t at_ms) { g_last_ack.store(at_ms, std::memory_order_relaxed); }
uint64_t page_ack_at() { return g_last_ack.load(std::memory_order_relaxed); }
uint32_t refresh_run_count() { return g_run_count.load(); }

void set_claude_steps(ClaudeSteps steps) {
  std::lock_guard lock(hooks().mu);
  hooks().claude = std::move(steps);
}

void set_account_pass(AccountPass pass) {
  std::lock_guard lock(hooks().mu);
  hooks().accounts = std::move(pass);
}

void set_github_signed_in_probe(std::function<bool()> probe) {
  std::lock_guard lock(hooks().mu);
  hooks().github_signed_in = std::move(probe);
}

void set_run_observer(std::function<void(const RunRecord&)> observer) {
  std::lock_guard lock(hooks().mu);
  hooks().observer = std::move(observer);
}

// ---- single flight ----

bool SingleFlight::enter() {
  if (running_.exchange(true)) {
    again_.store(true);
    return false;
  }
  return true;
}

void SingleFlight::begin_pass() { again_.store(false); }

bool SingleFlight::another_pass(const std::function<void()>& before_release) {
  if (again_.load()) return true;
  if (before_release) before_release();
  running_.store(false);
  // A trigger may have come between the look above and the release.
  if (!again_.load()) return false;
  if (running_.exchange(true)) {
    again_.store(true);  // the caller that took the cycle runs it
    return false;
  }
  return true;
}

void SingleFlight::abandon() { running_.store(false); }

SingleFlight& refresh_flight() {
  static SingleFlight flight;
  return flight;
}

Task<void> run_refresh_cycle(AppHandle app) {
  SingleFlight& flight = refresh_flight();
  if (!flight.enter()) co_return;
  FlightClaim claim{flight};
  do {
    flight.begin_pass();
    try {
      // Built apart from the co_await: g++ 12 mishandles non-trivial temporaries there.
      Task<void> run = refresh_all_sources(app);
      co_await std::move(run);
    } catch (...) {
      report_exception(std::current_exception());
    }
  } while (flight.another_pass());
  claim.held = false;
}

void request_refresh(AppHandle app) { spawn("refresh", run_refresh_cycle(std::move(app))); }

// ---- one run ----

Task<void> refresh_all_sources(AppHandle app) {
  const int64_t now = now_millis();
  const fs::path data = app.paths().app_data_dir();

  if (demo_mode()) {
    demonstration_run(app, now, data);
    co_return;
  }

  if (!data.empty()) (void)ensure_dir(data);
  RunRecord record;
  record.now = now;
  record.data_folder = data;
  record.settings = load_settings_json(data);
  const Json& settings = record.settings;
  const uint32_t run = g_run_count.fetch_add(1);

  std::optional<ProviderFlags> cached = run % 10 == 0 ? std::nullopt : detected_providers();
  if (cached) {
    record.detected = *cached;
  } else {
    Task<ProviderFlags> detecting = run_blocking([] { return detect_providers(); });
    record.detected = co_await std::move(detecting);
  }

  const auto table = provider_table();
  std::array<bool, kProviderCount> handled{};
  BackgroundOutcomes background;
  std::array<std::optional<HandOverRecord>, kProviderCount> early;
  std::vector<PendingRead> pending;
  auto hidden = [&](std::size_t i) {
    return provider_enabled(settings, table[i].id) == VisibilityMode::hide;
  };
  auto timeout_of = [&](std::size_t i) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(table[i].timeout);
  };

  // Background sources: a finished record from an earlier run, or a read of our own.
  for (std::size_t i : {kAntigravity, kCodex}) {
    if (hidden(i)) continue;
    handled[i] = true;
    HandOverSlot& slot = hand_over_slot(i);
    if (auto done = take_provider_slot(slot)) {
      background[i] = std::move(done);
      continue;
    }
    if (!has_background_reader(i) || slot.in_flight.exchange(true)) continue;
    slot.follow_up = false;
    pending.push_back({&slot, start_task("background-read", run_background_read(app, data, i, slot)),
                       i, timeout_of(i)});
  }

  // Scheduled sources: hidden ones are emptied, missing tools or keys end early, due
  // ones get a read unless one is still in flight.
  for (const ScheduledRow& row : kScheduled) {
    const std::size_t i = row.index;
    if (hidden(i)) {
      empty_source_slot(i);
      early[i] = HandOverRecord{};
      continue;
    }
    HandOverSlot& slot = hand_over_slot(i);
    take_provider_slot(slot);
    Task<Precondition> checking = run_blocking([&row] { return check_precondition(row); });
    Precondition pre = co_await std::move(checking);
    if (!pre.met) {
      early[i] = clear_source_slot(i, std::move(pre.early));
      continue;
    }
    {
      SlotLock locked = lock_source_slot(i);
      if (!scheduled_due(*locked, table[i], now, mono_now())) continue;
    }
    if (slot.in_flight.exchange(true)) continue;
    slot.follow_up = false;
    ReadRequest request{static_cast<std::uint8_t>(i), std::move(pre.key), data.string()};
    pending.push_back({&slot, start_task("source-read", run_source_read(app, std::move(request), slot)),
                       i, timeout_of(i)});
  }

  // The main Claude source; its read is never waited for.
  ClaudeRunOutcome claude;
  if (!hidden(kClaude)) {
    if (auto steps = hook(&Hooks::claude)) {
      Task<ClaudeRunOutcome> stepping = steps(app, now, settings, data);
      claude = co_await std::move(stepping);
    }
  }

  // The pending reads, side by side, each up to its own time-out.
  if (!pending.empty()) {
    std::vector<TimedWait<void>> waits;
    waits.reserve(pending.size());
    for (const PendingRead& p : pending) waits.push_back({p.task, p.timeout});
    Task<std::vector<Waited<void>>> waiting = wait_all(std::move(waits));
    std::vector<Waited<void>> ended = co_await std::move(waiting);
    for (std::size_t k = 0; k < pending.size(); ++k) {
      const PendingRead& p = pending[k];
      if (ended[k].timed_out) p.slot->follow_up = true;  // the task asks for the next run
      if (ended[k].error) report_exception(ended[k].error);
      auto taken = take_provider_slot(*p.slot);
      if (handled[p.index] && taken) background[p.index] = std::move(taken);
    }
  }

  // Background outcomes, through their cache files.
  for (std::size_t i : {kAntigravity, kCodex}) {
    BackgroundResult outcome = take_background_result(background, i);
    if (outcome.fresh && outcome.error)
      record_source_error(fmt::format("{}-read", table[i].id), *outcome.error, "");
    SourceResult& result = record.results[i];
    result.error = std::move(outcome.error);
    if (hidden(i)) continue;
    const fs::path cache = data.empty() ? fs::path() : data / source_cache_name(table[i].id);
    CachedReading cached = write_source_cache(cache, outcome.reading, now);
    result.reading = std::move(cached.reading);
    result.age = cached.age;
  }

  // Scheduled outcomes: the early one, or what the slot holds now.
  for (const ScheduledRow& row : kScheduled) {
    const std::size_t i = row.index;
    if (early[i]) {
      record.results[i] = SourceResult{std::move(early[i]->reading), std::move(early[i]->error),
                                       std::nullopt};
    } else {
      record.results[i] = read_source_slot(i, now);
    }
  }

  if (run % 60 == 0) {
    asio::post(blocking_executor(), [app] {
      try {
        scan_conversation_logs(app);
      } catch (...) {
        report_exception(std::current_exception());
      }
    });
  }

  const int64_t ack_age = saturate((static_cast<__int128>(now) - page_ack_at()) / 1000);
  append_poll_log(fmt::format("poll antigravity={} codex={} last_ack_age_s={} ae={} ce={}",
                              record.results[kAntigravity].reading.has_value(),
                              record.results[kCodex].reading.has_value(), ack_age,
                              error_field(record.results[kAntigravity].error),
                              error_field(record.results[kCodex].error)));

  record.results[kClaude] = SourceResult{claude.reading, claude.error, std::nullopt};
  if (claude.reading) record.entries[kClaude].error = claude.error;
  record.entries[kJetbrains].age = jetbrains_file_age(record.results[kJetbrains], now);

  if (auto observe = hook(&Hooks::observer)) observe(record);
  finish_run(app, record);
}

// ---- the last steps of a run ----

std::vector<ProviderCard> latest_provider_cards() {
  std::lock_guard lock(g_cards_mu);
  return g_cards;
}

void finish_run(const AppHandle& app, const RunRecord& record) {
  std::vector<ProviderCard> cards = build_gauges(provider_table(), record.results, record.entries,
                                                 record.now, record.detected, record.settings);
  {
    std::lock_guard lock(g_cards_mu);
    g_cards = cards;
  }
  AccountPassOutcome accounts;
  if (!record.demo) {
    store_phone_snapshot(cards, record.settings, record.now);
    if (auto pass = hook(&Hooks::accounts))
      accounts = pass(app, record.now, record.settings, record.data_folder);
  }

  const SourceResults& r = record.results;
  UiState state;
  state.at = static_cast<uint64_t>(std::max<int64_t>(record.now, 0));
  state.antigravity = r[kAntigravity].reading;
  state.antigravity_error = r[kAntigravity].error;
  state.antigravity_age = r[kAntigravity].age;
  state.codex = r[kCodex].reading;
  state.codex_error = r[kCodex].error;
  state.codex_age = r[kCodex].age;
  state.claude = r[kClaude].reading;
  state.claude_error = r[kClaude].error;
  state.manus = r[kManus].reading;
  state.manus_error = r[kManus].error;
  state.grok = r[kGrok].reading;
  state.grok_error = r[kGrok].error;
  state.providers = std::move(cards);
  state.accounts = std::move(accounts.accounts);
  state.account_default = std::move(accounts.account_default);
  state.demo = record.demo;
  (void)serialize_ui_state(app, state);  // the next run sends a new one
}

void reset_cycle_for_tests() {
  g_demo = false;
  g_last_ack = 0;
  g_run_count = 0;
  refresh_flight().begin_pass();
  refresh_flight().abandon();
  {
    std::lock_guard lock(g_cards_mu);
    g_cards.clear();
  }
  std::lock_guard lock(hooks().mu);
  hooks().claude = nullptr;
  hooks().accounts = nullptr;
  hooks().github_signed_in = nullptr;
  hooks().observer = nullptr;
}

}  // namespace bv
