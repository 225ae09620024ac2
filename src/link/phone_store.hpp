// The phone link's store: paired phones in phone.json, each phone's secret in the key
// store, the process-wide caches in front of them, and the lock that keeps
// read-modify-write cycles of phone.json from interleaving.
#pragma once
#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"

namespace bv {

struct StoredPhone {
  std::string id;  // 8 lowercase hex characters; also the key store account
  std::string device;
  int64_t paired_at = 0;
  std::vector<std::string> words;
  uint64_t seq = 0;
  int64_t epoch_at = 0;
  std::optional<int64_t> last_ok;
  std::optional<std::string> last_key;
  bool operator==(const StoredPhone&) const = default;
};

struct PhoneStore {
  uint32_t version = 1;
  std::vector<StoredPhone> phones;
  bool operator==(const PhoneStore&) const = default;
};

struct PhoneSecret {
  std::string prk0;  // 64 lowercase hex characters
  std::string prk;
  uint32_t epoch = 0;
  std::string phone_pub;
  Json rk = nullptr;
  bool operator==(const PhoneSecret&) const = default;
};

// Delivery state of one phone, shown by phone_state; nothing in this build fills it.
struct PhoneDelivery {
  std::optional<std::string> problem;
  std::optional<int64_t> next_try;
};

inline constexpr std::string_view kPhoneStoreFile = "phone.json";
inline constexpr std::string_view kPhoneSecretService = "Brimvane Phone";
inline constexpr std::string_view kKeyStoreUnavailable = "key store unavailable";

// A missing, unreadable or malformed file is the empty store (version 1), silently.
PhoneStore load_phone_store(const std::filesystem::path& data_dir);
// The pretty form written whole; the system's error text on failure.
std::expected<void, std::string> save_phone_store(const std::filesystem::path& data_dir,
                                                  const PhoneStore& store);
std::string phone_store_text(const PhoneStore& store);
std::optional<PhoneStore> parse_phone_store(std::string_view text);

// Compact JSON in the fixed key order, and its strict reader (object or 5-element array).
std::string phone_secret_text(const PhoneSecret& secret);
std::optional<PhoneSecret> parse_phone_secret(std::string_view text);

// Stores the secret under the phone's id, then caches it; "key store unavailable".
std::expected<void, std::string> save_phone_secret(std::string_view id, const PhoneSecret& secret);
// The cache first, then the key store; none for a missing, unreadable or malformed item.
std::optional<PhoneSecret> load_phone_secret(std::string_view id);
// Removes the key store item (errors ignored) and the caches' entries.
void forget_phone_secret(std::string_view id);

std::optional<PhoneDelivery> phone_delivery(std::string_view id);
std::vector<std::pair<std::string, PhoneDelivery>> phone_delivery_copy();
void forget_phone_delivery(std::string_view id);

// Held by every change of phone.json from its read to the end of its write.
std::mutex& phone_store_lock();

std::string hex_encode(std::string_view bytes);
std::expected<std::string, std::string> hex_decode(std::string_view text);

// 4 bytes of the system random source; a failing source is fatal ("system random").
std::array<unsigned char, 4> random_id_bytes();
std::string new_phone_id();

// Empties the secret cache; only tests need a fresh process state.
void reset_phone_caches_for_tests();

}  // namespace bv
