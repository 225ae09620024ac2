// The keys the user types: a key checked with one live request before it is stored, its
// region remembered, and the stored key shown masked or removed with what hangs on it.
#pragma once
#include <chrono>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/async.hpp"
#include "core/key_cache.hpp"
#include "core/keyed.hpp"
#include "core/providers.hpp"
#include "providers/keyed_read.hpp"
#include "shell/app.hpp"

namespace bv {

// A source that takes a key: Manus (no keyed row) or one of the six keyed sources.
struct KeySource {
  const ProviderInfo* provider;
  const KeyItem* item;
  const KeyedSource* keyed;  // none for Manus
};

// By provider id or alias: "unknown source", or "this source has no key".
std::expected<KeySource, std::string> key_source(std::string_view name);

// Checks the trimmed key with the provider, stores it and records (or, for a source with
// one region, removes) its region in key-hosts.json. The masked key, or an error text that
// leaves the key store, its cache and key-hosts.json as they were.
Task<std::expected<std::string, std::string>> check_and_store_key(
    std::string name, std::string key, std::filesystem::path data_folder,
    std::chrono::milliseconds timeout = kKeyedTimeout);

// check_and_store_key, then the source's slot emptied, detection run again and a refresh
// requested.
Task<std::expected<std::string, std::string>> save_provider_key(AppHandle app, std::string name,
                                                                std::string key);

// The ordered {set, masked} text of the stored key; every failure reads as not set. Blocking.
std::string key_state_json(const KeyItem& item);

// Deletes the stored key, forgets the region of a keyed source, empties the slot, runs
// detection and requests a refresh. Blocking.
std::expected<void, std::string> remove_provider_key(const AppHandle& app, std::string_view name);

}  // namespace bv
