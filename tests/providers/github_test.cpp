// The GitHub device sign-in against the scripted loopback server, the poll in virtual time
// (its sleep moves the clocks), the stored token in memory and on the session's keyring.
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <thread>

#include "core/clock.hpp"
#include "core/files.hpp"
#include "core/key_cache.hpp"
#include "core/keystore.hpp"
#include "providers/github_app.hpp"
#include "shell/memory/memory_shell.hpp"
#include "tests/providers/keyed_server.hpp"
#include "tests/support/eventually.hpp"

namespace bv {
namespace {

using namespace std::chrono_literals;
using bv::testing::eventually;
using bv::testing::Reply;
using bv::testing::ScriptedServer;
namespace fs = std::filesystem;

constexpr std::int64_t kStart = 1767225600000;  // 2026-01-01T00:00:00Z
constexpr const char* kTokenPath = "/login/oauth/access_token";
constexpr const char* kCodePath = "/login/device/code";

// The sleeps a poll asked for. Shared with the polls a start leaves running, which may
// outlive the test case by one wake-up.
struct Sleeps {
  // Guards the recorded sleeps, since a poll left running can append from another thread while the
  // test reads. all() hands out a copy, so comparisons run without the lock.
  std::mutex mu;
  std::vector<std::int64_t> slept;
  std::function<void(std::size_t)> on_sleep;
  std::vector<std::int64_t> all() {
    std::lock_guard lock(mu);
    return slept;
  }
  // Returns the count after the append, so the first sleep gives 1. A hook can therefore pick out
  // a sleep by its ordinal number.
  std::size_t add(std::int64_t ms) {
    std::lock_guard lock(mu);
    slept.push_back(ms);
    return slept.size();
  }
  void clear() {
    std::lock_guard lock(mu);
    slept.clear();
  }
};

// The poll's sleep in virtual time: recorded, and both clocks moved by it.
Task<void> virtual_sleep(std::shared_ptr<Sleeps> sleeps, ClockOverride* clock, std::chrono::milliseconds d) {
  // The hook runs outside the lock and before the clocks move, so whatever it does to the flow
  // happens while the poll still counts as asleep.
  const std::size_t count = sleeps->add(d.count());
  if (sleeps->on_sleep) sleeps->on_sleep(count);
  clock->advance(d);
  co_return;
}

// The sleep of polls a start leaves running: recorded, then a short real pause.
Task<void> short_sleep(std::shared_ptr<Sleeps> sleeps, std::chrono::milliseconds d) {
  // Records the interval that was asked for, not the 20 ms really spent. The overridden clocks
  // stay where they are, so these wake-ups use up none of the code's lifetime.
  sleeps->add(d.count());
  co_await sleep_for(20ms);
}

Json oauth_error(const char* code) { return Json{{"error", code}}; }

// Each case gets an in-memory key store, a data folder whose settings point both GitHub endpoints
// at the scripted server, and clocks that begin at kStart. The device flow and the key cache are
// process-wide, so they are reset on the way in and on the way out.
class GithubSignIn : public ::testing::Test {
 protected:
  void SetUp() override {
    // The call returns the store it replaces. TearDown puts that one back, so later tests in the
    // process don't keep using this in-memory store.
    previous_ = set_current_keystore(memory_);
    reset_key_cache_for_tests();
    reset_device_flow();
    fs::create_directories(data());
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file. The endpoints below are read from it, so the write has to come first.
    std::ofstream(data() / "settings.json")
        << Json{{"endpoints", {{"github", server_.base("github")}, {"github-api", server_.base("api.github")}}}}
               .dump();
    http_ = *github_endpoints(data());
  }
  void TearDown() override {
    // The reset comes before the previous key store returns: a poll that is still running then
    // belongs to an old generation and leaves the state alone when it wakes.
    reset_device_flow();
    set_current_keystore(previous_);
    reset_key_cache_for_tests();
  }
  fs::path data() const { return shell_.app().paths().app_data_dir(); }
  // Captures a plain pointer to the fixture's clock, so it suits only polls that finish inside the
  // test, as block_on ensures. A poll left running must use short_sleeper, which holds nothing but
  // the shared record.
  PollSleep virtual_sleeper() {
    return [s = sleeps_, c = &clock_](std::chrono::milliseconds d) { return virtual_sleep(s, c, d); };
  }
  PollSleep short_sleeper() {
    return [s = sleeps_](std::chrono::milliseconds d) { return short_sleep(s, d); };
  }
  // One poll of a fresh flow, to its end.
  FlowState poll(DeviceCode code) {
    // The reset opens a new generation, and the poll is handed the number read after it. With a
    // number read earlier, the poll would count as superseded and leave the state idle.
    reset_device_flow();
    block_on(github_device_poll(shell_.app(), http_, "Iv1.test", std::move(code), flow_generation(),
                                virtual_sleeper()));
    return flow_snapshot();
  }
  // Counts requests by path alone, since the last forget() or the start of the test. The method is
  // not looked at.
  std::size_t posts(const std::string& path) {
    std::size_t n = 0;
    for (const auto& s : server_.seen()) n += s.path == path ? 1 : 0;
    return n;
  }
  // Looks straight into the in-memory store under the app's own service name, so the result shows
  // what was really written and not what the key cache holds.
  std::optional<std::string> stored() {
    return memory_->peek(app_service_name(kGithubTokenItem.service), kGithubTokenItem.account);
  }

  ScriptedServer server_;
  MemoryShell shell_;
  std::shared_ptr<MemoryKeystore> memory_ = std::make_shared<MemoryKeystore>();
  std::shared_ptr<Keystore> previous_;
  GithubHttp http_;
  ClockOverride clock_{kStart};
  // Shared and not a plain member, because a poll left running still adds to it after the fixture
  // is gone.
  std::shared_ptr<Sleeps> sleeps_ = std::make_shared<Sleeps>();
};

// Walks through both forms of slow_down. The interval starts at 10 s. The first answer names no
// interval and adds 5, giving 15. The second names 20, which is taken over. A pending answer
// leaves it at 20. The first two errors arrive with status 200, so the body decides and not the
// status. The token type is matched without regard to case.
TEST_F(GithubSignIn, SlowDownRaisesTheIntervalAndATokenIsStored) {
  const Json token = {{"access_token", "gho_trapaccess1"}, {"token_type", "BeArEr"}, {"expires_in", 28800},
                      {"refresh_token", "ghr_traprefresh1"}, {"refresh_token_expires_in", 15897600}};
  server_.on("github", kTokenPath,
             {Reply{200, Json{{"error", "slow_down"}}.dump()},
              Reply{200, Json{{"error", "slow_down"}, {"interval", 20}}.dump()},
              Reply{400, oauth_error("authorization_pending").dump()}, Reply{200, token.dump()}});
  const FlowState state = poll({"dev-code-1", "ABCD-1234", 900, 10});
  EXPECT_EQ(write_flow_json(state), R"({"state":"done"})");
  EXPECT_EQ(sleeps_->all(), (std::vector<std::int64_t>{10000, 15000, 20000, 20000}));
  // The four sleeps add up to 10 + 15 + 20 + 20 = 65 s. Token lifetimes arrive in seconds and
  // count from the moment of the answer, so 28800 becomes 28800000 ms on top of it.
  const std::int64_t answered = kStart + 65000;
  EXPECT_EQ(stored(), tokens_json({"gho_trapaccess1", "ghr_traprefresh1", answered + 28800000,
                                   answered + 15897600000}));
  const auto seen = server_.seen();
  // Has to stop the test on a mismatch, because the lines below index into the list.
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].body,
            "client_id=Iv1.test&device_code=dev-code-1&grant_type=urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Adevice_code");
  EXPECT_EQ(seen[0].header("Accept"), "application/json");
  EXPECT_EQ(seen[0].header("User-Agent"), "Brimvane");
  // The token ends in the key store only.
  for (const auto& entry : fs::recursive_directory_iterator(data())) {
    if (!entry.is_regular_file()) continue;
    EXPECT_EQ(read_file(entry.path()).value_or("").find("gho_trap"), std::string::npos) << entry.path();
  }
}

// 58 + 5 would be 63, so the second sleep shows the cap of 60 s. The mixed-case Access_Denied is
// not taken for access_denied: it is reported as unknown, and its text doesn't reach the state.
TEST_F(GithubSignIn, TheIntervalStopsAtSixtyAndAnUnknownCodeFails) {
  server_.on("github", kTokenPath, {Reply{200, oauth_error("slow_down").dump()}, Reply{400, oauth_error("Access_Denied").dump()}});
  EXPECT_EQ(write_flow_json(poll({"d", "ABCD", 900, 58})), R"({"state":"failed","why":"github: unknown"})");
  EXPECT_EQ(sleeps_->all(), (std::vector<std::int64_t>{58000, 60000}));
}

TEST_F(GithubSignIn, TwoTransportErrorsAreRetriedAndTheThirdFails) {
  // The last field makes the server close the connection without an answer, which the poll sees as
  // a transport error and not as an HTTP status.
  const Reply closed{200, "", {}, true};
  server_.on("github", kTokenPath, {closed, closed, Reply{400, oauth_error("access_denied").dump()}, closed});
  EXPECT_EQ(write_flow_json(poll({"d", "ABCD", 900, 5})), R"({"state":"denied"})");
  // Replaces the earlier script, whose fourth reply was not reached. A single scripted reply is
  // repeated for every further request, so all three attempts of this poll fail.
  server_.on("github", kTokenPath, {closed});
  EXPECT_EQ(write_flow_json(poll({"d", "ABCD", 900, 5})),
            R"({"state":"failed","why":"copilot: could not reach GitHub"})");
  // Three requests for each of the two polls. The second poll again gets two retries, so failures
  // don't carry over from one poll to the next. The exact count would also reveal a hidden resend
  // below the poll.
  EXPECT_EQ(posts(kTokenPath), 6u);
}

// Twelve sleeps of 5 s use up the 60 s. The poll checks the lifetime after waking and before
// sending, so the twelfth wake-up ends it with no request, which leaves eleven.
TEST_F(GithubSignIn, TheCodeRunsOutAtItsLifetime) {
  server_.on("github", kTokenPath, Reply{400, oauth_error("authorization_pending").dump()});
  EXPECT_EQ(write_flow_json(poll({"d", "ABCD", 60, 5})), R"({"state":"expired"})");
  EXPECT_EQ(sleeps_->all().size(), 12u);
  EXPECT_EQ(posts(kTokenPath), 11u);
}

// Covers the answers that settle a flow at once. An error body decides first, then the status,
// then the field names of an answer that can't be understood. Those names are sorted bytewise,
// capitals first, and stripped of odd characters, so "Bar!" and "foo" give "Bar,foo".
TEST_F(GithubSignIn, OneAnswerEndsThePoll) {
  const struct {
    int status;
    Json body;
    const char* state;
  } cases[] = {
      {400, oauth_error("expired_token"), R"({"state":"expired"})"},
      {400, oauth_error("token_expired"), R"({"state":"expired"})"},
      {400, oauth_error("access_denied"), R"({"state":"denied"})"},
      {400, oauth_error("bad_verification_code"), R"({"state":"failed","why":"github: bad_verification_code"})"},
      {500, Json::object(), R"({"state":"failed","why":"github: HTTP 500"})"},
      {200, Json{{"foo", 1}, {"Bar!", 2}}, R"({"state":"failed","why":"github: unexpected answer, fields Bar,foo"})"},
      // Not a bearer token: no token answer, so the error code decides.
      {200, Json{{"access_token", "gho_x"}, {"token_type", "mac"}, {"error", "access_denied"}}, R"({"state":"denied"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body.dump());
    server_.on("github", kTokenPath, Reply{c.status, c.body.dump()});
    EXPECT_EQ(write_flow_json(poll({"d", "ABCD", 900, 5})), c.state);
  }
  // One of the cases did carry an access token, but with type mac, and that must not be stored
  // either.
  EXPECT_EQ(stored(), std::nullopt);
}

TEST_F(GithubSignIn, ANewerFlowOrACancelLeavesTheStateAlone) {
  sleeps_->on_sleep = [](std::size_t n) {
    if (n == 2) reset_device_flow();  // superseded while asleep
  };
  reset_device_flow();
  // Taken before the poll starts. The hook's reset during the second sleep moves the current
  // number on, and the poll then holds an outdated one.
  const std::uint64_t generation = flow_generation();
  server_.on("github", kTokenPath, Reply{400, oauth_error("authorization_pending").dump()});
  block_on(github_device_poll(shell_.app(), http_, "Iv1.test", {"d", "ABCD", 900, 5}, generation,
                              virtual_sleeper()));
  // The first wake-up sends the single request. The second finds the generation changed and
  // returns before sending, without writing a state.
  EXPECT_EQ(posts(kTokenPath), 1u);
  EXPECT_EQ(write_flow_json(flow_snapshot()), R"({"state":"idle"})");

  // A cancel while the token request is under way drops its answer.
  sleeps_->on_sleep = nullptr;
  // Clears the request of the first half. Otherwise posts() would already be 1 and the thread
  // below would cancel before the new request had gone out.
  server_.forget();
  // The delay holds the answer back while the other thread resets the flow. The token itself is
  // acceptable, since a missing token_type is allowed, so only the cancel keeps it from being
  // stored.
  server_.on("github", kTokenPath, Reply{200, R"({"access_token":"gho_late"})", 500ms});
  reset_device_flow();
  // Waits until the server has seen the request, so the reset falls between request and answer. It
  // also can't run before the poll has read its generation.
  std::thread cancel([this] {
    ASSERT_TRUE(eventually([this] { return posts(kTokenPath) == 1; }));
    reset_device_flow();
  });
  block_on(github_device_poll(shell_.app(), http_, "Iv1.test", {"d", "ABCD", 900, 5}, flow_generation(),
                              virtual_sleeper()));
  cancel.join();
  EXPECT_EQ(write_flow_json(flow_snapshot()), R"({"state":"idle"})");
  EXPECT_EQ(stored(), std::nullopt);
}

TEST_F(GithubSignIn, ATokenThatCannotBeStoredFailsWithKeyStore) {
  server_.on("github", kTokenPath, Reply{200, R"({"access_token":"gho_x","token_type":"bearer"})"});
  // The token request still succeeds and only the save fails. The state then reports a fixed text,
  // and the store's own message "locked" is not passed on.
  memory_->fail_with("locked");
  EXPECT_EQ(write_flow_json(poll({"d", "ABCD", 900, 5})), R"({"state":"failed","why":"key store"})");
}

TEST_F(GithubSignIn, StartJudgesTheDeviceCodeAnswerAndLeavesTheStateOnErrors) {
  EXPECT_EQ(block_on(github_device_request(shell_.app(), std::nullopt)).error(), "GitHub sign-in is not available");
  const Json fields = {{"device_code", "dc"}, {"user_code", "AB"}, {"expires_in", 900}, {"interval", 5}};
  Json underscore = fields;
  // With all four fields present, an answer can still be refused for its values. The error then
  // lists the field names in sorted order and none of the contents.
  underscore["user_code"] = "ABCD_1234";
  const struct {
    int status;
    Json body;
    const char* error;
  } cases[] = {
      {401, oauth_error("incorrect_client_credentials"), "github: client id not accepted"},
      {400, oauth_error("device_flow_disabled"), "github: device flow is off for this app"},
      {400, oauth_error("Nope"), "github: unknown"},
      {503, Json::object(), "github: HTTP 503"},
      {200, fields, "github: unexpected answer, fields device_code,expires_in,interval,user_code"},
      {200, underscore, "github: unexpected answer, fields device_code,expires_in,interval,user_code"},
      {200, Json::array(), "github: unexpected answer, fields none"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body.dump());
    server_.on("github", kCodePath, Reply{c.status, c.body.dump()});
    auto got = block_on(github_device_request(shell_.app(), "Iv1.test", sleep_for));
    // The streamed part is evaluated only when the assertion fails, that is when a value exists,
    // so dereferencing here is fine.
    ASSERT_FALSE(got) << *got;
    EXPECT_EQ(got.error(), c.error);
    EXPECT_EQ(write_flow_json(flow_snapshot()), R"({"state":"idle"})");
  }
  const auto seen = server_.seen();
  EXPECT_EQ(seen.back().body, "client_id=Iv1.test");
  EXPECT_EQ(seen.back().header("Accept"), "application/json");
}

TEST_F(GithubSignIn, StartClampsTheLifetimeAndInterval) {
  server_.on("github", kTokenPath, Reply{400, oauth_error("authorization_pending").dump()});
  // Lifetimes are held to 60 to 1800 s and intervals to 5 to 60 s: 30 becomes 60, 5000 becomes
  // 1800, 3 becomes 5 and 100 becomes 60. Values that are no positive integer are not clamped but
  // replaced by the defaults 900 and 5, so -4 gives 900 and not 60, and 7.5 gives 5.
  const struct {
    Json expires_in, interval;
    std::int64_t lifetime_ms, first_sleep_ms;
  } cases[] = {
      {30, 3, 60000, 5000},       {5000, 100, 1800000, 60000}, {nullptr, nullptr, 900000, 5000},
      {-4, 7.5, 900000, 5000},    {600, 12, 600000, 12000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expires_in.dump() + " " + c.interval.dump());
    Json body = {{"device_code", "dc-1"}, {"user_code", "WXYZ-0001"}};
    // A null in the table stands for a field left out of the answer, not for a JSON null sent by
    // the server.
    if (!c.expires_in.is_null()) body["expires_in"] = c.expires_in;
    if (!c.interval.is_null()) body["interval"] = c.interval;
    server_.on("github", kCodePath, Reply{200, body.dump()});
    // Without the reset the waiting flow of the previous case would be reused and the new answer
    // not fetched. It also retires that case's poll.
    reset_device_flow();
    sleeps_->clear();
    auto got = block_on(github_device_request(
        shell_.app(), "Iv1.test", short_sleeper()));
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(*got, R"({"state":"waiting","userCode":"WXYZ-0001","expiresAt":)" +
                        std::to_string(kStart + c.lifetime_ms) + "}");
    // The request returns while its poll goes on in the background, so the first sleep may not be
    // recorded yet.
    ASSERT_TRUE(eventually([this] { return !sleeps_->all().empty(); }));
    EXPECT_EQ(sleeps_->all().front(), c.first_sleep_ms);
  }
}

TEST_F(GithubSignIn, AWaitingFlowWithMoreThanThirtySecondsLeftIsReused) {
  server_.on("github", kTokenPath, Reply{400, oauth_error("authorization_pending").dump()});
  server_.on("github", kCodePath,
             {Reply{200, R"({"device_code":"dc-1","user_code":"AAAA-1111","expires_in":900})"},
              Reply{200, R"({"device_code":"dc-2","user_code":"BBBB-2222","expires_in":900})"}});
  auto start = [this] {
    return block_on(github_device_request(
        shell_.app(), "Iv1.test", short_sleeper()));
  };
  const std::string first = *start();
  const std::uint64_t generation = flow_generation();
  // Leaves 31 s of the 900, just over the limit, so the same text comes back, with the same
  // generation and no new request.
  clock_.set_wall(kStart + 900000 - 31000);
  EXPECT_EQ(*start(), first);
  EXPECT_EQ(flow_generation(), generation);
  // Exactly 30 s left is no longer enough. The second scripted code is fetched and the generation
  // rises by one, which retires the first poll.
  clock_.set_wall(kStart + 900000 - 30000);
  const std::string second = *start();
  EXPECT_NE(second.find("BBBB-2222"), std::string::npos) << second;
  EXPECT_EQ(flow_generation(), generation + 1);
  EXPECT_EQ(posts(kCodePath), 2u);
  // Both polls have woken since; only the newer one may touch the state.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(write_flow_json(flow_snapshot()), second);
}

TEST_F(GithubSignIn, StateCancelAndSignOut) {
  EXPECT_EQ(block_on(github_device_state(std::nullopt)),
            R"({"available":false,"signedIn":false,"flow":{"state":"idle"}})");
  EXPECT_EQ(block_on(github_device_state("Iv1.test")),
            R"({"available":true,"signedIn":false,"flow":{"state":"idle"}})");
  // Writes the token without any flow, which shows that signedIn follows the stored token while
  // the flow stays idle.
  ASSERT_TRUE(save_github_tokens({"gho_a", std::nullopt, std::nullopt, std::nullopt}));
  EXPECT_EQ(block_on(github_device_state("Iv1.test")),
            R"({"available":true,"signedIn":true,"flow":{"state":"idle"}})");

  // Without a client id the store is not asked to delete (a failing one does not fail the
  // sign-out), but the flow is reset.
  const std::uint64_t generation = flow_generation();
  memory_->fail_with("locked");
  ASSERT_TRUE(block_on(github_sign_out(shell_.app(), std::nullopt)));
  EXPECT_EQ(flow_generation(), generation + 1);
  EXPECT_EQ(block_on(github_sign_out(shell_.app(), "Iv1.test")).error(), "GitHub key store unavailable");
  memory_->fail_with(std::nullopt);
  // The token survived both sign-outs: the first didn't ask the store to delete, the second asked
  // and was refused.
  EXPECT_TRUE(stored());
  ASSERT_TRUE(block_on(github_sign_out(shell_.app(), "Iv1.test")));
  EXPECT_EQ(stored(), std::nullopt);
  EXPECT_FALSE(has_github_tokens("Iv1.test"));
}

TEST(GithubTokens, TokenAnswersErrorCodesAndStoredText) {
  // Lifetimes are seconds and times are milliseconds: 10 s after 1000 is 11000, 20 s after it
  // 21000.
  const std::int64_t t = 1000;
  EXPECT_EQ(parse_token_answer(R"({"access_token":"a1","token_type":"BEARER","expires_in":10,
                                   "refresh_token":"r1","refresh_token_expires_in":20})"_json, t),
            (Tokens{"a1", "r1", 11000, 21000}));
  // Unusable side fields don't spoil the answer. A type that isn't text counts as missing,
  // lifetimes of zero or less give no expiry, and a refresh token with a space in it is dropped
  // while the access token stays.
  EXPECT_EQ(parse_token_answer(R"({"access_token":"a1","token_type":5,"expires_in":0,
                                   "refresh_token":"r 1","refresh_token_expires_in":-3})"_json, t),
            (Tokens{"a1", std::nullopt, std::nullopt, std::nullopt}));
  EXPECT_EQ(parse_token_answer(R"({"access_token":"a1","expires_in":1.5})"_json, t)->expires_at, std::nullopt);
  for (const char* none : {R"({"access_token":"a1","token_type":"mac"})", R"({"access_token":""})",
                           R"({"access_token":"a b"})", R"({"access_token":7})", "[]"})
    EXPECT_EQ(parse_token_answer(Json::parse(none), t), std::nullopt) << none;

  EXPECT_EQ(oauth_error_code(R"({"error":"slow_down"})"_json), "slow_down");
  EXPECT_EQ(oauth_error_code(R"({"error":"Slow_Down"})"_json), "unknown");
  EXPECT_EQ(oauth_error_code(R"({"error":""})"_json), "unknown");
  // Text that is no plausible code, whether by case, emptiness or length, becomes "unknown". An
  // error that isn't text, or an answer that is no object, gives no code at all.
  EXPECT_EQ(oauth_error_code(Json{{"error", std::string(41, 'a')}}), "unknown");
  EXPECT_EQ(oauth_error_code(R"({"error":{"code":"x"}})"_json), std::nullopt);
  EXPECT_EQ(oauth_error_code(R"("slow_down")"_json), std::nullopt);

  const Tokens full{"a", "r", 5, -6};
  EXPECT_EQ(tokens_json(full), R"({"access":"a","refresh":"r","expires_at":5,"refresh_expires_at":-6})");
  EXPECT_EQ(tokens_json({"a", std::nullopt, std::nullopt, std::nullopt}),
            R"({"access":"a","refresh":null,"expires_at":null,"refresh_expires_at":null})");
  EXPECT_EQ(parse_tokens(tokens_json(full)), full);
  // Unknown fields are ignored, and a number given as text is not converted, so only the access
  // token is left.
  EXPECT_EQ(parse_tokens(R"({"access":"a","extra":1,"expires_at":"5"})"), (Tokens{"a", std::nullopt, std::nullopt, std::nullopt}));
  for (const char* none : {"{not json", R"({"refresh":"r"})", R"({"access":1})", "[]"})
    EXPECT_EQ(parse_tokens(none), std::nullopt) << none;
}

TEST(GithubTokens, UrlsOnlyUnderTheTwoBases) {
  const GithubHttp http{"https://github.com", "https://api.github.com"};
  EXPECT_TRUE(github_url_allowed(http, "https://github.com/login/device/code"));
  EXPECT_TRUE(github_url_allowed(http, "https://api.github.com/user"));
  // The base needs a slash straight after it. That rules out the bare base, a longer host name
  // that begins like it, and the base used as the user part before an @. Scheme and subdomain must
  // match as well.
  for (const char* url : {"https://github.com", "https://github.com.evil.example/x", "https://api.github.com@evil/x",
                          "http://github.com/login", "https://gist.github.com/x"})
    EXPECT_EQ(github_url_allowed(http, url).error(), "github: host not allowed") << url;
}

// The stored token on the session's keyring, and a text that is no token.
TEST(GithubTokens, TheKeyringKeepsTheTokenText) {
  reset_key_cache_for_tests();
  const Tokens tokens{"gho_keyring", "ghr_keyring", 1767225600000, std::nullopt};
  ASSERT_TRUE(save_github_tokens(tokens));
  // Drops the cached copy so that the load below really reads the keyring.
  reset_key_cache_for_tests();
  EXPECT_EQ(load_github_tokens("Iv1.test"), tokens);
  EXPECT_EQ(load_github_tokens(std::nullopt), std::nullopt);
  ASSERT_TRUE(keystore_write(kGithubTokenItem, "{broken"));
  reset_key_cache_for_tests();
  EXPECT_FALSE(has_github_tokens("Iv1.test"));
  // This test runs without the fixture, on the session's own store, so it removes its item and the
  // cached copy for the tests that follow.
  ASSERT_TRUE(keystore_delete(kGithubTokenItem));
  reset_key_cache_for_tests();
}

}  // namespace
}  // namespace bv
