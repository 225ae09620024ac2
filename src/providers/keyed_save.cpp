// The key check and save, the key state and the key removal.
#include "providers/keyed_save.hpp"

#include <utility>

#include "core/clock.hpp"
#include "core/detect.hpp"
#include "core/json.hpp"
#include "core/text.hpp"
#include "providers/manus.hpp"
#include "refresh/cycle.hpp"
#include "refresh/result_table.hpp"

namespace bv {
namespace {

// Takes a typed key through check, storage, masked display and removal. key_source resolves the
// name to a key item and a table row, and a null row sends the later steps down the Manus path.
// The key store is written only after the provider's answer has passed the check, and the region
// record is changed after that. A successful save or removal ends in after_key_change, so the
// source starts over with the new state. An empty prefix list accepts any key.
bool has_prefix(const KeyedSource& source, std::string_view key) {
  if (source.required_prefixes.empty()) return true;
  for (std::string_view prefix : source.required_prefixes)
    if (key.starts_with(prefix)) return true;
  return false;
}

// The slot emptied, detection again and a refresh, after any change of a stored key.
void after_key_change(const AppHandle& app, std::size_t slot) {
  // Emptying comes first, so a result obtained with the previous key is gone before the refresh is
  // requested.
  empty_source_slot(slot);
  (void)detect_providers();
  request_refresh(app);
}

}  // namespace

std::expected<KeySource, std::string> key_source(std::string_view name) {
  const ProviderInfo* provider = provider_by_id(name);
  if (provider == nullptr) return std::unexpected("unknown source");
  // Manus is picked out before the table lookup, which would otherwise end in "this source has no
  // key".
  if (provider->index == kManus) return KeySource{provider, &kManusKeyItem, nullptr};
  const KeyedSource* keyed = keyed_source_for_slot(provider->index);
  if (keyed == nullptr) return std::unexpected("this source has no key");
  return KeySource{provider, keyed->key_item, keyed};
}

Task<std::expected<std::string, std::string>> check_and_store_key(
    std::string name, std::string key, std::filesystem::path data_folder,
    std::chrono::milliseconds timeout) {
  auto found = key_source(name);
  if (!found) co_return std::unexpected(found.error());
  const std::string trimmed = trim(key);
  const KeyItem& item = *found->item;

  if (found->keyed == nullptr) {
    if (!key_text_valid(trimmed)) co_return std::unexpected("Manus key looks wrong");
    Task<std::expected<Json, std::string>> checking = read_manus_usage(trimmed, data_folder, timeout);
    auto checked = co_await std::move(checking);
    // An unexpected answer does not stop the save, the same rule as the label test for keyed
    // sources further down. Any other error leaves the key store untouched.
    if (!checked && !checked.error().starts_with("manus: unexpected answer"))
      co_return std::unexpected(checked.error());
    // The lambda holds references to locals of this coroutine. They stay alive because the write
    // is awaited before the function returns.
    auto store = [&item, &trimmed] { return keystore_write(item, trimmed); };
    auto stored = co_await run_blocking(store);
    if (!stored) co_return std::unexpected(stored.error());
    co_return mask_key(trimmed);
  }

  const KeyedSource& source = *found->keyed;
  std::vector<KeyedTarget> targets = keyed_targets(source, now_millis(), data_folder);
  if (!key_text_valid(trimmed)) co_return std::unexpected(std::string(source.name) + " key looks wrong");
  if (!has_prefix(source, trimmed))
    co_return std::unexpected(std::string(source.name) + " key is not an admin key");

  // The remembered region is not used here, unlike in read_keyed_source, because a new key may
  // belong to another region. The timeout is given to each request, not to the walk as a whole.
  Task<TargetWalk> walking = walk_keyed_targets(source, std::move(targets), trimmed, timeout);
  TargetWalk walk = co_await std::move(walking);
  // An answer of an odd shape still came from a service that took the key.
  if (!walk.label) co_return std::unexpected(walk.outcome.error());

  auto store = [&item, &trimmed] { return keystore_write(item, trimmed); };
  auto stored = co_await run_blocking(store);
  if (!stored) co_return std::unexpected(stored.error());
  // The region is recorded only after the key is stored, so a failed write leaves the old key and
  // its region together.
  if (source.targets.size() >= 2)
    update_key_hosts(data_folder, source.id, *walk.label);
  else
    update_key_hosts(data_folder, source.id, std::nullopt);
  co_return mask_key(trimmed);
}

Task<std::expected<std::string, std::string>> save_provider_key(AppHandle app, std::string name,
                                                                std::string key) {
  Task<std::expected<std::string, std::string>> saving =
      check_and_store_key(name, std::move(key), app.paths().app_data_dir());
  auto saved = co_await std::move(saving);
  if (saved) {
    // The lookup cannot give null here, since check_and_store_key has already resolved the same
    // name.
    const std::size_t slot = provider_by_id(name)->index;
    auto change = [&app, slot] { after_key_change(app, slot); };
    co_await run_blocking(change);
  }
  co_return saved;
}

std::string key_state_json(const KeyItem& item) {
  // Only the mask_key form of the key goes into the text, never the key itself.
  const std::optional<std::string> key = keystore_read_cached(item);
  std::string out;
  JsonWriter w(out);
  w.begin_object().member("set", key.has_value());
  if (key)
    w.member("masked", mask_key(*key));
  else
    w.key("masked").null();
  w.end_object();
  return out;
}

std::expected<void, std::string> remove_provider_key(const AppHandle& app, std::string_view name) {
  auto found = key_source(name);
  if (!found) return std::unexpected(found.error());
  // A failed deletion returns before the region record or the slot is touched, so the state still
  // matches the stored key.
  if (auto deleted = keystore_delete(*found->item); !deleted) return std::unexpected(deleted.error());
  if (found->keyed) update_key_hosts(app.paths().app_data_dir(), found->keyed->id, std::nullopt);
  after_key_change(app, found->provider->index);
  return {};
}

}  // namespace bv
