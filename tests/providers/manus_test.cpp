// The Manus credits reader: answers and what they become, and one request on loopback.
#include <gtest/gtest.h>

#include <fstream>

#include "core/files.hpp"
#include "providers/manus.hpp"
#include "tests/providers/keyed_server.hpp"
#include "tests/support/temp_dir.hpp"

namespace bv {
namespace {

using bv::testing::Reply;

// The credits may sit at the top level or inside "data" or "availableCredits", and unknown names
// such as otherThing are dropped. Times end up in whole seconds: 1768521600123 is taken as
// milliseconds and "1768521600.9" as seconds, and both give 1768521600. A 200 answer with
// "ok":false is still an error, even with credits beside it, and its code loses the characters
// outside the plain set: "rate-limit!" becomes "ratelimit".
TEST(Manus, AnswersBecomeSnakeCaseReadingsOrTheirTexts) {
  const struct {
    const char* answer;
    long status;
    const char* outcome;  // the reading, or "!" + the error text
  } cases[] = {
      {R"({"data":{"totalCredits":120,"freeCredits":"5","otherThing":1}})", 200,
       R"({"free_credits":5,"total_credits":120})"},
      {R"({"availableCredits":{"refreshCredits":10,"nextRefreshTime":1768521600123,"refreshInterval":7}})", 200,
       R"({"next_refresh_time":1768521600,"refresh_credits":10,"refresh_interval":""})"},
      {R"({"totalCredits":3,"currentPeriodEnd":"2026-01-31T00:00:00Z","nextRefreshTime":"1768521600.9",
           "addonCredits":"lots","eventCredits":"inf","proMonthlyCredits":[1]})", 200,
       R"({"addon_credits":"lots","current_period_end":1769817600,"event_credits":null,
           "next_refresh_time":1768521600,"pro_monthly_credits":null,"total_credits":3})"},
      {R"({"result":{"totalCredits":"many","refreshCredits":4}})", 200,
       "!manus: unexpected answer, fields result / result: refreshCredits,totalCredits"},
      {R"({"ok":false,"error":{"code":"rate-limit!"},"data":{"totalCredits":1}})", 200,
       "!manus: HTTP 200 ratelimit"},
      {R"({"foo":1,"data":{"bar":2}})", 200, "!manus: unexpected answer, fields data,foo / data: bar"},
      {"null", 502, "!manus: HTTP 502"},
      {R"({"totalCredits":1})", 403, "!Manus key not accepted"},
      {"[1,2]", 200, "!manus: unexpected answer, fields none"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    auto got = read_manus_answer(Json::parse(c.answer), c.status);
    const std::string want = c.outcome;
    // The mark keeps readings and errors in one column; substr(1) takes it off before the texts
    // are compared.
    if (want.starts_with("!")) {
      ASSERT_FALSE(got) << got->dump();
      EXPECT_EQ(got.error(), want.substr(1));
    } else {
      ASSERT_TRUE(got) << got.error();
      EXPECT_EQ(*got, Json::parse(c.outcome));
    }
  }
}

TEST(Manus, ARealisticAnswerGivesTheFixtureReading) {
  const Json answer = R"({"ok":true,"data":{"userId":"u_8f2","totalCredits":3620,"freeCredits":300,
      "periodicCredits":3200,"addonCredits":0,"proMonthlyCredits":4000,"eventCredits":0,"refreshCredits":120,
      "maxRefreshCredits":300,"nextRefreshTime":1768521600000,"refreshInterval":"daily",
      "currentPeriodEnd":"2026-02-01T00:00:00Z"}})"_json;
  auto got = read_manus_answer(answer, 200);
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(*got, read_json_file(std::filesystem::path(BV_REFRESH_FIXTURES) / "readings" / "manus.json", nullptr));
}

TEST(Manus, OneGetWithTheKeyHeaderAndNoRedirect) {
  bv::testing::ScriptedServer server;
  bv::testing::TempDir data("bv-manus");
  // Points the reader's endpoint at the loopback server. The added slash checks that a base ending
  // in "/" still reaches the path registered below. The temporary stream closes at the end of this
  // statement, so the file is complete before the reader opens it.
  std::ofstream(data.path() / "settings.json")
      << Json{{"endpoints", {{"manus", server.base("manus") + "/"}}}}.dump();
  // The replies are used up in order: the first read gets the credits, the second the redirect.
  // The redirect has to come back as "manus: HTTP 302" and not be followed.
  server.on("manus", "/v2/usage.availableCredits",
            {Reply{200, R"({"data":{"totalCredits":7}})"},
             Reply{302, "", {}, false, {{"Location", "http://other.localhost/steal"}}}});
  auto got = block_on(read_manus_usage("mk-123", data.path()));
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ((*got)["total_credits"], 7);
  EXPECT_EQ(block_on(read_manus_usage("mk-123", data.path())).error(), "manus: HTTP 302");
  const auto seen = server.seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].header("x-manus-api-key"), "mk-123");
  // The key travels in its own header only, so Authorization has to stay empty.
  EXPECT_EQ(seen[0].header("Authorization"), "");
  // A key with a line break would start a second header line. It is refused before sending, so the
  // server's count stays at 2.
  EXPECT_EQ(block_on(read_manus_usage("mk\r\nX: 1", data.path())).error(),
            "manus: could not start a request");
  EXPECT_EQ(server.seen().size(), 2u);
}

}  // namespace
}  // namespace bv
