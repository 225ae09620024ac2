// The updater: asks the update endpoint for its release description, and installs a
// newer release by downloading the signed package of the whole install folder,
// verifying it, unpacking it beside that folder and swapping the two in one step.
//
// The release description (JSON):
//   {"version": "1.2.0",
//    "platforms": {"linux-x86_64": {"url": "https://...", "size": 1234,
//                                   "signature": "<minisign signature file text>"}}}
#pragma once
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "link/update_signature.hpp"

namespace bv {

inline constexpr std::string_view kUpdatePlatform = "linux-x86_64";
inline constexpr std::string_view kNoValidRelease = "Could not fetch a valid release JSON from the remote";

struct UpdaterSettings {
  std::string endpoint;    // https only
  std::string public_key;  // base64 of a minisign public-key file
  std::string ca_file;     // certificates to trust; empty for the system's
  std::filesystem::path executable;  // the running program; its folder is what is replaced
  std::string current_version;
  std::string platform = std::string(kUpdatePlatform);
  std::chrono::milliseconds check_timeout{30000};
  std::chrono::milliseconds download_timeout{600000};
};

enum class UpdateCheckFailure {
  no_release,  // nothing usable came back: kNoValidRelease
  no_build,    // the release has no entry for this platform
  other,
};

struct UpdateCheckError {
  UpdateCheckFailure kind;
  std::string text;
};

struct UpdateOffer {
  std::string version;
  std::string url;
  std::uint64_t size = 0;
  std::string signature;
};

class Updater {
 public:
  // Fails on an endpoint that is not https or a malformed key.
  static std::expected<Updater, std::string> make(UpdaterSettings settings);

  // Blocking. None when the announced version is not above the current one.
  std::expected<std::optional<UpdateOffer>, UpdateCheckError> check() const;

  // Blocking. Download, verification and unpacking touch nothing of the install folder
  // until the new folder is complete; a failure leaves it as it was.
  std::expected<void, std::string> install(const UpdateOffer& offer) const;

  const UpdaterSettings& settings() const { return settings_; }

 private:
  Updater(UpdaterSettings settings, UpdateKey key) : settings_(std::move(settings)), key_(key) {}
  UpdaterSettings settings_;
  UpdateKey key_;
};

}  // namespace bv
