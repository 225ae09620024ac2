// The unpairing against a loopback stand-in for the relay: what is sent, which answers
// count as told, and the local removal that happens whatever the relay said.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/files.hpp"
#include "core/key_cache.hpp"
#include "core/keystore.hpp"
#include "link/phone_store.hpp"
#include "link/relay.hpp"
#include "tests/support/loopback_server.hpp"
#include "tests/support/temp_dir.hpp"

namespace bv {
namespace {
namespace fs = std::filesystem;
using testing::LoopbackServer;
using testing::TempDir;

// Runs phone_unpair against FakeRelay, a local HTTP server that records each DELETE it gets as a
// Seen and answers with a status the test picks. The Unpair fixture supplies the local side: a
// temporary data folder, an in-memory keystore, and an environment whose callbacks collect log
// lines and count change events. A test pairs two phones, unpairs an id, then compares what the
// relay saw with what is left here. The RelayRequest tests go one level lower and call the request
// and header parsing directly.
struct Seen {
  std::string method, path, auth, body;
};

// Answers every request under /v1/phones/ with the set status and records it.
class FakeRelay {
 public:
  FakeRelay() {
    // DELETE is the one method with a handler, so a request sent with another would be missing
    // from seen_.
    server_.server().Delete(R"(/v1/phones/.*)", [this](const httplib::Request& req, httplib::Response& res) {
      // Handlers run on the server's threads while the test sets answers and reads the record, so
      // both sides take mu_.
      std::lock_guard lock(mu_);
      seen_.push_back({req.method, req.path, req.get_header_value("X-BV-Auth"), req.body});
      res.status = status_;
      if (!retry_after_.empty()) res.set_header("Retry-After", retry_after_);
    });
    server_.start();
  }
  void answer(int status, std::string retry_after = "") {
    std::lock_guard lock(mu_);
    status_ = status;
    retry_after_ = std::move(retry_after);
  }
  // Returns a copy made under the lock, so the caller can look through it while the server goes
  // on.
  std::vector<Seen> seen() {
    std::lock_guard lock(mu_);
    return seen_;
  }
  std::string base() const { return server_.base(); }

 private:
  LoopbackServer server_;
  std::mutex mu_;
  std::vector<Seen> seen_;
  int status_ = 204;
  std::string retry_after_;
};

// A pair is one byte in hex: repeat("cd", 32) gives 64 digits for a 32-byte key.
std::string repeat(const char* pair, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += pair;
  return s;
}

class Unpair : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_phone_caches_for_tests();
    previous_ = set_current_keystore(store_);
    env_.data_dir = dir_.path();
    // The view is copied into a string, as the text behind it need not outlive the call.
    env_.log = [this](std::string_view line) { log_.emplace_back(line); };
    env_.changed = [this] { ++events_; };
  }
  void TearDown() override {
    set_current_keystore(previous_);
    reset_phone_caches_for_tests();
  }
  // Two stored phones, the first with a secret whose second key has `prk_bytes` bytes.
  void pair_two(int prk_bytes = 32) {
    // The whole store is written anew, so a loop can call this again after the previous pass
    // removed a phone.
    PhoneStore store;
    store.phones.push_back({"0a1b2c3d", "phone", 1, {"w"}, 0, 1, std::nullopt, std::nullopt});
    store.phones.push_back({"99887766", "tablet", 2, {"v"}, 0, 2, std::nullopt, std::nullopt});
    ASSERT_TRUE(save_phone_store(dir_.path(), store));
    PhoneSecret secret{repeat("ab", 32), repeat("cd", prk_bytes), 1, "04", nullptr};
    ASSERT_TRUE(save_phone_secret("0a1b2c3d", secret));
  }
  void expect_removed_here() {
    const PhoneStore left = load_phone_store(dir_.path());
    // The tablet must still be there: unpairing takes away the named phone and no other.
    ASSERT_EQ(left.phones.size(), 1u);
    EXPECT_EQ(left.phones[0].id, "99887766");
    EXPECT_FALSE(store_->peek("Brimvane Zorovoz Phone", "0a1b2c3d"));
    EXPECT_FALSE(load_phone_secret("0a1b2c3d"));
    // Exactly one event is expected, so a test that loops sets events_ to 0 before each pass.
    EXPECT_EQ(events_, 1);
  }

  TempDir dir_{"bv-unpair"};
  PhoneLinkEnv env_;
  std::vector<std::string> log_;
  int events_ = 0;
  std::shared_ptr<MemoryKeystore> store_ = std::make_shared<MemoryKeystore>();
  std::shared_ptr<Keystore> previous_;
};

TEST_F(Unpair, OnlyA204CountsAsToldAndThePhoneGoesHereWhateverTheRelaySaid) {
  struct Case {
    int status;
    bool told;
  };
  // A 200 is a success in HTTP but not the agreed answer, so it counts as not told.
  for (const Case c : {Case{204, true}, Case{200, false}, Case{500, false}}) {
    SCOPED_TRACE(c.status);
    log_.clear();
    events_ = 0;
    FakeRelay relay;
    relay.answer(c.status);
    pair_two();
    EXPECT_EQ(phone_unpair(env_, relay.base(), "0a1b2c3d"), c.told);
    const auto seen = relay.seen();
    // One request even after a 500: a refusal is not retried.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "DELETE");
    EXPECT_EQ(seen[0].path, "/v1/phones/0a1b2c3d");
    // The header is the id, a colon and the second key in hex. The first key is made of "ab", so
    // using the wrong one would show.
    EXPECT_EQ(seen[0].auth, "0a1b2c3d:" + repeat("cd", 32));
    EXPECT_EQ(seen[0].body, "");
    expect_removed_here();
    EXPECT_EQ(log_, (std::vector<std::string>{std::string("phone: unpaired here (relay told: ") +
                                              (c.told ? "true" : "false") + ")"}));
  }
}

TEST_F(Unpair, NothingIsSentWithoutUsableKeysOrASafeRelayAddress) {
  struct Case {
    const char* name;
    int prk_bytes;
    std::string base;  // "relay" stands for the fake's own address
  };
  // 31 bytes are valid hex but one byte short. The fake itself is reached over plain http on the
  // loopback address; the last case shows that this is not extended to other hosts.
  const Case cases[] = {
      {"31-byte key", 31, "relay"},
      {"no relay address", 32, ""},
      {"plain http to another host", 32, "http://relay.example"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    events_ = 0;
    FakeRelay relay;
    pair_two(c.prk_bytes);
    EXPECT_FALSE(phone_unpair(env_, c.base == "relay" ? relay.base() : c.base, "0a1b2c3d"));
    EXPECT_TRUE(relay.seen().empty());
    expect_removed_here();
  }
}

TEST_F(Unpair, AnUnknownIdChangesNothingButStillLogsAndTellsThePages) {
  FakeRelay relay;
  pair_two();
  const std::string before = read_file_or(dir_.path() / "phone.json", "");
  EXPECT_FALSE(phone_unpair(env_, relay.base(), "12345678"));
  EXPECT_TRUE(relay.seen().empty());
  // Compared as text, so even rewriting the store in another form would fail.
  EXPECT_EQ(read_file_or(dir_.path() / "phone.json", ""), before);
  EXPECT_EQ(log_, (std::vector<std::string>{"phone: unpaired here (relay told: false)"}));
  EXPECT_EQ(events_, 1);
  EXPECT_TRUE(load_phone_secret("0a1b2c3d"));
}

TEST_F(Unpair, AnIdThatIsNoneOfOursNeverReachesTheRelaysPath) {
  FakeRelay relay;
  // The keys have the right length and the address is usable, so the form of the id is all that
  // can hold the request back.
  ASSERT_TRUE(save_phone_secret("../admin", {repeat("ab", 32), repeat("cd", 32), 1, "04", nullptr}));
  EXPECT_FALSE(phone_unpair(env_, relay.base(), "../admin"));
  EXPECT_TRUE(relay.seen().empty());
  // The secret is still removed here, though the id was refused for the relay.
  EXPECT_FALSE(load_phone_secret("../admin"));
}

TEST_F(Unpair, AnUnwritableStoreIsIgnoredAndTheSecretStillGoes) {
  pair_two();
  // phone.json exists since pair_two(), so a store path below it cannot be opened and the save
  // fails.
  env_.data_dir = dir_.path() / "phone.json";  // a file where the folder should be
  EXPECT_FALSE(phone_unpair(env_, "", "0a1b2c3d"));
  EXPECT_FALSE(store_->peek("Brimvane Zorovoz Phone", "0a1b2c3d"));
  EXPECT_EQ(events_, 1);
}

TEST(RelayRequest, AClosedPortIsUnreachable) {
  // The server is started to learn a port and destroyed at the end of the block, so nothing
  // listens there when the request is made.
  int port = 0;
  {
    LoopbackServer gone;
    port = gone.start();
  }
  auto got = relay_request("DELETE", "http://127.0.0.1:" + std::to_string(port) + "/v1/phones/x",
                           std::nullopt, std::nullopt);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), "unreachable");
}

TEST(RelayRequest, SendsItsJsonBodyAndReadsTheAnswer) {
  LoopbackServer server;
  // The handler fills these before its answer goes out, so they are ready once relay_request
  // returns.
  std::string content_type, body;
  server.server().Post("/v1/x", [&](const httplib::Request& req, httplib::Response& res) {
    content_type = req.get_header_value("Content-Type");
    body = req.body;
    res.status = 429;
    res.set_header("Retry-After", "120");
    res.set_content(R"({"error":"slow down"})", "application/json");
  });
  server.start();
  auto got = relay_request("POST", server.url("/v1/x"), Json{{"a", "é"}}, std::nullopt);
  // A 429 is still an answer: the error side is for a request that got none.
  ASSERT_TRUE(got);
  EXPECT_EQ(got->status, 429);
  EXPECT_EQ(got->retry_after, 120);
  EXPECT_EQ(got->body, Json({{"error", "slow down"}}));
  EXPECT_EQ(content_type, "application/json");
  EXPECT_EQ(body, R"({"a":"é"})");
}

TEST(RelayRequest, RetryAfterIsASignedDecimalOrNothing) {
  struct Case {
    const char* value;
    std::optional<int64_t> read;
  };
  // The whole value must be a number that fits 64 signed bits. 9223372036854775808 is one above
  // the largest and reads as nothing instead of being clamped; leading space, a lone sign and the
  // date form are refused too.
  const Case cases[] = {
      {"120", 120},
      {"+7", 7},
      {"-3", -3},
      {"0", 0},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", std::nullopt},
      {"1.5", std::nullopt},
      {"+", std::nullopt},
      {"", std::nullopt},
      {" 5", std::nullopt},
      {"5\x01", std::nullopt},
      {"Wed, 21 Oct 2015 07:28:00 GMT", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(parse_retry_after(c.value), c.read);
  }
}

}  // namespace
}  // namespace bv
