// The phone commands' logic: what phone_state shows, the lifetime of an answered
// pairing, and the confirmation with its failures.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/clock.hpp"
#include "core/files.hpp"
#include "core/key_cache.hpp"
#include "core/keystore.hpp"
#include "link/phone_link.hpp"
#include "link/phone_store.hpp"
#include "tests/support/temp_dir.hpp"

namespace bv {
namespace {
namespace fs = std::filesystem;
using testing::TempDir;

// Drives the phone commands through process-wide state: one pending pairing, the current key store
// and the phone caches, which the fixture resets around each test. A test plants a pairing built
// from this fixed answer, moves the clock or makes a store fail, then calls a command and reads
// the outcome from the state JSON, the stored files, the log lines and the count of changed
// events. The two keys have different fill bytes, so swapping them would show.
PairingAnswer an_answer(int64_t at) {
  PairingAnswer a;
  a.device = "Ana's phone";
  a.words = {"amber", "otter", "quill"};
  a.prk0.fill(0x11);
  a.prk.fill(0xc7);
  a.epoch = 3;
  // The explicit length keeps the trailing zero byte, which a plain C string would lose; it is
  // expected back as 04ab00.
  a.phone_pub = std::string("\x04\xab\x00", 3);
  a.at = at;
  return a;
}

// The code expires one minute after at, while the answer is stamped with at itself; the ten-minute
// lifetime is measured from that stamp.
PendingPairing confirming(int64_t at) {
  return {"confirm", "123-456", at + 60000, std::nullopt, an_answer(at)};
}

class PhoneLink : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_phone_caches_for_tests();
    set_pending_pairing_for_tests(std::nullopt);
    // Keeps the store that was current before, so TearDown can put it back for whatever runs next
    // in this process.
    previous_ = set_current_keystore(store_);
    // Only the path is set here and no folder is made, so a test can put something else in its
    // place.
    env_.data_dir = dir_.path() / "data";
    env_.log = [this](std::string_view line) { log_.emplace_back(line); };
    env_.changed = [this] { ++events_; };
  }
  void TearDown() override {
    set_current_keystore(previous_);
    set_pending_pairing_for_tests(std::nullopt);
    reset_phone_caches_for_tests();
  }
  Json state() { return *parse_json(phone_state_json(env_)); }

  TempDir dir_{"bv-phone-link"};
  PhoneLinkEnv env_;
  std::vector<std::string> log_;
  int events_ = 0;
  std::shared_ptr<MemoryKeystore> store_ = std::make_shared<MemoryKeystore>();
  std::shared_ptr<Keystore> previous_;
};

TEST_F(PhoneLink, StateWithNothingStoredAndWithAStoredPhone) {
  // Compared as text, so key order counts as well. In the second comparison the record's 101 and
  // "k" do not appear in what the pages get.
  EXPECT_EQ(phone_state_json(env_),
            R"({"available":false,"max":5,"pairing":null,"phones":[],"removedByPhone":false})");
  PhoneStore store;
  store.phones.push_back({"0a1b2c3d", "tablet", 100, {"a", "b"}, 0, 101, std::nullopt, "k"});
  ASSERT_TRUE(save_phone_store(env_.data_dir, store));
  EXPECT_EQ(phone_state_json(env_),
            R"({"available":false,"max":5,"pairing":null,"phones":[{"id":"0a1b2c3d","device":"tablet",)"
            R"("pairedAt":100,"lastSent":null,"words":["a","b"],"problem":null,"nextTry":null}],)"
            R"("removedByPhone":false})");
  EXPECT_EQ(events_, 0);
}

TEST_F(PhoneLink, APendingPairingShowsItsAnswerOnceAPhoneAnswered) {
  // Without an answer, words and device are null. The expiry of 5000 is long past on the real
  // clock, yet the state still shows the offer.
  PendingPairing waiting{"offer", "777", 5000, "slow relay", std::nullopt};
  set_pending_pairing_for_tests(waiting);
  EXPECT_EQ(state()["pairing"], Json::parse(R"({"stage":"offer","code":"777","expiresAt":5000,)"
                                            R"("error":"slow relay","words":null,"device":null})"));
  ClockOverride clock(1767225600000);
  set_pending_pairing_for_tests(confirming(1767225600000));
  EXPECT_EQ(state()["pairing"]["words"], Json::parse(R"(["amber","otter","quill"])"));
  EXPECT_EQ(state()["pairing"]["device"], "Ana's phone");
}

TEST_F(PhoneLink, AnAnsweredPairingLivesTenMinutesToTheMillisecond) {
  ClockOverride clock(1767225600000);
  set_pending_pairing_for_tests(confirming(1767225600000));
  // Exactly 600000 ms after the answer it still shows, although the code's own expiry was at
  // 60000.
  clock.set_wall(1767225600000 + 600000);
  EXPECT_FALSE(state()["pairing"].is_null());
  EXPECT_EQ(events_, 0);
  clock.set_wall(1767225600000 + 600001);
  // Reading the state is what drops the overdue pairing, and that read raises the one changed
  // event; the confirmation below then finds nothing.
  EXPECT_TRUE(state()["pairing"].is_null());
  EXPECT_EQ(events_, 1);
  auto confirmed = phone_pair_confirm(env_, true);
  ASSERT_FALSE(confirmed);
  EXPECT_EQ(confirmed.error(), "nothing to confirm");
}

TEST_F(PhoneLink, CancellingTellsThePagesOnlyWhenAPairingWasTaken) {
  const uint64_t before = pairing_generation();
  EXPECT_TRUE(phone_pair_confirm(env_, false));  // nothing pending: still null
  cancel_pairing(env_);
  EXPECT_EQ(events_, 0);
  set_pending_pairing_for_tests(confirming(0));
  cancel_pairing(env_);
  EXPECT_EQ(events_, 1);
  // The generation rises by 3 over the refusal and the two cancels, although only the last of them
  // raised an event.
  EXPECT_EQ(pairing_generation(), before + 3);
  EXPECT_FALSE(fs::exists(env_.data_dir / "phone.json"));
}

TEST_F(PhoneLink, ConfirmingRefusesAPairingThatIsNotAtTheConfirmStage) {
  PendingPairing offer = confirming(0);
  offer.stage = "offer";
  set_pending_pairing_for_tests(offer);
  PendingPairing unanswered = confirming(0);
  unanswered.answer.reset();
  // Three refusals: nothing pending, an answer at the wrong stage, and the right stage without an
  // answer. The call count below shows that the key store is not touched before these checks.
  for (const auto& pending : {std::optional<PendingPairing>(), std::optional(offer), std::optional(unanswered)}) {
    set_pending_pairing_for_tests(pending);
    auto got = phone_pair_confirm(env_, true);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), "nothing to confirm");
  }
  EXPECT_EQ(store_->calls(), 0);
}

TEST_F(PhoneLink, AConfirmedPairingBecomesAStoredPhoneWithItsSecretInTheKeyStore) {
  ClockOverride clock(1767225600000);
  set_pending_pairing_for_tests(confirming(1767225600000));
  ASSERT_TRUE(phone_pair_confirm(env_, true));

  const PhoneStore stored = load_phone_store(env_.data_dir);
  ASSERT_EQ(stored.phones.size(), 1u);
  const StoredPhone& phone = stored.phones[0];
  EXPECT_EQ(phone.device, "Ana's phone");
  EXPECT_EQ(phone.words, (std::vector<std::string>{"amber", "otter", "quill"}));
  EXPECT_EQ(phone.paired_at, 1767225600000);
  EXPECT_EQ(phone.epoch_at, 1767225600000);
  EXPECT_EQ(phone.seq, 0u);
  // The secret is filed under the id of the stored phone, which links the two records.
  auto item = store_->peek("Brimvane Zorovoz Phone", phone.id);
  ASSERT_TRUE(item);
  const PhoneSecret secret = *parse_phone_secret(*item);
  // 32 two-digit pairs make the 64 hex digits of a 32-byte key.
  auto repeat = [](const char* pair) {
    std::string s;
    for (int i = 0; i < 32; ++i) s += pair;
    return s;
  };
  EXPECT_EQ(secret.prk0, repeat("11"));
  const std::string prk = repeat("c7");
  EXPECT_EQ(secret.prk, prk);
  EXPECT_EQ(secret.epoch, 3u);
  EXPECT_EQ(secret.phone_pub, "04ab00");
  EXPECT_TRUE(secret.rk.is_null());

  EXPECT_EQ(log_, (std::vector<std::string>{"phone: paired"}));
  EXPECT_EQ(events_, 1);
  EXPECT_TRUE(state()["pairing"].is_null());
  // The keys live in the key store only: not in the file, the log or what the pages see.
  const std::string file = read_file_or(env_.data_dir / "phone.json", "");
  for (const std::string& text : {file, log_[0], phone_state_json(env_)}) {
    EXPECT_EQ(text.find(prk), std::string::npos);
    // Two key bytes in a row are enough to fail, so a shortened key is caught as well.
    EXPECT_EQ(text.find("c7c7"), std::string::npos);
  }
}

TEST_F(PhoneLink, AKeyStoreRefusalKeepsTheAnswerForAnotherTry) {
  // Stamped with the real time because no clock is overridden here; an old stamp would let the
  // pairing expire before the second try.
  set_pending_pairing_for_tests(confirming(now_millis()));
  store_->fail_with("locked");
  auto got = phone_pair_confirm(env_, true);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), "key store unavailable");
  // The refusal leaves the answer in place, so the same pairing can be confirmed once the store
  // works again.
  EXPECT_EQ(state()["pairing"]["device"], "Ana's phone");
  EXPECT_FALSE(fs::exists(env_.data_dir / "phone.json"));
  store_->fail_with(std::nullopt);
  EXPECT_TRUE(phone_pair_confirm(env_, true));
  EXPECT_EQ(load_phone_store(env_.data_dir).phones.size(), 1u);
}

TEST_F(PhoneLink, AStoreWriteFailureAddsNoPhoneAndLeavesThePairingWithoutItsAnswer) {
  // This path is data_dir itself, so a plain file now stands where the folder belongs and saving
  // phone.json must fail.
  ASSERT_TRUE(write_file_atomic(env_.data_dir.parent_path() / "data", "a file, not a folder"));
  set_pending_pairing_for_tests(confirming(now_millis()));
  auto got = phone_pair_confirm(env_, true);
  ASSERT_FALSE(got);
  EXPECT_NE(got.error().find("Not a directory"), std::string::npos) << got.error();
  const Json pairing = state()["pairing"];
  ASSERT_FALSE(pairing.is_null());
  // Unlike after a key store refusal, the answer is used up: the pairing remains but has no
  // device, so it cannot be confirmed again.
  EXPECT_TRUE(pairing["device"].is_null());
  EXPECT_TRUE(log_.empty());
  EXPECT_EQ(events_, 0);
  // The secret just written stays in the key store.
  EXPECT_EQ(store_->calls(), 1);
  EXPECT_EQ(read_file(env_.data_dir), "a file, not a folder");
}

}  // namespace
}  // namespace bv
