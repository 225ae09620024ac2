// The UI state payload a run sends to every page as "snapshot": the raw readings of the
// older per-tool members, the provider cards, and the further accounts.
#pragma once
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "refresh/reading.hpp"

namespace bv {

class AppHandle;

// One further signed-in account of an assistant tool.
struct AccountEntry {
  std::string id;
  std::string tool;  // "claude" or "codex"
  std::optional<std::string> email;
  std::optional<std::string> plan;
  std::optional<Json> data;  // the account's raw reading
  std::optional<std::string> error;
  std::optional<std::int64_t> age_s;
};

// What a run knows at its end, filled by the run and written by ui_state_json.
struct UiState {
  std::uint64_t at = 0;  // the run's now, ms since the epoch
  std::optional<Json> antigravity;
  std::optional<std::string> antigravity_error;
  std::optional<std::int64_t> antigravity_age;
  std::optional<Json> codex;
  std::optional<std::string> codex_error;
  std::optional<std::int64_t> codex_age;
  std::optional<Json> claude;
  std::optional<std::string> claude_error;
  std::optional<Json> manus;
  std::optional<std::string> manus_error;
  std::optional<Json> grok;
  std::optional<std::string> grok_error;
  std::vector<ProviderCard> providers;
  std::vector<AccountEntry> accounts;
  std::optional<Json> account_default;
  bool demo = false;
};

// The payload text, compact, members in their fixed order.
std::string ui_state_json(const UiState& state);
// Writes the payload and sends it to every window as the event "snapshot".
std::expected<void, std::string> serialize_ui_state(const AppHandle& app, const UiState& state);

}  // namespace bv
