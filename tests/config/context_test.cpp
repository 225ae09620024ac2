// The application context: identity, the page policy, the updater's settings and
// key, the package information, the window icon, and the version check that stops
// the build of the context.
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sodium.h>

#include "config/app_context.hpp"
#include "config/embedded_assets.hpp"
#include "shell/bridge_script.hpp"

namespace bv {
namespace {

// Checks the context that build_app_context() makes from the embedded assets, and the version
// parser that can refuse it. Values are compared exactly, so a change to the identity, policy or
// permissions must be repeated here. The script hashes and the updater key are taken apart with
// libsodium, independently of the code that produced them. The version cases go through both
// parse_semver() and make_app_context(), so that the parser and the build of the context agree.
std::string base64_decode(std::string_view text) {
  std::string out(text.size(), '\0');
  std::size_t len = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), nullptr, &len, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
    return "<not base64>";
  }
  out.resize(len);
  return out;
}

TEST(AppContext, BuildsFromTheEmbeddedAssets) {
  auto ctx = build_app_context(kEmbeddedAssets);
  ASSERT_TRUE(ctx) << ctx.error();
  const AppIdentity& id = ctx->config.identity;
  EXPECT_EQ(id.product_name, "Brimvane Zorovoz");
  EXPECT_EQ(id.main_binary_name, "BrimvaneZorovoz");
  EXPECT_EQ(id.version, "1.0.0");
  EXPECT_EQ(id.identifier, "app.brimvane.brimvane.zorovoz");

  EXPECT_EQ(ctx->package.name, "Brimvane Zorovoz");
  EXPECT_EQ(ctx->package.version, (SemVer{1, 0, 0, "", ""}));
  EXPECT_EQ(ctx->package.authors, "");
  EXPECT_EQ(ctx->package.description, "");
  EXPECT_EQ(ctx->package.code_package, "taldrovik");

  // Both are dereferenced below, so a null one has to end the test here.
  ASSERT_TRUE(ctx->assets && ctx->permissions);
  EXPECT_TRUE(ctx->assets->get("/index.html"));
  // An exact count: adding or dropping a single permission fails here and has to be a deliberate
  // change.
  EXPECT_EQ(ctx->permissions->allowed().size(), 116u);
}

TEST(AppContext, PolicyIsFourDirectivesExactly) {
  auto ctx = build_app_context(kEmbeddedAssets);
  ASSERT_TRUE(ctx);
  EXPECT_EQ(ctx->config.security.csp,
            "default-src 'self'; connect-src 'self' ipc: brimvane://localhost; "
            "style-src 'self' 'unsafe-inline'; img-src 'self' data:");
  EXPECT_TRUE(ctx->config.security.complete_csp);
  EXPECT_FALSE(ctx->config.security.page_file_access);
  EXPECT_FALSE(ctx->config.security.global_script_object);
}

// The policy's source form of a script hash, worked out here apart from the generator.
std::string script_hash_of(std::string_view script) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(script.data()), script.size());
  // The macro's length includes the closing zero byte: 32 digest bytes become 44 characters, so
  // the buffer has 45. That zero lets the format call below read it as a C string.
  char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return fmt::format("'sha256-{}'", b64);
}

TEST(AppContext, PoliciesAllowExactlyTheScriptsTheShellInjects) {
  auto ctx = build_app_context(kEmbeddedAssets);
  ASSERT_TRUE(ctx);
  std::vector<std::string> injected;
  // Hashes the scripts the shell really injects, in their order. The embedded hashes must match in
  // the same order, or the policy would block a script that was edited without updating its hash.
  for (std::string_view script : page_adapter_scripts()) injected.push_back(script_hash_of(script));
  ASSERT_EQ(injected.size(), 2u);
  EXPECT_EQ(injected[0], script_hash_of(kNotificationAdapter));
  EXPECT_EQ(injected[1], script_hash_of(kLinkAdapter));
  EXPECT_NE(injected[0], injected[1]);

  std::vector<std::string> held;
  // Asks with a path that has no page, so the hashes of the injected scripts come back without any
  // that belong to a page.
  for (std::string_view h : kEmbeddedAssets.script_hashes("/no-page")) held.emplace_back(h);
  EXPECT_EQ(held, injected);
  // The opening quote and "sha256-" are 8 characters, the base64 digest 44 and the closing quote
  // 1, which makes 53.
  for (const std::string& h : held) EXPECT_EQ(h.size(), 53u) << h;

  // The four directives, then a script directive that keeps the pages' own files.
  const std::string policy = ctx->config.security.csp + "; script-src 'self' " + injected[0] +
                             " " + injected[1];
  // A page, a sound and a path that is not held all get the same policy, so a failed lookup does
  // not weaken it.
  for (std::string_view path : {"/index.html", "/strip.html", "/worlds-sounds/isane/tants.m4a",
                                "/not-held"}) {
    EXPECT_EQ(ctx->assets->csp(path), policy) << path;
  }
}

TEST(AppContext, UpdaterHasOneFixedHttpsAddressAndAMinisignKey) {
  auto ctx = build_app_context(kEmbeddedAssets);
  ASSERT_TRUE(ctx);
  const Json& plugins = ctx->config.plugins;
  ASSERT_EQ(plugins.size(), 1u);
  const Json& updater = plugins.at("updater");
  // Two entries, the address and the key; a further updater option would fail here.
  EXPECT_EQ(updater.size(), 2u);
  EXPECT_EQ(updater.at("endpoints"), Json::array({"https://brimvane.app/brimvane-zorovoz/update.json"}));

  std::string pubkey = updater.at("pubkey").get<std::string>();
  // The decoded file has 113 bytes: a 39-byte prefix, 16 hex digits and a newline, then 56 base64
  // characters and a newline. Base64 turns 113 bytes into 152 characters.
  ASSERT_EQ(pubkey.size(), 152u);
  std::string file = base64_decode(pubkey);
  // Two lines: a comment naming the key id, then "Ed" + key id + 32-byte key in base64.
  std::size_t nl = file.find('\n');
  ASSERT_NE(nl, std::string::npos);
  std::string comment = file.substr(0, nl);
  std::string key_line = file.substr(nl + 1);
  const std::string prefix = "untrusted comment: minisign public key ";
  ASSERT_TRUE(comment.starts_with(prefix)) << comment;
  std::string key_id = comment.substr(prefix.size());
  ASSERT_EQ(key_id.size(), 16u);
  ASSERT_TRUE(key_line.ends_with("\n"));
  // Without its final newline, the second line must be one unbroken piece of base64, which is
  // decoded next.
  key_line.pop_back();
  EXPECT_EQ(key_line.find('\n'), std::string::npos);
  std::string key = base64_decode(key_line);
  // 2 bytes of algorithm mark, 8 of key id and 32 of key.
  ASSERT_EQ(key.size(), 42u);
  EXPECT_EQ(key.substr(0, 2), "Ed");
  // The comment shows the id as a little-endian number in hex.
  std::string shown;
  // Walks the id, bytes 2 to 9, from the last to the first, because the lowest byte is stored
  // first. The cast keeps bytes above 127 from being formatted as negative numbers.
  for (int i = 9; i >= 2; --i) shown += fmt::format("{:02X}", static_cast<unsigned char>(key[i]));
  EXPECT_EQ(shown, key_id);
}

TEST(AppContext, DefaultWindowIconIsA32PixelPicture) {
  auto ctx = build_app_context(kEmbeddedAssets);
  ASSERT_TRUE(ctx);
  auto icon = ctx->default_window_icon;
  // 32 × 32 pixels of 4 bytes each.
  ASSERT_EQ(icon.size(), 4096u);
  // Alpha is the fourth byte of a pixel. For (16, 16) the index is (16 × 32 + 16) × 4 + 3 = 2115.
  // The corners must be transparent and the middle opaque.
  auto alpha = [&](int x, int y) { return icon[static_cast<std::size_t>((y * 32 + x) * 4 + 3)]; };
  EXPECT_EQ(alpha(0, 0), 0);
  EXPECT_EQ(alpha(31, 31), 0);
  EXPECT_EQ(alpha(16, 16), 255);
}

TEST(AppContext, VersionMustBeSemantic) {
  struct Case {
    std::string_view text;
    bool ok;
  };
  // Leading zeros are refused in the three numbers and in numeric pre-release parts, as in
  // 1.0.0-01, but allowed in build data, as in 1.0.0+0017. 18446744073709551616 is 2^64, one more
  // than an unsigned 64-bit number can hold, and must be refused instead of wrapping to 0.
  const Case cases[] = {
      {"1.0.0", true},         {"10.20.30", true},       {"1.0.0-rc.1+build.5", true},
      {"1.0.0-alpha-1", true}, {"1.0.0+0017", true},     {"1.0", false},
      {"1.0.0.0", false},      {"01.0.0", false},        {"1.0.0-", false},
      {"1.0.0+", false},       {"1.0.0-01", false},      {"1.0.0-a..b", false},
      {"v1.0.0", false},       {"", false},              {" 1.0.0", false},
      {"1..0", false},         {"18446744073709551616.0.0", false}, {"1.0.0-a_b", false},
  };
  for (const Case& c : cases) {
    auto v = parse_semver(c.text);
    EXPECT_EQ(v.has_value(), c.ok) << c.text;
    AppConfig config = builtin_config();
    config.identity.version = std::string(c.text);
    // Uses the altered configuration, so a bad version stops the context even though the assets
    // are good.
    auto ctx = make_app_context(config, kEmbeddedAssets);
    EXPECT_EQ(ctx.has_value(), c.ok) << c.text;
    if (!ctx) {
      EXPECT_NE(ctx.error().find("is not a semantic version"), std::string::npos) << ctx.error();
    }
  }
  // The pre-release and build parts are kept without their leading "-" and "+".
  EXPECT_EQ(parse_semver("2.1.3-rc.1+b.5").value(), (SemVer{2, 1, 3, "rc.1", "b.5"}));
}

TEST(SemVer, PrecedenceFollowsTheNumbersThenThePreRelease) {
  // Each list is in ascending order; neighbours joined by "=" are equal.
  const char* chain[] = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
                         "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0", "1.0.1",
                         "1.1.0", "1.10.0", "2.0.0", "18446744073709551615.0.0"};
  // Compares neighbours in both directions, which catches a comparison that gives the same sign
  // either way round.
  for (std::size_t i = 0; i + 1 < std::size(chain); ++i) {
    auto a = parse_semver(chain[i]).value();
    auto b = parse_semver(chain[i + 1]).value();
    EXPECT_TRUE(semver_compare(a, b) < 0) << chain[i] << " < " << chain[i + 1];
    EXPECT_TRUE(semver_compare(b, a) > 0) << chain[i + 1] << " > " << chain[i];
  }
  // Build data has no part in the order, so versions that differ just there compare equal.
  EXPECT_TRUE(semver_compare(parse_semver("1.0.0+a").value(), parse_semver("1.0.0+b").value()) == 0);
  // Numeric parts compare as numbers; as text, "10" would come before "9".
  EXPECT_TRUE(semver_compare(parse_semver("1.0.0-9").value(), parse_semver("1.0.0-10").value()) < 0);
  // A numeric part ranks below one with letters.
  EXPECT_TRUE(semver_compare(parse_semver("1.0.0-9").value(), parse_semver("1.0.0-a").value()) < 0);
}

}  // namespace
}  // namespace bv
