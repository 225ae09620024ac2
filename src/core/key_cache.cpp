// The read cache of the keychain items: eight cells, each with its own lock, filled on first
// read and changed afterwards only by keystore_write and keystore_delete.
#include "core/key_cache.hpp"

#include <mutex>

#include "core/text.hpp"
#include "core/version.hpp"

namespace bv {
namespace {

struct Cell {
  std::mutex mutex;
  bool loaded = false;
  std::optional<std::string> secret;
};

std::array<Cell, kKeyItemCount>& cells() {
  static std::array<Cell, kKeyItemCount> all;
  return all;
}

Cell& cell_of(const KeyItem& item) { return cells().at(item.cache_slot); }

std::string unavailable(const KeyItem& item) {
  return std::string(item.name) + " key store unavailable";
}

}  // namespace

std::string app_service_name(std::string_view service) {
  constexpr std::string_view word = "Brimvane";
  std::string out(service);
  if (auto at = out.find(word); at != std::string::npos) out.replace(at, word.size(), kAppName);
  return out;
}

std::expected<KeychainEntry, std::string> open_keychain_entry(const KeyItem& item) {
  auto store = current_keystore();
  if (!store) return std::unexpected(unavailable(item));
  return KeychainEntry{std::move(store), app_service_name(item.service), std::string(item.account)};
}

std::optional<std::string> keystore_read_cached(const KeyItem& item) {
  Cell& cell = cell_of(item);
  // The store is asked under the cell's lock so that two first reads make one call.
  std::lock_guard lock(cell.mutex);
  if (!cell.loaded) {
    std::optional<std::string> secret;
    if (auto entry = open_keychain_entry(item)) {
      auto read = entry->store->read(entry->service, entry->account);
      if (read && *read && !trim(**read).empty()) secret = std::move(**read);
    }
    cell.secret = std::move(secret);
    cell.loaded = true;
  }
  return cell.secret;
}

std::expected<void, std::string> keystore_write(const KeyItem& item, std::string_view secret) {
  auto entry = open_keychain_entry(item);
  if (!entry) return std::unexpected(entry.error());
  if (!entry->store->write(entry->service, entry->account, secret))
    return std::unexpected(unavailable(item));
  Cell& cell = cell_of(item);
  std::lock_guard lock(cell.mutex);
  cell.secret = std::string(secret);
  cell.loaded = true;
  return {};
}

std::expected<void, std::string> keystore_delete(const KeyItem& item) {
  auto entry = open_keychain_entry(item);
  if (!entry) return std::unexpected(entry.error());
  if (!entry->store->remove(entry->service, entry->account))
    return std::unexpected(unavailable(item));
  Cell& cell = cell_of(item);
  std::lock_guard lock(cell.mutex);
  cell.secret.reset();
  cell.loaded = true;
  return {};
}

KeyCellState key_cell_state(unsigned cache_slot) {
  if (cache_slot >= kKeyItemCount) return KeyCellState::not_read;
  Cell& cell = cells()[cache_slot];
  std::lock_guard lock(cell.mutex);
  if (!cell.loaded) return KeyCellState::not_read;
  return cell.secret ? KeyCellState::present : KeyCellState::absent;
}

void reset_key_cache_for_tests() {
  for (Cell& cell : cells()) {
    std::lock_guard lock(cell.mutex);
    cell.loaded = false;
    cell.secret.reset();
  }
}

}  // namespace bv
