// What the Claude and account reads leave behind for the refresh run, the sign-in checks
// and the commands: the main Claude source's cells and the table of the extra accounts'
// read states. Each locked cell is held for one copy or store.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/clock.hpp"
#include "core/json.hpp"

namespace bv {

// ---- the main Claude source ----

// The last good reading and when it was taken (ms since the epoch).
struct ClaudeReading {
  int64_t at = 0;
  Json data;
};

// Sign-in marks: nothing known yet, last seen signed out, last seen signed in.
inline constexpr std::uint8_t kSigninUnknown = 0;
inline constexpr std::uint8_t kSignedOut = 1;
inline constexpr std::uint8_t kSignedIn = 2;

inline std::atomic<std::uint8_t> claude_signin_state{kSigninUnknown};
inline std::atomic<bool> claude_read_in_flight{false};
inline std::atomic<bool> claude_read_now{false};
inline std::atomic<std::uint32_t> claude_failures{0};
// ms since the epoch of the last run that passed the sign-in step; 0 at start.
inline std::atomic<int64_t> claude_auth_checked_at{0};
inline std::atomic<bool> claude_watcher_started{false};

std::optional<ClaudeReading> claude_reading();
void set_claude_reading(std::optional<ClaudeReading> reading);
// Stores `reading` only while the cell is empty; true when it did.
bool prime_claude_reading(ClaudeReading reading);
std::optional<std::string> claude_error();
void set_claude_error(std::optional<std::string> error);
std::optional<MonoTime> claude_last_attempt();
void set_claude_last_attempt(std::optional<MonoTime> at);

// For the refresh command, the panel's opening and the sign-in command.
void mark_claude_read_now();
void set_claude_signin_mark(std::uint8_t mark);
std::uint32_t claude_failure_count();
// When the last good reading was taken, none before the first.
std::optional<int64_t> claude_reading_time();
// Opening the panel reads Claude again when its last reading (none counts as time 0) is
// at least 120001 ms old and no failure is being backed off; true when it set the mark.
bool mark_claude_read_now_if_stale(int64_t now_ms);

// ---- the extra accounts ----

struct AccountReadState {
  std::optional<std::string> error;         // exactly as the reader gave it
  std::optional<MonoTime> last_failure_at;
  int64_t read_at = 0;                      // ms since the epoch of the last good reading
  std::optional<Json> reading;
  std::uint32_t failures = 0;
  bool reading_now = false;
  bool read_soon = false;
  bool signin_check_running = false;
  std::uint8_t signin = kSigninUnknown;
};

using AccountReadTable = std::map<std::string, AccountReadState, std::less<>>;

// The table under its one lock, for one entry's update or one whole walk.
class AccountReadStates {
 public:
  AccountReadStates();
  // The entry of `id`, created empty when missing.
  AccountReadState& entry(std::string_view id);
  // The entry of `id` when there is one.
  const AccountReadState* find(std::string_view id) const;
  AccountReadState* find(std::string_view id);
  // Drops the entry of `id` (its account was removed).
  void erase(std::string_view id);
  const AccountReadTable& all() const { return *table_; }

 private:
  std::unique_lock<std::mutex> lock_;
  AccountReadTable* table_;
};
inline AccountReadStates account_read_states() { return AccountReadStates(); }

// The accounts switch: while off there are no per-account sign-in states or reads.
inline std::atomic<bool> accounts_switch{true};

// Sets read_soon on every account's entry, under one lock.
void mark_accounts_read_soon();

// Every cell and the table back to the start; only tests need it.
void reset_read_state_for_tests();

}  // namespace bv
