// The key store's two forms: the Secret Service through libsecret, and a map in memory.
// This is the only file that sees libsecret.
#include "core/keystore.hpp"

#include <libsecret/secret.h>

#include <fmt/format.h>

#include "core/version.hpp"

namespace bv {
namespace {

const std::string& schema_name() {
  static const std::string name = std::string(kAppIdentifier) + ".Secret";
  return name;
}

const SecretSchema* schema() {
  static const SecretSchema s = [] {
    SecretSchema out{};
    out.name = schema_name().c_str();
    out.flags = SECRET_SCHEMA_NONE;
    out.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    out.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
    out.attributes[2] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
    return out;
  }();
  return &s;
}

// Takes ownership of a GError and gives its message (never a secret) as the error text.
std::string take_error(GError* error, std::string_view what) {
  std::string text = fmt::format("secret service {} failed: {}", what,
                                 error != nullptr && error->message ? error->message : "unknown");
  if (error != nullptr) g_error_free(error);
  return text;
}

}  // namespace

std::expected<std::optional<std::string>, std::string> SecretServiceKeystore::read(
    std::string_view service, std::string_view account) {
  const std::string s(service), a(account);
  GError* error = nullptr;
  gchar* secret = secret_password_lookup_sync(schema(), nullptr, &error, "service", s.c_str(),
                                              "account", a.c_str(), nullptr);
  if (error != nullptr) {
    if (secret != nullptr) secret_password_free(secret);
    return std::unexpected(take_error(error, "read"));
  }
  if (secret == nullptr) return std::optional<std::string>{};
  std::optional<std::string> out{std::string(secret)};
  secret_password_free(secret);  // wipes the copy libsecret held
  return out;
}

std::expected<void, std::string> SecretServiceKeystore::write(std::string_view service,
                                                              std::string_view account,
                                                              std::string_view secret) {
  // libsecret takes a C string: a NUL inside would cut the secret short.
  if (secret.find('\0') != std::string_view::npos)
    return std::unexpected(std::string("secret service write failed: secret holds a NUL byte"));
  const std::string s(service), a(account), value(secret);
  GError* error = nullptr;
  const gboolean stored =
      secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, s.c_str(), value.c_str(),
                                 nullptr, &error, "service", s.c_str(), "account", a.c_str(), nullptr);
  if (error != nullptr || !stored) return std::unexpected(take_error(error, "write"));
  return {};
}

std::expected<void, std::string> SecretServiceKeystore::remove(std::string_view service,
                                                               std::string_view account) {
  const std::string s(service), a(account);
  GError* error = nullptr;
  // FALSE without an error means there was nothing to remove.
  secret_password_clear_sync(schema(), nullptr, &error, "service", s.c_str(), "account", a.c_str(),
                             nullptr);
  if (error != nullptr) return std::unexpected(take_error(error, "remove"));
  return {};
}

std::expected<std::optional<std::string>, std::string> MemoryKeystore::read(
    std::string_view service, std::string_view account) {
  std::lock_guard lock(mutex_);
  ++calls_;
  if (failure_) return std::unexpected(*failure_);
  auto it = items_.find({std::string(service), std::string(account)});
  if (it == items_.end()) return std::optional<std::string>{};
  return std::optional<std::string>{it->second};
}

std::expected<void, std::string> MemoryKeystore::write(std::string_view service,
                                                       std::string_view account,
                                                       std::string_view secret) {
  std::lock_guard lock(mutex_);
  ++calls_;
  if (failure_) return std::unexpected(*failure_);
  items_[{std::string(service), std::string(account)}] = std::string(secret);
  return {};
}

std::expected<void, std::string> MemoryKeystore::remove(std::string_view service,
                                                        std::string_view account) {
  std::lock_guard lock(mutex_);
  ++calls_;
  if (failure_) return std::unexpected(*failure_);
  items_.erase({std::string(service), std::string(account)});
  return {};
}

void MemoryKeystore::fail_with(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  failure_ = std::move(error);
}

int MemoryKeystore::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::optional<std::string> MemoryKeystore::peek(std::string_view service,
                                                std::string_view account) const {
  std::lock_guard lock(mutex_);
  auto it = items_.find({std::string(service), std::string(account)});
  if (it == items_.end()) return std::nullopt;
  return it->second;
}

namespace {
std::mutex g_store_mutex;
std::shared_ptr<Keystore>& store_slot() {
  static std::shared_ptr<Keystore> store = std::make_shared<SecretServiceKeystore>();
  return store;
}
}  // namespace

std::shared_ptr<Keystore> current_keystore() {
  std::lock_guard lock(g_store_mutex);
  return store_slot();
}

std::shared_ptr<Keystore> set_current_keystore(std::shared_ptr<Keystore> store) {
  std::lock_guard lock(g_store_mutex);
  std::swap(store_slot(), store);
  return store;
}

}  // namespace bv
