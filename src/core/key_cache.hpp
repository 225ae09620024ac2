// The keychain items of the keys and the GitHub token, their service names, and the
// process-wide read cache: each item is asked of the key store once, then answered from memory.
#pragma once
#include <array>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/keystore.hpp"

namespace bv {

struct KeyItem {
  std::string_view service;  // the service word, before app_service_name
  std::string_view account;
  std::string_view name;     // the display name errors start with
  unsigned cache_slot;       // 0 to 7
};

inline constexpr std::size_t kKeyItemCount = 8;

inline constexpr std::array<KeyItem, kKeyItemCount> kKeyItems{{
    {"Brimvane Manus", "api-key", "Manus", 0},
    {"Brimvane OpenRouter", "api-key", "OpenRouter", 1},
    {"Brimvane DeepSeek", "api-key", "DeepSeek", 2},
    {"Brimvane Kimi", "api-key", "Kimi", 3},
    {"Brimvane MiniMax", "api-key", "MiniMax", 4},
    {"Brimvane OpenAI Admin", "admin-key", "OpenAI", 5},
    {"Brimvane Anthropic Admin", "admin-key", "Anthropic", 6},
    {"Brimvane GitHub", "copilot-token", "GitHub", 7},
}};

inline constexpr const KeyItem& kManusKeyItem = kKeyItems[0];
inline constexpr const KeyItem& kGithubTokenItem = kKeyItems[7];

// `service` with its first "Brimvane" replaced by the full application name.
std::string app_service_name(std::string_view service);

// One item opened on the current key store.
struct KeychainEntry {
  std::shared_ptr<Keystore> store;
  std::string service;  // already through app_service_name
  std::string account;
};

// Fails with the item's name + " key store unavailable" when no key store is installed.
std::expected<KeychainEntry, std::string> open_keychain_entry(const KeyItem& item);

// The item's secret, or none (every store failure, a missing item and a blank secret alike).
// The first call per item asks the store; later calls answer from the cache. Blocking.
std::optional<std::string> keystore_read_cached(const KeyItem& item);

// Stores the secret, then caches a copy. Fails with name + " key store unavailable",
// leaving the cache as it was. Blocking.
std::expected<void, std::string> keystore_write(const KeyItem& item, std::string_view secret);

// Removes the item (a missing one counts as removed), then caches "no key". Fails as
// keystore_write does. Blocking.
std::expected<void, std::string> keystore_delete(const KeyItem& item);

enum class KeyCellState { not_read, absent, present };

// A look at a cache cell without asking the store.
KeyCellState key_cell_state(unsigned cache_slot);

// Sets every cell back to not read; only tests need a fresh process state.
void reset_key_cache_for_tests();

}  // namespace bv
