// The main Claude source's locked cells and the account read table, each behind its own
// lock; the marks the commands and the panel set.
#include "providers/read_state.hpp"

#include <utility>

namespace bv {
namespace {

// Keeps the state that reads leave behind for the whole process: three single-value cells with a
// mutex each, and an account table under one mutex. The cells hand out copies, so no caller holds
// a reference into them. AccountReadStates instead keeps the table locked for as long as it lives
// and hands out references. A thread that holds one must not create a second, because the mutex is
// not recursive. The flags and counters are separate atomics, so reading several of them does not
// give one snapshot.
template <class T>
struct Cell {
  std::mutex mu;
  T value{};
  T get() {
    std::lock_guard lock(mu);
    return value;
  }
  void set(T v) {
    std::lock_guard lock(mu);
    value = std::move(v);
  }
};

Cell<std::optional<ClaudeReading>>& reading_cell() {
  static Cell<std::optional<ClaudeReading>> cell;
  return cell;
}
Cell<std::optional<std::string>>& error_cell() {
  static Cell<std::optional<std::string>> cell;
  return cell;
}
Cell<std::optional<MonoTime>>& attempt_cell() {
  static Cell<std::optional<MonoTime>> cell;
  return cell;
}

std::mutex g_accounts_mu;
AccountReadTable g_accounts;

}  // namespace

std::optional<ClaudeReading> claude_reading() { return reading_cell().get(); }
void set_claude_reading(std::optional<ClaudeReading> reading) {
  reading_cell().set(std::move(reading));
}
bool prime_claude_reading(ClaudeReading reading) {
  auto& cell = reading_cell();
  // The check and the store share one lock; get followed by set would let another thread store a
  // reading in between. Calling set here would lock the same mutex twice.
  std::lock_guard lock(cell.mu);
  if (cell.value) return false;
  cell.value = std::move(reading);
  return true;
}
std::optional<std::string> claude_error() { return error_cell().get(); }
void set_claude_error(std::optional<std::string> error) { error_cell().set(std::move(error)); }
std::optional<MonoTime> claude_last_attempt() { return attempt_cell().get(); }
void set_claude_last_attempt(std::optional<MonoTime> at) { attempt_cell().set(at); }

void mark_claude_read_now() { claude_read_now.store(true); }
void set_claude_signin_mark(std::uint8_t mark) { claude_signin_state.store(mark); }
std::uint32_t claude_failure_count() { return claude_failures.load(); }
std::optional<int64_t> claude_reading_time() {
  auto& cell = reading_cell();
  // Reads the time in place under the lock, which spares copying the whole Json.
  std::lock_guard lock(cell.mu);
  if (!cell.value) return std::nullopt;
  return cell.value->at;
}
bool mark_claude_read_now_if_stale(int64_t now_ms) {
  const int64_t at = claude_reading_time().value_or(0);
  if (claude_failures.load() != 0) return false;
  // A reading 120000 ms old is still fresh and one of 120001 ms is stale. With no reading the age
  // is counted from time 0.
  if (now_ms - at < 120001) return false;
  claude_read_now.store(true);
  return true;
}

// lock_ is declared before table_, so the mutex is held before the table can be reached.
// References from entry and find are to be used only while this object lives, since another thread
// may erase the entry afterwards.
AccountReadStates::AccountReadStates() : lock_(g_accounts_mu), table_(&g_accounts) {}

AccountReadState& AccountReadStates::entry(std::string_view id) {
  auto it = table_->find(id);
  // The key string is built only when the entry is missing; the lookup itself works on the view.
  if (it == table_->end()) it = table_->emplace(std::string(id), AccountReadState{}).first;
  return it->second;
}

const AccountReadState* AccountReadStates::find(std::string_view id) const {
  auto it = table_->find(id);
  return it == table_->end() ? nullptr : &it->second;
}

AccountReadState* AccountReadStates::find(std::string_view id) {
  auto it = table_->find(id);
  return it == table_->end() ? nullptr : &it->second;
}

void AccountReadStates::erase(std::string_view id) {
  if (auto it = table_->find(id); it != table_->end()) table_->erase(it);
}

void mark_accounts_read_soon() {
  // Not named again, but its lifetime is the lock that covers the walk over g_accounts.
  AccountReadStates states;
  for (auto& [id, state] : g_accounts) state.read_soon = true;
}

void reset_read_state_for_tests() {
  claude_signin_state = kSigninUnknown;
  claude_read_in_flight = false;
  claude_read_now = false;
  claude_failures = 0;
  claude_auth_checked_at = 0;
  claude_watcher_started = false;
  accounts_switch = true;
  set_claude_reading(std::nullopt);
  set_claude_error(std::nullopt);
  set_claude_last_attempt(std::nullopt);
  AccountReadStates states;
  g_accounts.clear();
}

}  // namespace bv
