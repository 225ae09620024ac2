// phone.json's exact form and strict reading, the secrets in the key store (memory and
// the real Secret Service), hex decoding and new ids.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>

#include "core/files.hpp"
#include "core/key_cache.hpp"
#include "core/keystore.hpp"
#include "link/phone_store.hpp"
#include "tests/support/temp_dir.hpp"

namespace bv {
namespace {
namespace fs = std::filesystem;
using testing::TempDir;

// Checks stored phones as whole texts in throwaway folders, so a change in spacing, key order or
// strictness shows up. The secrets go through two process-wide things, the current keystore and
// the phone caches. Tests that touch them therefore install their own keystore, reset the caches
// and put the previous keystore back at the end. Where a load must prove that the keystore itself
// holds a secret, a cache reset has to stand between the save and the load.
const fs::path kTestDir = BV_LINK_TEST_DIR;

// Between them the two phones cover the edges: quotes and a non-ASCII letter in a name, a negative
// time, an empty word list, the largest 64-bit count, and optional values both absent and present.
// golden/phone.json holds the same values, so the two change together.
PhoneStore two_phones() {
  PhoneStore store;
  store.phones.push_back({"0a1b2c3d", "Ana's \"Pixel\" é", 1767225600000, {"amber", "otter"}, 0,
                          1767225600001, std::nullopt, std::nullopt});
  store.phones.push_back({"ffee0011", "tablet", -5, {}, UINT64_MAX, 0, 1767225700000, "k1"});
  return store;
}

TEST(PhoneStore, WritesThePrettyFormByteForByteAndReadsItBack) {
  TempDir dir("bv-phone");
  ASSERT_TRUE(save_phone_store(dir.path(), two_phones()));
  auto written = read_file(dir.path() / "phone.json");
  auto golden = read_file(kTestDir / "golden" / "phone.json");
  // An unreadable golden file must stop the test here, or two failed reads could pass as equal.
  ASSERT_TRUE(golden);
  EXPECT_EQ(written, golden);
  EXPECT_EQ(load_phone_store(dir.path()), two_phones());
  // Nothing but the file is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

  // An empty list stays on one line, and the text ends at the brace without a newline.
  EXPECT_EQ(phone_store_text(PhoneStore{}), "{\n  \"v\": 1,\n  \"phones\": []\n}");
}

TEST(PhoneStore, AnyFaultReadsAsTheEmptyStoreAndLeavesTheFileAlone) {
  const std::string good = phone_store_text(two_phones());
  const std::string phone =
      R"({"id":"01020304","device":"d","pairedAt":1,"words":["w"],"seq":0,"epochAt":2})";
  struct Case {
    const char* name;
    std::string text;
    size_t phones;  // what a good reading holds
  };
  // An array root gives the fields by position: [3,[phone]] is version 3 with one phone.
  // 4294967296 is 2^32, one more than 32 bits hold. lastKey may be missing, but one of the wrong
  // type is a fault.
  const Case cases[] = {
      {"the written form", good, 2},
      {"array root", "[3,[" + phone + "]]", 1},
      {"unknown keys ignored", R"({"v":1,"x":true,"phones":[)" + phone + "]}", 1},
      {"trailing white space", good + " \n\t", 2},
      {"trailing garbage", good + "x", 0},
      {"two values", good + "{}", 0},
      {"v without phones", R"({"v":1})", 0},
      {"phones without v", R"({"phones":[]})", 0},
      {"phone without words", R"({"v":1,"phones":[{"id":"a","device":"d","pairedAt":1,"seq":0,"epochAt":2}]})", 0},
      {"negative seq", R"({"v":1,"phones":[{"id":"a","device":"d","pairedAt":1,"words":[],"seq":-1,"epochAt":2}]})", 0},
      {"float time", R"({"v":1,"phones":[{"id":"a","device":"d","pairedAt":1.5,"words":[],"seq":0,"epochAt":2}]})", 0},
      {"version over 32 bits", R"({"v":4294967296,"phones":[]})", 0},
      {"lastKey a number", R"({"v":1,"phones":[{"id":"a","device":"d","pairedAt":1,"words":[],"seq":0,"epochAt":2,"lastKey":5}]})", 0},
      {"not JSON", "{", 0},
      {"empty", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir("bv-phone");
    ASSERT_TRUE(write_file_atomic(dir.path() / "phone.json", c.text));
    const PhoneStore store = load_phone_store(dir.path());
    EXPECT_EQ(store.phones.size(), c.phones);
    // The version is compared for refused texts alone, since the accepted array root carries
    // version 3.
    if (c.phones == 0) {
      EXPECT_EQ(store.version, 1u);
    }
    // Loading must not repair or replace a file it could not read.
    EXPECT_EQ(read_file(dir.path() / "phone.json"), c.text);
  }
  // A missing file gives the same default store as a faulty one.
  TempDir none("bv-phone");
  EXPECT_EQ(load_phone_store(none.path()), PhoneStore{});
}

TEST(PhoneStore, APhoneWithoutItsOptionalKeysIsWrittenBackWithNulls) {
  TempDir dir("bv-phone");
  ASSERT_TRUE(write_file_atomic(dir.path() / "phone.json",
                                R"({"v":2,"phones":[{"id":"a","device":"d","pairedAt":1,)"
                                R"("words":[],"seq":0,"epochAt":2}]})"));
  PhoneStore store = load_phone_store(dir.path());
  ASSERT_EQ(store.phones.size(), 1u);
  EXPECT_FALSE(store.phones[0].last_ok);
  EXPECT_FALSE(store.phones[0].last_key);
  ASSERT_TRUE(save_phone_store(dir.path(), store));
  const std::string text = read_file_or(dir.path() / "phone.json", "");
  // The default version is 1, so finding 2 proves that a save carries the version that was read.
  EXPECT_NE(text.find("\"v\": 2"), std::string::npos);
  // The match spans the line break and six spaces, so it also fixes the order and indentation of
  // the two keys.
  EXPECT_NE(text.find("\"lastOk\": null,\n      \"lastKey\": null"), std::string::npos);
}

TEST(PhoneStore, ASaveIntoAFolderThatIsAFileFailsWithTheSystemsText) {
  TempDir dir("bv-phone");
  const fs::path blocked = dir.path() / "data";
  // A path below a regular file cannot be opened even by root, which makes the failure independent
  // of permissions.
  ASSERT_TRUE(write_file_atomic(blocked, "not a folder"));
  auto saved = save_phone_store(blocked, two_phones());
  ASSERT_FALSE(saved);
  EXPECT_NE(saved.error().find("Not a directory"), std::string::npos) << saved.error();
  EXPECT_EQ(read_file(blocked), "not a folder");
}

TEST(PhoneStore, HexDecodingTakesEitherCaseAndRefusesAnythingElse) {
  EXPECT_EQ(hex_decode("0aFf"), std::string("\x0a\xff", 2));
  EXPECT_EQ(hex_decode("A0b1"), std::string("\xa0\xb1", 2));
  EXPECT_EQ(hex_decode(""), std::string());
  // "abc" fails by its odd length. The others have an even number of bytes, so there a character
  // must be what is refused; the last is one letter in two bytes above 0x7f.
  for (const char* bad : {"abc", "0g", "zz", " 0", "0x12", "\xc3\xa9"}) {
    SCOPED_TRACE(bad);
    auto got = hex_decode(bad);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), "bad hex");
  }
  // The length is given because the first byte is zero and would otherwise end the string.
  EXPECT_EQ(hex_encode(std::string("\x00\x7f\xab", 3)), "007fab");
}

TEST(PhoneStore, NewIdsAreEightLowercaseHexDigitsFromTheRandomSource) {
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    const std::string id = new_phone_id();
    ASSERT_EQ(id.size(), 8u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
    seen.insert(id);
  }
  // 64 draws from 2^32 values collide about once in two million runs, and the bound still lets
  // three repeats pass.
  EXPECT_GT(seen.size(), 60u);
}

// Different letters in the two long keys make a swap of them visible.
PhoneSecret a_secret() {
  return {std::string(64, 'a'), std::string(64, 'b'), 7, "04ff", nullptr};
}

TEST(PhoneSecrets, SecretTextKeepsItsKeyOrderAndReadsStrictly) {
  EXPECT_EQ(phone_secret_text(a_secret()),
            R"({"prk0":")" + std::string(64, 'a') + R"(","prk":")" + std::string(64, 'b') +
                R"(","epoch":7,"phonePub":"04ff","rk":null})");
  EXPECT_EQ(parse_phone_secret(phone_secret_text(a_secret())), a_secret());
  // In the array form the fifth element is rk, which may be any JSON value, here an object.
  EXPECT_EQ(parse_phone_secret(R"(["p0","p",3,"ab",{"x":1}])")->rk, Json({{"x", 1}}));
  EXPECT_TRUE(parse_phone_secret(R"({"prk0":"a","prk":"b","epoch":1,"phonePub":"c"})"));
  // An object may leave out rk, as above, but an array of four elements is refused.
  for (const char* bad : {R"({"prk0":"a","prk":"b","epoch":1})", R"({"prk0":"a","prk":"b","epoch":-1,"phonePub":"c"})",
                          R"(["a","b",1,"c"])", "secret", R"({"prk0":"a","prk":"b","epoch":1,"phonePub":"c"} x)"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(parse_phone_secret(bad));
  }
}

// Puts an in-memory keystore in place for one test. The caches are reset on both sides, so a
// secret from an earlier test cannot answer a load here, nor one from here a later load.
class MemorySecrets : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_phone_caches_for_tests();
    previous_ = set_current_keystore(store_);
  }
  void TearDown() override {
    set_current_keystore(previous_);
    reset_phone_caches_for_tests();
  }
  // The test keeps its own handle on the installed store, to look into it, count its calls and
  // make it fail.
  std::shared_ptr<MemoryKeystore> store_ = std::make_shared<MemoryKeystore>();
  std::shared_ptr<Keystore> previous_;
};

TEST_F(MemorySecrets, ASavedSecretLivesInItsItemAndTheCache) {
  ASSERT_TRUE(save_phone_secret("0a1b2c3d", a_secret()));
  EXPECT_EQ(store_->peek(app_service_name("Brimvane Phone"), "0a1b2c3d"), phone_secret_text(a_secret()));
  EXPECT_EQ(app_service_name("Brimvane Phone"), "Brimvane Zorovoz Phone");
  // Counted after the save and the peeks, so an unchanged number means that the load did not ask
  // the keystore.
  const int calls = store_->calls();
  EXPECT_EQ(load_phone_secret("0a1b2c3d"), a_secret());
  EXPECT_EQ(store_->calls(), calls);  // answered by the cache

  forget_phone_secret("0a1b2c3d");
  EXPECT_FALSE(store_->peek(app_service_name("Brimvane Phone"), "0a1b2c3d"));
  // A copy left in the cache would still answer here, so forgetting has to clear both places.
  EXPECT_FALSE(load_phone_secret("0a1b2c3d"));
}

TEST_F(MemorySecrets, AStoreFailureIsKeyStoreUnavailableAndAMalformedItemNoSecret) {
  store_->fail_with("locked");
  auto saved = save_phone_secret("0a1b2c3d", a_secret());
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "key store unavailable");
  // Had the failed save put the secret in the cache, this load would find it.
  EXPECT_FALSE(load_phone_secret("0a1b2c3d"));
  store_->fail_with(std::nullopt);
  // Written straight to the store, past the checks of a save, so the load has to parse it. A
  // second id avoids whatever the failure above left cached.
  ASSERT_TRUE(store_->write(app_service_name("Brimvane Phone"), "11111111", R"({"prk0":"a"})"));
  EXPECT_FALSE(load_phone_secret("11111111"));
}

TEST(PhoneSecretsOnTheKeyring, ASecretMakesTheRoundTripThroughTheSecretService) {
  reset_phone_caches_for_tests();
  auto previous = set_current_keystore(std::make_shared<SecretServiceKeystore>());
  // A random id keeps the test away from items already in the user's keyring.
  const std::string id = new_phone_id();
  auto saved = save_phone_secret(id, a_secret());
  ASSERT_TRUE(saved) << saved.error();
  // Without this reset the cache could answer, and the Secret Service would go untested.
  reset_phone_caches_for_tests();
  EXPECT_EQ(load_phone_secret(id), a_secret());
  forget_phone_secret(id);
  EXPECT_FALSE(load_phone_secret(id));
  set_current_keystore(previous);
}

}  // namespace
}  // namespace bv
