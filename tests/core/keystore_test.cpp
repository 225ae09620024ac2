// The keychain read cache over an in-memory store, and the Secret Service store for real.
// Tests whose suite starts with SecretService need a reachable, unlocked keyring.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "core/key_cache.hpp"
#include "core/keystore.hpp"

using namespace bv;

namespace {

// The tests below depend on this entry being stored under "Brimvane Zorovoz Kimi" / "api-key" and
// labelled Kimi in error texts, so reordering the table breaks them.
const KeyItem& kimi() { return kKeyItems[3]; }

// Runs each test against its own in-memory store, installed as the process-wide current one. The
// cache cells outlive a test, so they are cleared on both sides of it.
class KeyCache : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = set_current_keystore(store_);
    reset_key_cache_for_tests();
  }
  void TearDown() override {
    // The earlier store goes back before the cells are cleared, so an answer cached from the
    // in-memory store cannot reach a later test.
    set_current_keystore(previous_);
    reset_key_cache_for_tests();
  }
  std::shared_ptr<MemoryKeystore> store_ = std::make_shared<MemoryKeystore>();
  std::shared_ptr<Keystore> previous_;
};

TEST_F(KeyCache, FirstReadAsksTheStoreLaterReadsDoNot) {
  struct Case {
    std::string stored;
    std::optional<std::string> read;
  } cases[] = {
      {"sk-live", "sk-live"},
      {"sk-live\n", "sk-live\n"},  // kept exactly as stored
      {"   ", std::nullopt},        // blank counts as no key
      {"", std::nullopt},
      {"\t\xE3\x80\x80", std::nullopt},
  };
  // The last row is a tab followed by an ideographic space (U+3000) in UTF-8, so blankness covers
  // more than ASCII whitespace.
  for (const auto& c : cases) {
    // Without this reset the second row would be answered with the first row's cached "sk-live".
    reset_key_cache_for_tests();
    ASSERT_TRUE(store_->write("Brimvane Zorovoz Kimi", "api-key", c.stored));
    // Taken after the write because writes count as calls too. From here the first read makes it
    // +1, the direct write +2, and the second read adds nothing.
    const int before = store_->calls();
    EXPECT_EQ(key_cell_state(kimi().cache_slot), KeyCellState::not_read);
    EXPECT_EQ(keystore_read_cached(kimi()), c.read) << c.stored;
    EXPECT_EQ(store_->calls(), before + 1);
    // Writing to the store directly bypasses the cache, so the cell keeps the earlier answer; a
    // blank key stays absent even though a usable one is now stored.
    ASSERT_TRUE(store_->write("Brimvane Zorovoz Kimi", "api-key", "changed elsewhere"));
    EXPECT_EQ(keystore_read_cached(kimi()), c.read) << "answered from the cache";
    EXPECT_EQ(store_->calls(), before + 2);
    EXPECT_EQ(key_cell_state(kimi().cache_slot),
              c.read ? KeyCellState::present : KeyCellState::absent);
  }
}

TEST_F(KeyCache, WriteAndDeleteKeepTheCacheInStep) {
  ASSERT_TRUE(keystore_write(kimi(), "sk-new"));
  EXPECT_EQ(store_->peek("Brimvane Zorovoz Kimi", "api-key"), "sk-new");
  // Counted after the write, so the read that follows must be served from the cell that
  // `keystore_write` filled. The single extra call expected further down is the delete.
  const int calls = store_->calls();
  EXPECT_EQ(keystore_read_cached(kimi()), "sk-new");
  EXPECT_EQ(store_->calls(), calls);

  ASSERT_TRUE(keystore_delete(kimi()));
  EXPECT_EQ(store_->peek("Brimvane Zorovoz Kimi", "api-key"), std::nullopt);
  EXPECT_EQ(keystore_read_cached(kimi()), std::nullopt);
  EXPECT_EQ(store_->calls(), calls + 1) << "no read after the delete";
  EXPECT_EQ(key_cell_state(kimi().cache_slot), KeyCellState::absent);

  // Deleting what is not there is fine; other items are untouched.
  EXPECT_TRUE(keystore_delete(kimi()));
  // Each item has its own cell: writing and deleting the Kimi key must not mark this one as read.
  EXPECT_EQ(key_cell_state(kManusKeyItem.cache_slot), KeyCellState::not_read);
}

TEST_F(KeyCache, StoreFailuresNameTheItemAndLeaveTheCacheAsItWas) {
  ASSERT_TRUE(keystore_write(kimi(), "sk-old"));
  store_->fail_with("locked");
  // The message is built from the item's label; the store's own reason, "locked", does not appear
  // in it.
  EXPECT_EQ(keystore_write(kimi(), "sk-new").error(), "Kimi key store unavailable");
  EXPECT_EQ(keystore_delete(kimi()).error(), "Kimi key store unavailable");
  // Had the failed write or delete touched the cell, this would give "sk-new" or nothing.
  EXPECT_EQ(keystore_read_cached(kimi()), "sk-old");

  // A failed first read counts as no key and is not retried while the process lives.
  EXPECT_EQ(keystore_read_cached(kManusKeyItem), std::nullopt);
  // Clears the failure, so the next read could succeed if it reached the store. It does not,
  // because the failed read already settled the cell as absent.
  store_->fail_with(std::nullopt);
  ASSERT_TRUE(store_->write("Brimvane Zorovoz Manus", "api-key", "manus-key"));
  EXPECT_EQ(keystore_read_cached(kManusKeyItem), std::nullopt);
  EXPECT_EQ(key_cell_state(kManusKeyItem.cache_slot), KeyCellState::absent);

  // Having no store at all is reported like a failing one. The GitHub item is used because its
  // cell is still unread here, so the read cannot be answered from the cache.
  set_current_keystore(nullptr);
  EXPECT_EQ(keystore_write(kGithubTokenItem, "t").error(), "GitHub key store unavailable");
  EXPECT_EQ(keystore_read_cached(kGithubTokenItem), std::nullopt);
}

// The real store, under names no user item has.
class SecretServiceKeystoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A missing item is a successful read holding nullopt, so this fails just when the service
    // itself does. A fatal failure in SetUp also keeps the test body from running.
    auto probe = store_.read(service_, "probe");
    ASSERT_TRUE(probe) << "no Secret Service reachable (" << probe.error()
                       << "); run under dbus-run-session with an unlocked gnome-keyring";
  }
  // The process id keeps simultaneous runs apart. Tests within one process share the name, so each
  // has to leave no items behind.
  std::string service_ = "Brimvane Zorovoz Test " + std::to_string(getpid());
  SecretServiceKeystore store_;
};

TEST_F(SecretServiceKeystoreTest, WriteReadDeleteRoundTrip) {
  EXPECT_EQ(store_.read(service_, "api-key").value(), std::nullopt);

  // Multi-byte characters, spaces and a final newline must come back byte for byte.
  const std::string secret = "sk-\xC3\xA9t\xC3\xA9 with spaces\n";
  ASSERT_TRUE(store_.write(service_, "api-key", secret));
  // A second account under the same service shows that replacing and removing match on both names.
  ASSERT_TRUE(store_.write(service_, "admin-key", "other account"));
  EXPECT_EQ(store_.read(service_, "api-key").value(), secret);
  ASSERT_TRUE(store_.write(service_, "api-key", "replaced"));
  EXPECT_EQ(store_.read(service_, "api-key").value(), "replaced");

  ASSERT_TRUE(store_.remove(service_, "api-key"));
  EXPECT_EQ(store_.read(service_, "api-key").value(), std::nullopt);
  EXPECT_EQ(store_.read(service_, "admin-key").value(), "other account");
  EXPECT_TRUE(store_.remove(service_, "api-key")) << "a missing item counts as removed";
  ASSERT_TRUE(store_.remove(service_, "admin-key"));
}

TEST_F(SecretServiceKeystoreTest, RefusesASecretWithANulByte) {
  // The explicit length keeps the bytes after the NUL; built from the bare literal the string
  // would be just "ab". The read then checks that no shortened secret was stored.
  EXPECT_FALSE(store_.write(service_, "api-key", std::string("ab\0cd", 5)));
  EXPECT_EQ(store_.read(service_, "api-key").value(), std::nullopt);
}

// With no session bus at all the keyring cannot be opened; the child starts afresh so
// libsecret has made no connection yet.
TEST(KeystoreUnavailable, NoSessionBusGivesTheItemsName) {
  // This style runs the test binary again for the child instead of carrying on from a fork. The
  // environment changes below stay in that child.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child prints its three results to stderr, where the pattern checks them, since its
  // variables are out of the parent's reach. Write and delete report errors, while the read just
  // finds no key.
  EXPECT_EXIT(
      {
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bv-no-bus", 1);
        unsetenv("DBUS_STARTER_ADDRESS");
        auto write = keystore_write(kManusKeyItem, "manus-key");
        auto remove = keystore_delete(kKeyItems[5]);
        auto read = keystore_read_cached(kManusKeyItem);
        fprintf(stderr, "[%s] [%s] [%s]\n", write ? "ok" : write.error().c_str(),
                remove ? "ok" : remove.error().c_str(), read ? "key" : "none");
        exit(0);
      },
      ::testing::ExitedWithCode(0),
      "\\[Manus key store unavailable\\] \\[OpenAI key store unavailable\\] \\[none\\]");
}

}  // namespace
