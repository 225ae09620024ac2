// The key store: generic secrets addressed by a service name and an account, kept in the
// desktop's Secret Service or, for tests, in memory. One current store serves the process.
#pragma once
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace bv {

// Errors are short texts about the store itself; they never hold a secret.
class Keystore {
 public:
  virtual ~Keystore() = default;
  // The secret, none when no such item exists.
  virtual std::expected<std::optional<std::string>, std::string> read(std::string_view service,
                                                                      std::string_view account) = 0;
  virtual std::expected<void, std::string> write(std::string_view service, std::string_view account,
                                                 std::string_view secret) = 0;
  // A missing item counts as removed.
  virtual std::expected<void, std::string> remove(std::string_view service,
                                                  std::string_view account) = 0;
};

// The user's default keyring over the Secret Service (items labelled with their service name).
class SecretServiceKeystore final : public Keystore {
 public:
  std::expected<std::optional<std::string>, std::string> read(std::string_view service,
                                                              std::string_view account) override;
  std::expected<void, std::string> write(std::string_view service, std::string_view account,
                                         std::string_view secret) override;
  std::expected<void, std::string> remove(std::string_view service,
                                          std::string_view account) override;
};

// A store in memory, with a switch that makes every call fail and a count of calls.
class MemoryKeystore final : public Keystore {
 public:
  std::expected<std::optional<std::string>, std::string> read(std::string_view service,
                                                              std::string_view account) override;
  std::expected<void, std::string> write(std::string_view service, std::string_view account,
                                         std::string_view secret) override;
  std::expected<void, std::string> remove(std::string_view service,
                                          std::string_view account) override;

  // With a text, every later call fails with it; with none, calls work again.
  void fail_with(std::optional<std::string> error);
  int calls() const;  // read, write and remove calls so far, failed ones included
  std::optional<std::string> peek(std::string_view service, std::string_view account) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, std::string> items_;
  std::optional<std::string> failure_;
  int calls_ = 0;
};

// The process-wide store (a SecretServiceKeystore until replaced).
std::shared_ptr<Keystore> current_keystore();
// Installs `store` and gives back the one it replaces; tests swap in a MemoryKeystore.
std::shared_ptr<Keystore> set_current_keystore(std::shared_ptr<Keystore> store);

}  // namespace bv
