// The main Claude source's steps of a run and the two tasks it starts. The run never
// waits for the read; the flags it claims by exchange keep one read and one watcher.
#include "providers/claude_source.hpp"

#include <fmt/format.h>

#include <limits>
#include <utility>

#include "core/clock.hpp"
#include "core/detect.hpp"
#include "core/error_clean.hpp"
#include "core/files.hpp"
#include "core/poll_log.hpp"
#include "providers/claude_auth.hpp"
#include "refresh/cache_files.hpp"
#include "refresh/dispatch.hpp"
#include "refresh/due.hpp"

namespace bv {
namespace {

using Config = std::shared_ptr<const ClaudeSourceConfig>;

// Clears a claimed flag however the task ends, once: a flag cleared by hand may already
// have been claimed again by the next run.
struct Release {
  std::atomic<bool>& flag;
  bool done = false;
  void now() {
    // The exchange makes a second call do nothing, so the destructor is harmless after a release
    // by hand.
    if (!std::exchange(done, true)) flag.store(false);
  }
  ~Release() { now(); }
};

// Raises the count and never lowers it: with a floor of 4, a count of 2 becomes 4 and a count of 6
// stays. A failed exchange reloads `seen`, so the loop also ends when another thread has already
// reached the floor.
void raise_failures_to(std::uint32_t floor) {
  std::uint32_t seen = claude_failures.load();
  while (seen < floor && !claude_failures.compare_exchange_weak(seen, floor)) {
  }
}

}  // namespace

std::optional<std::filesystem::path> claude_tool(const ClaudeSourceConfig& c) {
  return c.find_tool ? c.find_tool() : claude_cli_path();
}
void claude_log(const ClaudeSourceConfig& c, std::string_view line) {
  if (c.log) {
    c.log(line);
  } else {
    append_poll_log(line);
  }
}
void claude_ask_refresh(const ClaudeSourceConfig& c, const AppHandle& app) {
  if (c.refresh) {
    c.refresh(app);
  } else {
    request_refresh(app);
  }
}

std::optional<ClaudeReading> read_claude_cache(const std::filesystem::path& data_folder) {
  if (data_folder.empty()) return std::nullopt;
  const auto text = read_file(data_folder / source_cache_name("claude"));
  if (!text) return std::nullopt;
  auto value = parse_json(*text);
  if (!value || !value->is_object()) return std::nullopt;
  const auto at = value->find("at");
  const auto data = value->find("data");
  if (at == value->end() || data == value->end()) return std::nullopt;
  // An unsigned value above the int64_t maximum is refused, because the conversion at the end
  // would change it. Negative integers take the other branch and are accepted; fractions and
  // non-numbers are refused.
  if (at->is_number_unsigned()) {
    if (at->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<int64_t>::max()))
      return std::nullopt;
  } else if (!at->is_number_integer()) {
    return std::nullopt;
  }
  // The data is handed on without a check of its shape; claude_min_left and the run's outcome test
  // for an object themselves.
  return ClaudeReading{at->get<int64_t>(), *data};
}

Task<std::uint8_t> claude_auth_status_task(Config config, std::chrono::milliseconds timeout,
                                           std::string method) {
  ClaudeAuthRun run{claude_tool(*config), std::nullopt, config->work_dir, timeout, std::move(method)};
  const auto status = co_await read_claude_auth_status(std::move(run));
  if (!status) co_return kAuthNoAnswer;
  switch (status->state) {
    case ClaudeAuthState::claude_ai: co_return kAuthClaudeAi;
    case ClaudeAuthState::other_method: co_return kAuthOtherMethod;
    case ClaudeAuthState::signed_out: co_return kAuthSignedOut;
  }
  // Reached only if the state holds a value outside the cases above.
  co_return kAuthNoAnswer;
}

// The arguments are taken by value because the task goes on after the run that spawned it has
// returned.
Task<void> run_claude_read(AppHandle app, std::filesystem::path data_folder, Config config) {
  Release release{claude_read_in_flight};
  std::expected<Json, std::string> result;
  {
    // The permit lives only in this block, so the next command-line run can start while this
    // result is being stored.
    FifoSemaphore::Permit permit = co_await cli_permit().acquire();
    // Taken after the wait for the permit, so reset times are worked out from the moment of the
    // read and not from when it was queued.
    const LocalNow local = config->local ? config->local() : local_now();
    ClaudeUsageRun run{claude_tool(*config), std::nullopt, config->work_dir, config->read_timeout};
    result = co_await read_claude_cli_usage(std::move(run), local);
  }
  // A failure leaves the previous reading in place. The error, the attempt time and the raised
  // count are what later runs use to decide on the next read.
  if (!result) {
    const std::string& error = result.error();
    claude_log(*config, fmt::format("claude=err fails={} {}", claude_failures.load() + 1,
                                    clean_error_text(error)));
    record_source_error("claude-read", error, "");
    set_claude_error(error);
    set_claude_last_attempt(mono_now());
    claude_failures.fetch_add(1);
    co_return;
  }
  const int64_t now = now_millis();
  if (!data_folder.empty()) {
    const Json file{{"at", now}, {"data", *result}};
    auto written = write_file_atomic(data_folder / source_cache_name("claude"), json_compact(file));
    // A failed write is recorded but does not fail the read: the reading is still published in
    // memory.
    if (!written) record_source_error("cache-write", written.error(), "");
  }
  set_claude_reading(ClaudeReading{now, std::move(*result)});
  set_claude_error(std::nullopt);
  claude_failures.store(0);
  // Forgetting the sign-in state lets a later watcher see signed in as a change again; a leftover
  // kSignedIn would make it return without a wake.
  claude_signin_state.store(kSigninUnknown);
  // Released before the refresh is asked for, so the run it causes does not find this read still
  // in flight.
  release.now();
  claude_ask_refresh(*config, app);
}

Task<void> watch_claude_signin(AppHandle app, Config config, std::string method) {
  Release release{claude_watcher_started};
  ClaudeAuthRun run{claude_tool(*config), std::nullopt, config->work_dir, config->watcher_timeout,
                    std::move(method)};
  const auto status = co_await read_claude_auth_status(std::move(run));
  // Without an answer the known state stays, and the released flag lets a later run start another
  // watcher.
  if (!status) co_return;
  const bool signed_in = status->state == ClaudeAuthState::claude_ai;
  // The exchange stores the new state and returns the old one in one step. Another sign-in method
  // is stored as signed out here.
  const std::uint8_t before = claude_signin_state.exchange(signed_in ? kSignedIn : kSignedOut);
  if (!signed_in || before == kSignedIn) co_return;
  claude_log(*config, "claude auth: signed in, reading now");
  claude_failures.store(0);
  // The next run takes this request and reads without asking source_due.
  claude_read_now.store(true);
  claude_ask_refresh(*config, app);
}

ClaudeSteps claude_steps(ClaudeSourceConfig config) {
  Config shared = std::make_shared<const ClaudeSourceConfig>(std::move(config));
  // The coroutine reaches `shared` through this closure, so the steps object must outlive a run in
  // progress. The spawned tasks get their own copy of the pointer and do not depend on it.
  return [shared](AppHandle app, int64_t now, const Json& settings,
                  const std::filesystem::path& data_folder) -> Task<ClaudeRunOutcome> {
    const std::string method = claude_subscription_method(settings);

    // The sign-in check: at the first run, after the clock went back, after a pause.
    const int64_t previous = claude_auth_checked_at.exchange(now);
    const bool pause = previous == 0 || now < previous || now - previous > kClaudeCheckGapMs;
    if (pause && !claude_read_in_flight.load()) {
      const std::uint8_t answer =
          co_await claude_auth_status_task(shared, shared->check_timeout, method);
      // Only a clear signed-out answer changes anything; no answer or another method leaves the
      // error and counters alone.
      if (answer == kAuthSignedOut) {
        claude_log(*shared, "claude auth: signed out (start or wake)");
        set_claude_error(std::string(kNotSignedIn));
        claude_signin_state.store(kSignedOut);
        set_claude_last_attempt(mono_now());
        raise_failures_to(4);
      }
    }

    // The reading, primed from the cache file once.
    if (!claude_reading())
      if (auto cached = read_claude_cache(data_folder)) prime_claude_reading(std::move(*cached));
    const std::optional<ClaudeReading> reading = claude_reading();
    // The time after which the reading is stale depends on the lowest share left in its windows,
    // or on none when there is no reading.
    const int64_t stale_after =
        claude_stale_after_ms(reading ? claude_min_left(reading->data) : std::nullopt);

    bool due = claude_read_now.exchange(false);
    if (!due) {
      std::optional<std::chrono::nanoseconds> since;
      if (auto attempt = claude_last_attempt()) since = mono_now() - *attempt;
      // Without a reading the age is the whole of `now`, as if it dated from the epoch. The time
      // since the last attempt uses the monotonic clock, so a changed wall clock does not distort
      // it.
      due = source_due(now - (reading ? reading->at : 0), since, claude_failures.load(),
                       stale_after);
    }
    // The flag is claimed only once the read is due, since the spawned task is what clears it
    // again.
    if (due && !claude_read_in_flight.exchange(true))
      spawn("claude-read", run_claude_read(app, data_folder, shared));

    // The exchange stands last for the same reason: claimed while another condition fails, the
    // flag would have no watcher to clear it.
    if (!due && claude_error() == kNotSignedIn && !claude_read_in_flight.load() &&
        !claude_watcher_started.exchange(true))
      spawn("claude-signin-watcher", watch_claude_signin(app, shared, method));

    // The outcome uses the reading taken above, not the read just spawned, which brings its result
    // through the refresh it asks for. Reading and error can both be set, as after a failed read.
    ClaudeRunOutcome outcome;
    if (reading) {
      Json copy = reading->data;
      if (copy.is_object()) {
        const int64_t age = (now - reading->at) / 1000;
        // Whole seconds, never negative: 2500 ms gives 2, and a reading 5 seconds ahead of the
        // clock gives 0.
        copy["ageSeconds"] = age < 1 ? 0 : age;
      }
      outcome.reading = std::move(copy);
    }
    outcome.error = claude_error();
    co_return outcome;
  };
}

void install_claude_source() { set_claude_steps(claude_steps()); }

}  // namespace bv
