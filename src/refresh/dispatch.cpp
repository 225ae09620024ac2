// The read dispatch and the read tasks. The reader table starts empty: each reader
// registers its row when its subsystem starts, and tests register their own.
#include "refresh/dispatch.hpp"

#include <array>
#include <mutex>
#include <utility>

#include <fmt/format.h>

#include "core/clock.hpp"
#include "core/error_clean.hpp"
#include "core/poll_log.hpp"
#include "core/providers.hpp"
#include "refresh/cycle.hpp"
#include "refresh/gauges.hpp"

namespace bv {
namespace {

// Rows whose "unexpected answer" errors are reported: openrouter to jetbrains.
constexpr std::array<std::size_t, 9> kUnexpectedAnswerRows{
    kOpenrouter, kDeepseek, kKimi, kMinimax, kOpenai, kAnthropic, kCopilot, kKiro, kJetbrains};

struct ReaderTable {
  std::mutex mu;
  std::array<SourceReader, kProviderCount> scheduled;
  std::array<BackgroundReader, kProviderCount> background;
};

ReaderTable& readers() {
  static ReaderTable table;
  return table;
}

bool reports_unexpected_answer(std::size_t index) {
  for (std::size_t row : kUnexpectedAnswerRows)
    if (row == index) return true;
  return false;
}

// Ends a read task's claim in the order the run relies on: record, follow-up, in-flight.
// Also runs when the reader throws, so a failed read never leaves its source claimed.
class ReadClaim {
 public:
  ReadClaim(AppHandle app, HandOverSlot& slot) : app_(std::move(app)), slot_(slot) {}
  ReadClaim(const ReadClaim&) = delete;
  ReadClaim& operator=(const ReadClaim&) = delete;
  ~ReadClaim() { finish(HandOverRecord{}); }

  void finish(HandOverRecord record) noexcept {
    if (done_) return;
    done_ = true;
    try {
      slot_.store(std::move(record));
      if (slot_.follow_up.load()) request_refresh(app_);
    } catch (...) {
      report_exception(std::current_exception());
    }
    slot_.in_flight.exchange(false);
  }

 private:
  AppHandle app_;
  HandOverSlot& slot_;
  bool done_ = false;
};

void store_outcome(std::size_t index, ReadOutcome& outcome) {
  SlotLock slot = lock_source_slot(index);
  if (outcome) {
    slot->read_at = now_millis();
    slot->reading = std::move(*outcome);
    slot->error.reset();
    slot->failures = 0;
    slot->signin_needed = false;
    return;
  }
  if (classify_error_text(outcome.error()) == ErrorCategory::sign_in) {
    slot->signin_needed = true;
    if (index == kGrok) slot->reading.reset();  // a signed-out grok shows no stale figures
  }
  slot->error = outcome.error();
  slot->failures += 1;
}

}  // namespace

bool register_source_reader(std::size_t index, SourceReader reader) {
  if (index >= kProviderCount || !provider_table()[index].schedule) return false;
  std::lock_guard lock(readers().mu);
  readers().scheduled[index] = std::move(reader);
  return true;
}

SourceReader blocking_source_reader(std::function<ReadOutcome()> job, std::string failure_text) {
  return [job = std::move(job), failure_text = std::move(failure_text)](ReadRequest) -> Task<ReadOutcome> {
    std::optional<ReadOutcome> outcome;
    try {
      Task<ReadOutcome> running = run_blocking(job);
      outcome = co_await std::move(running);
    } catch (...) {
      report_exception(std::current_exception());
    }
    if (!outcome) co_return std::unexpected(failure_text);
    co_return std::move(*outcome);
  };
}

Task<ReadOutcome> read_source(std::size_t index, std::optional<std::string> key,
                              std::string data_folder) {
  SourceReader reader;
  if (index < kProviderCount) {
    std::lock_guard lock(readers().mu);
    reader = readers().scheduled[index];
  }
  if (!reader) co_return std::unexpected(std::string("no reader"));
  // Awaitables are built apart from the co_await: g++ 12 mishandles non-trivial
  // temporaries inside a co_await expression.
  ReadRequest request{static_cast<std::uint8_t>(index), std::move(key), std::move(data_folder)};
  Task<ReadOutcome> reading = reader(std::move(request));
  co_return co_await std::move(reading);
}

FifoSemaphore& cli_permit() {
  static FifoSemaphore* permit = new FifoSemaphore();  // never destroyed: tasks may outlive exit
  return *permit;
}

Task<void> run_source_read(AppHandle app, ReadRequest request, HandOverSlot& slot) {
  ReadClaim claim(app, slot);
  const std::size_t index = request.index;
  const ProviderInfo& row = provider_table()[index];

  ReadOutcome outcome = std::unexpected(std::string());
  {
    FifoSemaphore::Permit permit;
    if (row.uses_cli) permit = co_await cli_permit().acquire();
    Task<ReadOutcome> reading = read_source(index, std::move(request.key), std::move(request.data_folder));
    outcome = co_await std::move(reading);
  }  // the permit goes back before the outcome is handled

  if (!outcome && reports_unexpected_answer(index) &&
      outcome.error().find("unexpected answer") != std::string::npos)
    record_source_error(fmt::format("{}-read", row.id), outcome.error(), "");

  if (!outcome && index == kGrok) {
    const uint32_t n = copy_source_slot(index).failures + 1;
    append_poll_log(fmt::format("grok=err fails={} {}", n, clean_error_text(outcome.error())));
    record_source_error("grok-read", outcome.error(), "");
  }

  store_outcome(index, outcome);
  claim.finish(HandOverRecord{});
}

bool register_background_reader(std::size_t index, BackgroundReader reader) {
  if (index != kAntigravity && index != kCodex) return false;
  std::lock_guard lock(readers().mu);
  readers().background[index] = std::move(reader);
  return true;
}

bool has_background_reader(std::size_t index) {
  if (index >= kProviderCount) return false;
  std::lock_guard lock(readers().mu);
  return static_cast<bool>(readers().background[index]);
}

Task<void> run_background_read(AppHandle app, std::filesystem::path data_folder,
                               std::size_t index, HandOverSlot& slot) {
  ReadClaim claim(app, slot);
  BackgroundReader reader;
  if (index < kProviderCount) {
    std::lock_guard lock(readers().mu);
    reader = readers().background[index];
  }
  HandOverRecord record;
  if (!reader) {
    record.error = "no reader";
  } else {
    Task<ReadOutcome> reading = reader(app, std::move(data_folder));
    ReadOutcome outcome = co_await std::move(reading);
    if (outcome) {
      record.reading = std::move(*outcome);
    } else {
      record.error = std::move(outcome.error());
    }
  }
  claim.finish(std::move(record));
}

void clear_readers_for_tests() {
  std::lock_guard lock(readers().mu);
  for (auto& r : readers().scheduled) r = nullptr;
  for (auto& r : readers().background) r = nullptr;
}

}  // namespace bv
