// The Copilot reader: through a fake gh (a script that records its argv and GH_* pairs and
// answers from files beside it) and through the app's token against the loopback server.
// The ctest zone is far east of UTC, so a month taken from local time shows.
#include <gtest/gtest.h>

#include <fstream>

#include "core/clock.hpp"
#include "core/files.hpp"
#include "core/key_cache.hpp"
#include "core/keystore.hpp"
#include "providers/copilot.hpp"
#include "tests/providers/keyed_server.hpp"
#include "tests/support/temp_dir.hpp"

namespace bv {
namespace {

using bv::testing::Reply;
using bv::testing::ScriptedServer;
namespace fs = std::filesystem;

// Runs the Copilot reader along both of its roads, the gh executable and the app's own token over
// HTTP, and expects the same reading from both. The fixture gives each of its tests a fresh fake
// gh, a scripted server, a keystore in memory and a clock that stands still. A test lays out
// answers as files or server replies, calls read(), and checks the result together with the logged
// gh calls, the requests seen or the tokens stored. The billing test calls the path and parsing
// functions directly.
constexpr std::int64_t kNow = 1769902200000;  // 2026-01-31T23:30:00Z, already February in the zone
constexpr const char* kClient = "Iv1.test";
const std::string kUserPath = "/user";
// The server is scripted by path alone; year and month travel in the query, which is checked on
// its own. The name in the path is the login from the user answer.
const std::string kAiPath = "/users/octo-cat/settings/billing/ai_credit/usage";
const std::string kPremiumPath = "/users/octo-cat/settings/billing/premium_request/usage";

// Two rows count: 10 and 2.5 give 12.5 used, and their discounts 12.5 included. The second is
// taken by its sku, whatever the case, and a number in quotes is read as a number. The Actions row
// stays out, or its 100 would show in the sum.
const Json kAiItems = R"({"usageItems":[
  {"product":"Copilot","sku":"copilot_ai_credit","unitType":"ai-credits","grossQuantity":10,"discountQuantity":10,"netQuantity":0},
  {"product":"","sku":"COPILOT_extra","grossQuantity":"2.5","discountQuantity":2.5,"netQuantity":"0"},
  {"product":"Actions","sku":"actions_linux","unitType":"minutes","grossQuantity":100,"netQuantity":5}]})"_json;
// 80 and 7 make 87 used and 87 included; the second row counts through its unit type although the
// product is another. The third has no readable gross quantity and is dropped whole, or its
// discount of 3 would make 90 included.
const Json kPremiumItems = R"({"usageItems":[
  {"product":"copilot","unitType":"requests","grossQuantity":80,"discountQuantity":80,"netQuantity":0},
  {"product":"Other","sku":"x","unitType":"Premium REQUESTS","grossQuantity":7,"discountQuantity":7},
  {"product":"Copilot","grossQuantity":"lots","discountQuantity":3}]})"_json;

Json fixture() {
  return read_json_file(fs::path(BV_REFRESH_FIXTURES) / "readings" / "copilot.json", nullptr);
}

class CopilotRead : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = set_current_keystore(memory_);
    // A token cached by an earlier test would hide what this test's keystore holds.
    reset_key_cache_for_tests();
    fs::copy_file(fs::path(BV_PROVIDERS_TEST_DIR) / "fakes" / "gh", gh());
    // Sends both GitHub hosts to the loopback server. The stream is a temporary, so the file is
    // complete by the end of the statement.
    std::ofstream(data_.path() / "settings.json")
        << Json{{"endpoints", {{"github", server_.base("github")}, {"github-api", server_.base("api.github")}}}}
               .dump();
  }
  void TearDown() override {
    set_current_keystore(previous_);
    reset_key_cache_for_tests();
  }
  fs::path gh() const { return gh_dir_.path() / "gh"; }
  void put(const std::string& name, const std::string& text) { std::ofstream(gh_dir_.path() / name) << text; }
  void answer_realistically() {
    put("user.json", R"({"login":"octo-cat","id":1})");
    put("ai.json", kAiItems.dump());
    put("premium.json", kPremiumItems.dump());
  }
  void serve_realistically() {
    server_.on("api.github", kUserPath, Reply{200, R"({"login":"octo-cat"})"});
    server_.on("api.github", kAiPath, Reply{200, kAiItems.dump()});
    server_.on("api.github", kPremiumPath, Reply{200, kPremiumItems.dump()});
  }
  std::vector<std::string> argv() {
    std::vector<std::string> lines;
    std::ifstream in(gh_dir_.path() / "argv.log");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  std::expected<Json, std::string> read(bool with_gh, std::optional<std::string> client = kClient) {
    std::optional<fs::path> path;
    if (with_gh) path = gh();
    return block_on(read_copilot_usage(path, std::move(client), data_.path()));
  }
  void store(const Tokens& tokens) { ASSERT_TRUE(save_github_tokens(tokens)); }
  // Looks into the memory keystore directly, past the key cache, so it shows what was really
  // written.
  std::optional<Tokens> stored() {
    auto text = memory_->peek(app_service_name(kGithubTokenItem.service), kGithubTokenItem.account);
    return text ? parse_tokens(*text) : std::nullopt;
  }
  std::size_t requests(const std::string& host, const std::string& path) {
    std::size_t n = 0;
    for (const auto& s : server_.seen()) n += (s.host == host && s.path == path) ? 1 : 0;
    return n;
  }

  // Expiry times in the tests are offsets from kNow, which works only while the reader sees this
  // same fixed time.
  ClockOverride clock_{kNow};
  ScriptedServer server_;
  bv::testing::TempDir gh_dir_{"bv-fake-gh"};
  bv::testing::TempDir data_{"bv-copilot"};
  std::shared_ptr<MemoryKeystore> memory_ = std::make_shared<MemoryKeystore>();
  std::shared_ptr<Keystore> previous_;
};

TEST_F(CopilotRead, ThroughGhTheUtcMonthIsAskedWithTheFixedArgumentsAndEnvironment) {
  answer_realistically();
  auto got = read(true);
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(*got, fixture());
  const std::string head = "api --method GET --include -H Accept: application/vnd.github+json "
                           "-H X-GitHub-Api-Version: 2026-03-10 ";
  // The user call comes first because its login is part of both billing paths. Month 1 is the UTC
  // month; the local one would be 2.
  EXPECT_EQ(argv(), (std::vector<std::string>{
                        head + "user", head + "users/octo-cat/settings/billing/ai_credit/usage?year=2026&month=1",
                        head + "users/octo-cat/settings/billing/premium_request/usage?year=2026&month=1"}));
  const std::string env = read_file(gh_dir_.path() / "env.log").value_or("");
  for (const char* pair : {"GH_PROMPT_DISABLED=1 ", "GH_NO_UPDATE_NOTIFIER=1 ", "NO_COLOR=1 ", "GH_PAGER= ",
                           "GH_SPINNER_DISABLED=1 "})
    EXPECT_NE(env.find(pair), std::string::npos) << pair << " in " << env;
}

TEST_F(CopilotRead, GhFailuresAndScopeAdvice) {
  // In gh's advice the scope is the one after gh auth refresh, so the earlier -s repo is ignored;
  // quotes are stripped, and a scope with capitals is not accepted, which leaves the plain exit
  // code. For a 403 the first accepted scope is named, unless the token already covers it, as user
  // does for read:user. A 404 brings no such advice. A login with a leading dash is refused, and
  // the field names in that message are sorted.
  const struct {
    std::vector<std::pair<const char*, const char*>> files;
    const char* error;
  } cases[] = {
      {{{"mode", "exit4"}}, "copilot: gh is not logged in"},
      {{{"mode", "login"}}, "copilot: gh is not logged in"},
      {{{"user.status", "401"}}, "copilot: gh is not logged in"},
      {{{"mode", "refresh"}, {"advice", "run: gh auth refresh -h github.com -s read:user"}},
       "copilot: needs scope read:user"},
      {{{"mode", "refresh"}, {"advice", "-s repo ... gh auth refresh -s \"read:org\""}}, "copilot: needs scope read:org"},
      {{{"mode", "refresh"}, {"advice", "gh auth refresh -s Read:User"}}, "copilot: gh failed (1)"},
      {{{"user.status", "403"}, {"scopes", "repo"}, {"accepted", "read:user, user:email"}},
       "copilot: needs scope read:user"},
      {{{"user.status", "403"}, {"scopes", "repo, user"}, {"accepted", "read:user, user:email"}}, "copilot: HTTP 403"},
      {{{"user.status", "404"}, {"accepted", "read:user"}}, "copilot: HTTP 404"},
      {{{"mode", "nostatus"}}, "copilot: gh failed (3)"},
      {{{"user.json", R"({"name":"x","login":"-no"})"}}, "copilot: unexpected answer, fields login,name"},
      {{{"ai.mode", "exit4"}}, "copilot: gh is not logged in"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    // Leftover files would carry one case into the next. The log goes too, so the count after the
    // loop belongs to the last case alone.
    for (const char* name : {"mode", "ai.mode", "user.status", "advice", "scopes", "accepted", "argv.log"})
      fs::remove(gh_dir_.path() / name);
    answer_realistically();
    for (const auto& [name, text] : c.files) put(name, text);
    auto got = read(true);
    ASSERT_FALSE(got) << got->dump();
    EXPECT_EQ(got.error(), c.error);
  }
  // A sign-in error of the first billing request ends the read.
  EXPECT_EQ(argv().size(), 2u);
}

TEST_F(CopilotRead, AFailedFirstBillingRequestStillAsksTheSecond) {
  answer_realistically();
  put("ai.status", "500");
  put("ai.json", R"({"error":{"code":"server_error"}})");
  // The failed AI credit answer decides the result even though the premium figures arrived. The
  // code in its body is appended to the status.
  EXPECT_EQ(read(true).error(), "copilot: HTTP 500 server_error");
  EXPECT_EQ(argv().size(), 3u);
  fs::remove(gh_dir_.path() / "ai.status");
  put("ai.json", R"({"usageItems":[]})");
  put("premium.status", "404");
  EXPECT_EQ(read(true).error(), "copilot: no personal Copilot billing");
}

TEST(CopilotBilling, RequestPathsAndTheCombinedReading) {
  EXPECT_EQ(copilot_request_path(CopilotRequest::user()), "user");
  EXPECT_EQ(copilot_request_path(CopilotRequest::usage(CopilotUnit::premium_request, "a-1", 2100, 12)),
            "users/a-1/settings/billing/premium_request/usage?year=2100&month=12");
  // The login becomes part of a path, so a slash or a leading dash must not get into it, and 40
  // characters are too many. The year 2100 passes above but 2101 does not, and months run from 1
  // to 12.
  for (const CopilotRequest& bad :
       {CopilotRequest::usage(CopilotUnit::ai_credit, "octo", 2101, 1),
        CopilotRequest::usage(CopilotUnit::ai_credit, "octo", 1999, 1),
        CopilotRequest::usage(CopilotUnit::ai_credit, "octo", 2026, 0),
        CopilotRequest::usage(CopilotUnit::ai_credit, "octo", 2026, 13),
        CopilotRequest::usage(CopilotUnit::ai_credit, "-octo", 2026, 1),
        CopilotRequest::usage(CopilotUnit::ai_credit, "octo/../x", 2026, 1),
        CopilotRequest::usage(CopilotUnit::ai_credit, std::string(40, 'a'), 2026, 1)})
    EXPECT_EQ(copilot_request_path(bad).error(), "copilot: not asked") << bad.login;

  const CopilotAnswer items_ai = GithubAnswer{200, kAiItems};
  const CopilotAnswer items_premium = GithubAnswer{200, kPremiumItems};
  const CopilotAnswer none = GithubAnswer{404, nullptr};
  const CopilotAnswer failed = std::unexpected(std::string("copilot: could not reach GitHub"));
  const Json totals_premium = R"({"used":87,"included":87,"billed":0})"_json;
  // A 404, or a list without Copilot rows, means no billing of that unit and leaves null. Failed
  // AI credits are an error even beside good premium figures, while a failed premium request is
  // forgiven once AI credits were read. Two rows of 1e308 add up past the largest double, so used
  // becomes null and the other totals stay.
  const struct {
    CopilotAnswer ai, premium;
    const char* outcome;  // the reading, or "!" + the error
  } cases[] = {
      {none, items_premium, R"({"month":"2026-01","ai_credits":null,"premium_requests":{"used":87,"included":87,"billed":0}})"},
      {items_ai, failed, R"({"month":"2026-01","ai_credits":{"used":12.5,"included":12.5,"billed":0},"premium_requests":null})"},
      {none, failed, "!copilot: could not reach GitHub"},
      {failed, items_premium, "!copilot: could not reach GitHub"},
      {none, none, "!copilot: no personal Copilot billing"},
      {GithubAnswer{200, R"({"usageItems":[{"product":"Actions","grossQuantity":1}]})"_json}, none,
       "!copilot: no personal Copilot billing"},
      {GithubAnswer{500, Json::object()}, items_premium, "!copilot: HTTP 500"},
      {GithubAnswer{200, R"({"items":[],"Total!":1})"_json}, none, "!copilot: unexpected answer, fields Total,items"},
      {GithubAnswer{200, R"({"usageItems":[{"product":"copilot","grossQuantity":1e308},
                                           {"product":"copilot","grossQuantity":1e308}]})"_json},
       none, R"({"month":"2026-01","ai_credits":{"used":null,"included":0,"billed":0},"premium_requests":null})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.outcome);
    auto got = parse_copilot_billing(c.ai, c.premium, "2026-01");
    const std::string want = c.outcome;
    if (want.starts_with("!")) {
      ASSERT_FALSE(got) << got->dump();
      EXPECT_EQ(got.error(), want.substr(1));
    } else {
      ASSERT_TRUE(got) << got.error();
      EXPECT_EQ(*got, Json::parse(want));
    }
  }
}

TEST_F(CopilotRead, WithoutGhATokenCountsOnlyWithAClientId) {
  EXPECT_EQ(read(false).error(), "GitHub CLI is not installed");
  store({"gho_a", std::nullopt, std::nullopt, std::nullopt});
  // A token without a client id is not used, so the message is still about gh.
  EXPECT_EQ(read(false, std::nullopt).error(), "GitHub CLI is not installed");
  serve_realistically();
  auto got = read(false);
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(*got, fixture());
  const auto seen = server_.seen();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[1].query, "year=2026&month=1");
  EXPECT_EQ(seen[0].header("Authorization"), "Bearer gho_a");
  EXPECT_EQ(seen[0].header("Accept"), "application/vnd.github+json");
  EXPECT_EQ(seen[0].header("X-GitHub-Api-Version"), "2026-03-10");
  EXPECT_EQ(seen[0].header("User-Agent"), "Brimvane");
}

TEST_F(CopilotRead, AGhSignInErrorFallsBackToTheAppToken) {
  // The same gh failure ends the read when no token is stored; here the stored one takes over.
  put("mode", "exit4");
  store({"gho_a", std::nullopt, std::nullopt, std::nullopt});
  serve_realistically();
  auto got = read(true);
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(*got, fixture());
  // With gh signed in, gh is used even with a token stored.
  fs::remove(gh_dir_.path() / "mode");
  answer_realistically();
  server_.forget();
  ASSERT_TRUE(read(true));
  EXPECT_TRUE(server_.seen().empty());
}

TEST_F(CopilotRead, ATokenCloseToItsExpiryIsRefreshedFirstAndStored) {
  serve_realistically();
  server_.on("github", "/login/oauth/access_token",
             Reply{200, R"({"access_token":"gho_new","token_type":"bearer","expires_in":3600,"refresh_token":"ghr_new"})"});
  // 61 seconds of life left are enough to go ahead; the 59 seconds further down are not, so the
  // limit lies between them.
  store({"gho_old", "ghr_old", kNow + 61000, std::nullopt});
  ASSERT_TRUE(read(false));
  EXPECT_EQ(requests("github", "/login/oauth/access_token"), 0u);
  EXPECT_EQ(stored()->access, "gho_old");

  store({"gho_old", "ghr_old", kNow + 59000, kNow + 100000});
  server_.forget();
  ASSERT_TRUE(read(false));
  const auto seen = server_.seen();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].body, "client_id=Iv1.test&grant_type=refresh_token&refresh_token=ghr_old");
  EXPECT_EQ(seen[1].header("Authorization"), "Bearer gho_new");
  // 3600 seconds become kNow plus 3600000 milliseconds. The answer names no end for the new
  // refresh token, so the old token's end is dropped with it.
  EXPECT_EQ(stored(), (Tokens{"gho_new", "ghr_new", kNow + 3600000, std::nullopt}));
}

TEST_F(CopilotRead, UnauthorizedRefreshesOnceAtMost) {
  server_.on("api.github", kUserPath, Reply{401, R"({"message":"Bad credentials"})"});
  server_.on("github", "/login/oauth/access_token", Reply{200, R"({"access_token":"gho_new"})"});
  // 59 seconds left force a refresh before the first request, so the 401 that follows finds the
  // one refresh already spent.
  store({"gho_old", "ghr_old", kNow + 59000, std::nullopt});
  EXPECT_EQ(read(false).error(), "copilot: app sign-in expired (not signed in)");
  EXPECT_EQ(requests("github", "/login/oauth/access_token"), 1u);
  EXPECT_EQ(requests("api.github", kUserPath), 1u);
  EXPECT_EQ(stored()->access, "gho_new");  // the refreshed token is kept all the same

  // Not expiring: the 401 brings the one refresh, and the repeat succeeds.
  server_.forget();
  store({"gho_old", "ghr_old", std::nullopt, std::nullopt});
  // forget() clears the requests seen, not the replies, so the token endpoint scripted above still
  // answers.
  serve_realistically();
  // Replies are given in order: the first ask is refused, the repeat gets the items. The read
  // starts over with the new token, which makes two user requests.
  server_.on("api.github", kAiPath, {Reply{401, "{}"}, Reply{200, kAiItems.dump()}});
  ASSERT_TRUE(read(false));
  EXPECT_EQ(requests("github", "/login/oauth/access_token"), 1u);
  EXPECT_EQ(requests("api.github", kUserPath), 2u);
  EXPECT_EQ(requests("api.github", kPremiumPath), 1u);  // not asked with the refused token

  // No refresh token, or one that has run out: no refresh at all.
  for (const Tokens& tokens : {Tokens{"gho_old", std::nullopt, std::nullopt, std::nullopt},
                               Tokens{"gho_old", "ghr_old", std::nullopt, kNow}}) {
    server_.forget();
    // In the second set the refresh token ends exactly at kNow, and that already counts as run
    // out.
    store(tokens);
    server_.on("api.github", kUserPath, Reply{401, "{}"});
    EXPECT_EQ(read(false).error(), "copilot: app sign-in expired (not signed in)");
    EXPECT_EQ(requests("github", "/login/oauth/access_token"), 0u);
  }
}

TEST_F(CopilotRead, ARedirectIsAnAnswerAndCarriesTheTokenNowhere) {
  store({"gho_trap_redirect", std::nullopt, std::nullopt, std::nullopt});
  // The target lies on the same scripted server under another host name, so a followed redirect
  // would show among the requests seen.
  server_.on("api.github", kUserPath, Reply{302, "", {}, false, {{"Location", server_.base("evil") + "/steal"}}});
  EXPECT_EQ(read(false).error(), "copilot: HTTP 302");
  for (const auto& seen : server_.seen()) EXPECT_EQ(seen.host, "api.github");
}

}  // namespace
}  // namespace bv
