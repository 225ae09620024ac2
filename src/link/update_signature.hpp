// Update signatures: the minisign public-key and signature formats, and the check of a
// downloaded package against the built-in key, its trusted comment included.
#pragma once
#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace bv {

struct UpdateKey {
  std::array<std::uint8_t, 8> id{};
  std::array<std::uint8_t, 32> public_key{};
};

// `encoded` is a minisign public-key file (a comment line, then the key line) in base64.
std::expected<UpdateKey, std::string> parse_update_key(std::string_view encoded);

// Checks `file` against the minisign signature text: the key id, the signature over the
// file ("Ed") or over its BLAKE2b-512 ("ED"), then the global signature over the
// signature and its trusted comment, which must hold the words "version:<version>" and
// "platform:<platform>", so that a signature of another release cannot be replayed.
std::expected<void, std::string> verify_update_file(const std::filesystem::path& file,
                                                    std::string_view signature_text,
                                                    const UpdateKey& key, std::string_view version,
                                                    std::string_view platform);

}  // namespace bv
