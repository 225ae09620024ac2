// minisign formats: a key line is base64 of "Ed", the 8-byte key id and the 32-byte
// Ed25519 key; a signature line is base64 of "Ed" or "ED", the key id and 64 bytes;
// the global signature signs those 64 bytes followed by the trusted comment.
#include "link/update_signature.hpp"

#include <sodium.h>

#include <algorithm>
#include <fstream>
#include <vector>

namespace bv {
namespace {

// Decides whether a package on disk was signed by the holder of a given key for one given release.
// The key text is parsed once into an UpdateKey; a check then parses the signature text, compares
// key ids, verifies the package or its hash, verifies the trusted comment, and last looks for the
// release's words in that comment. The order matters, since the comment's words mean something
// only after the global signature has covered them. Malformed input and failed reads come back as
// error texts. The one shared state is the single start of libsodium.
constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

std::unexpected<std::string> fail(std::string_view what) {
  return std::unexpected("update: " + std::string(what));
}

bool sodium_ready() {
  // sodium_init answers 0 on the first start, 1 when it was already started and -1 on failure, so
  // 0 and above both count. The static keeps the first result, a failure included, for the life of
  // the process.
  static const bool ok = sodium_init() >= 0;
  return ok;
}

std::expected<std::vector<std::uint8_t>, std::string> from_base64(std::string_view text) {
  // Nothing to decode: libsodium must not be handed the null buffer of an empty vector.
  if (text.empty()) return std::unexpected(std::string("not base64"));
  // Four base64 characters give at most three bytes, so the text's own length is always room
  // enough; the resize below cuts it to what was decoded.
  std::vector<std::uint8_t> out(text.size());
  std::size_t length = 0;
  const char* end = nullptr;
  // Given an end pointer, libsodium stops at the first foreign character and still answers 0, so
  // the end must also be compared with the end of the text. No characters are ignored, which means
  // an inner or trailing newline fails too.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::unexpected(std::string("not base64"));
  }
  out.resize(length);
  return out;
}

// Lines without their "\n" or "\r\n"; a last line without an end counts too.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    // Without a newline, end is npos: substr then takes the whole rest, and the loop must stop
    // before end + 1 wraps to 0. "a\r\nb" gives "a" and "b"; a text ending in "\n" gives no extra
    // empty line.
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

struct Signature {
  bool prehashed = false;
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

// Reads four lines: untrusted comment, signature, trusted comment, global signature. Lines after
// the fourth are ignored. This checks the shape only; nothing is verified here.
std::expected<Signature, std::string> parse_signature(std::string_view text) {
  auto lines = split_lines(text);
  if (lines.size() < 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted)) {
    return fail("the signature is malformed");
  }
  auto sig = from_base64(lines[1]);
  auto global = from_base64(lines[3]);
  // 74 is 2 algorithm bytes, 8 of key id and 64 of signature. The exact sizes are what keep the
  // fixed offsets and copies below in bounds.
  if (!sig || sig->size() != 74 || !global || global->size() != 64) {
    return fail("the signature is malformed");
  }
  Signature s;
  if ((*sig)[0] != 'E' || ((*sig)[1] != 'd' && (*sig)[1] != 'D')) {
    return fail("the signature uses an unknown algorithm");
  }
  // The second letter picks what was signed: "D" the BLAKE2b-512 hash of the file, "d" the file's
  // bytes themselves.
  s.prehashed = (*sig)[1] == 'D';
  std::copy_n(sig->begin() + 2, 8, s.key_id.begin());
  std::copy_n(sig->begin() + 10, 64, s.signature.begin());
  // Kept without its prefix and line end, because these exact bytes are what the global signature
  // is checked over.
  s.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  std::copy_n(global->begin(), 64, s.global_signature.begin());
  return s;
}

// Compares whole words split at blanks and tabs, so "version:1.2.0" is not found in
// "version:1.2.01", as a plain substring search would do.
bool has_word(std::string_view text, std::string_view word) {
  while (!text.empty()) {
    std::size_t start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos) return false;
    text.remove_prefix(start);
    std::size_t end = text.find_first_of(" \t");
    if (text.substr(0, end) == word) return true;
    if (end == std::string_view::npos) return false;
    text.remove_prefix(end);
  }
  return false;
}

// Holds the whole file in memory, since a signature over the raw bytes is verified over one
// contiguous buffer.
std::expected<std::vector<std::uint8_t>, std::string> read_bytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return fail("the downloaded package cannot be read");
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return fail("the downloaded package cannot be read");
  return bytes;
}

std::expected<std::array<std::uint8_t, 64>, std::string> blake2b_512(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return fail("the downloaded package cannot be read");
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, 64);
  // Hashing in pieces of 64 KiB keeps memory use flat whatever the package's size.
  std::vector<char> buffer(1 << 16);
  while (in) {
    in.read(buffer.data(), std::streamsize(buffer.size()));
    // The last read usually comes up short and ends the loop, but its gcount bytes still have to
    // be hashed; hence the update before the stream is tested again.
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(buffer.data()),
                              static_cast<unsigned long long>(in.gcount()));
  }
  if (in.bad()) return fail("the downloaded package cannot be read");
  std::array<std::uint8_t, 64> hash{};
  crypto_generichash_final(&state, hash.data(), hash.size());
  return hash;
}

}  // namespace

// Decodes twice: the outer base64 gives the key file's text, and the second line of that is base64
// again.
std::expected<UpdateKey, std::string> parse_update_key(std::string_view encoded) {
  if (!sodium_ready()) return fail("the signature library cannot start");
  auto file = from_base64(encoded);
  if (!file) return fail("the public key is malformed");
  auto lines = split_lines(std::string_view(reinterpret_cast<const char*>(file->data()), file->size()));
  if (lines.size() < 2 || !lines[0].starts_with(kUntrusted)) return fail("the public key is malformed");
  auto key = from_base64(lines[1]);
  // 42 is 2 algorithm bytes, 8 of key id and 32 of key. Only "Ed" is accepted here, while a
  // signature may also say "ED".
  if (!key || key->size() != 42 || (*key)[0] != 'E' || (*key)[1] != 'd') {
    return fail("the public key is malformed");
  }
  UpdateKey out;
  std::copy_n(key->begin() + 2, 8, out.id.begin());
  std::copy_n(key->begin() + 10, 32, out.public_key.begin());
  return out;
}

std::expected<void, std::string> verify_update_file(const std::filesystem::path& file,
                                                    std::string_view signature_text,
                                                    const UpdateKey& key, std::string_view version,
                                                    std::string_view platform) {
  if (!sodium_ready()) return fail("the signature library cannot start");
  auto sig = parse_signature(signature_text);
  if (!sig) return std::unexpected(sig.error());
  // The id only tells which key was meant and proves nothing; comparing it first gives a clearer
  // error than a failed verification.
  if (sig->key_id != key.id) return fail("the package is signed with another key");
  // Starts as a failure, so that only a verification answering 0 can get past the test below.
  int verified = -1;
  if (sig->prehashed) {
    auto hash = blake2b_512(file);
    if (!hash) return std::unexpected(hash.error());
    verified = crypto_sign_verify_detached(sig->signature.data(), hash->data(), hash->size(),
                                           key.public_key.data());
  } else {
    auto bytes = read_bytes(file);
    if (!bytes) return std::unexpected(bytes.error());
    verified = crypto_sign_verify_detached(sig->signature.data(), bytes->data(), bytes->size(),
                                           key.public_key.data());
  }
  if (verified != 0) return fail("the signature does not match the package");
  // Rebuilds the signed message: the 64 signature bytes, then the comment. This ties the comment
  // to this one signature, so a comment taken from another signature fails.
  std::vector<std::uint8_t> signed_comment(sig->signature.begin(), sig->signature.end());
  signed_comment.insert(signed_comment.end(), sig->trusted_comment.begin(), sig->trusted_comment.end());
  if (crypto_sign_verify_detached(sig->global_signature.data(), signed_comment.data(),
                                  signed_comment.size(), key.public_key.data()) != 0) {
    return fail("the trusted comment is not signed");
  }
  // Both words must be there. With version 1.2.0 announced, a genuine signature whose comment says
  // "version:1.1.0" is refused, although both verifications passed.
  if (!has_word(sig->trusted_comment, "version:" + std::string(version)) ||
      !has_word(sig->trusted_comment, "platform:" + std::string(platform))) {
    return fail("the signature belongs to another release");
  }
  return {};
}

}  // namespace bv
