// The Grok reader: the conversation with the fake agent (requests, skipped lines, the
// failure texts and their log line, the stop of the whole group), the JSON-RPC helpers
// and the billing reading.
#include "providers/grok.hpp"

#include <signal.h>

#include <cerrno>
#include <gtest/gtest.h>

#include "core/files.hpp"
#include "providers/grok_billing.hpp"
#include "providers/grok_rpc.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/temp_dir.hpp"

namespace bv {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The text the agent must receive byte for byte: compact JSON with the keys in alphabetical order,
// closed by the newline that ends each message.
const std::string kInitLine =
    R"({"id":1,"jsonrpc":"2.0","method":"initialize","params":{"clientCapabilities":{},)"
    R"("clientInfo":{"name":"brimvane","version":"1.0.42"},"protocolVersion":1}})"
    "\n";
const std::string kBillingLine = "{\"id\":2,\"jsonrpc\":\"2.0\",\"method\":\"_x.ai/billing\",\"params\":{}}\n";

// Signal 0 sends nothing and only tests whether the group still has a member; ESRCH means it has
// none. A killed process counts until it is reaped, hence the retries for up to 3 s.
bool group_gone(pid_t group) {
  return testing::eventually([group] { return ::kill(-group, 0) == -1 && errno == ESRCH; }, 3s);
}

// The fake in a folder of its own, the log lines a read wrote, and what the fake noted.
class FakeGrok {
 public:
  // tool_ is built from dir_, so dir_ must stay declared before it. The scenario and the notes lie
  // next to the copied program, which keeps two fakes from sharing files.
  explicit FakeGrok(const Json& scenario) : dir_("fake-grok"), tool_(dir_.path() / "grok") {
    fs::copy_file(BV_FAKE_GROK, tool_);
    (void)write_json_file(dir_.path() / "scenario", scenario);
  }
  std::expected<Json, std::string> read(GrokLimits limits = {}) {
    GrokConfig config;
    config.find_tool = [tool = tool_] { return std::optional(tool); };
    config.log = [this](std::string_view line) { log.emplace_back(line); };
    config.limits = limits;
    auto got = block_on(read_grok(config));
    // Whatever the read gave, nothing of the agent's group is left.
    const std::string pid = noted("pid");
    // An ASSERT can't be used in a function that returns a value. The check is therefore repeated
    // as a condition, because stoi throws on empty text.
    EXPECT_FALSE(pid.empty());
    if (!pid.empty()) {
      // The noted pid doubles as the group number: the agent leads a process group of its own, and
      // the check covers any grandchild in it.
      EXPECT_TRUE(group_gone(std::stoi(pid)));
    }
    return got;
  }
  // A missing file reads as empty, so an empty "term" means that the agent noted no TERM.
  std::string noted(const char* name) const { return read_file(dir_.path() / name).value_or(""); }

  std::vector<std::string> log;

 private:
  testing::TempDir dir_;
  fs::path tool_;
};

Json ok_init() { return {{"jsonrpc", "2.0"}, {"id", 1}, {"result", {{"protocolVersion", 1}}}}; }
Json billing_reply(Json result) { return {{"jsonrpc", "2.0"}, {"id", 2}, {"result", result}}; }

TEST(GrokRpc, RequestLinesGoByteForByte) {
  // Despite its name the function builds both requests the reader sends. Any other method, such as
  // session/new, yields an error and no line.
  EXPECT_EQ(rpc_initialize(1, "initialize"), kInitLine);
  EXPECT_EQ(rpc_initialize(2, "_x.ai/billing"), kBillingLine);
  const auto refused = rpc_initialize(3, "session/new");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "grok: method session/new is not allowed");
}

TEST(GrokRead, ReadsTheBillingPastNoiseWithExactRequests) {
  // Mixes the forms a value may take: a date text, milliseconds as text, and a number in padded
  // text inside a val wrapper. The type says nothing, so the period follows from the length: 12 to
  // 19 January is one week.
  const Json result = {{"subscription_tier", "Premium"},
                       {"config",
                        {{"currentPeriod",
                          {{"type", "USAGE_PERIOD_TYPE_UNSPECIFIED"},
                           {"start", "2026-01-12T00:00:00Z"},
                           {"end", "1768780800000"}}},
                         {"creditUsagePercent", {{"val", " 34.6 "}}},
                         {"isUnifiedBillingUser", true}}}};
  FakeGrok fake({{"noise", true},
                 {"grandchild", true},
                 {"stderr", 100},
                 {"replies", {{"1", ok_init()}, {"2", billing_reply(result)}}}});
  const auto got = fake.read();
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(*got, read_json_file(fs::path(BV_READINGS) / "grok.json", nullptr));
  // Exactly these two messages in this order, even though the agent's output was mixed with noise.
  EXPECT_EQ(fake.noted("requests"), kInitLine + kBillingLine);
  // Text on the agent's stderr alone is no reason to log; the line is written for a failed read.
  EXPECT_TRUE(fake.log.empty());
  EXPECT_TRUE(fake.noted("term").empty());
}

TEST(GrokRead, FailuresGiveTheirTextAndTheLogLine) {
  struct Case {
    const char* name;
    Json scenario;
    std::string error;
  };
  const Json auth_error = {{"jsonrpc", "2.0"},
                           {"id", 1},
                           {"error", {{"code", -32000}, {"message", "Authentication required"}}}};
  const Json no_method = {{"jsonrpc", "2.0"}, {"id", 2}, {"error", {{"code", -32601}, {"message", "x"}}}};
  const Case cases[] = {
      {"signed out", {{"noise", true}, {"stderr", 40}, {"replies", {{"1", auth_error}}}},
       "grok: not signed in"},
      {"billing unknown",
       {{"replies", {{"1", ok_init()}, {"2", no_method}}}},
       "grok: format changed, method not found"},
      {"no result",
       {{"replies", {{"1", ok_init()}, {"2", {{"id", 2}}}}}},
       "grok: format changed, fields none"},
      {"no config",
       {{"replies", {{"1", ok_init()}, {"2", billing_reply({{"tier", 1}, {"a", 2}})}}}},
       "grok: format changed, fields a,tier"},
      {"initialize hangs", {{"grandchild", true}, {"replies", Json::object()}}, "grok timed out (initialize)"},
      {"billing hangs", {{"replies", {{"1", ok_init()}}}}, "grok timed out (billing)"},
      {"leaves", {{"exit_after", 1}, {"replies", {{"1", ok_init()}}}}, "grok closed before answering"},
  };
  GrokLimits limits;
  // Both limits get the same value, because which one applies depends on whether an earlier test
  // in this process has already started an agent.
  limits.first_initialize = limits.initialize = 5000ms;
  for (const Case& c : cases) {
    FakeGrok fake(c.scenario);
    GrokLimits these = limits;
    // Only the cases that are meant to hang get a short limit. The others keep 5 s, so a slow
    // machine doesn't turn their error into a timeout.
    if (c.error == "grok timed out (initialize)") these.first_initialize = these.initialize = 400ms;
    if (c.error == "grok timed out (billing)") these.billing = 400ms;
    const auto got = fake.read(these);
    ASSERT_FALSE(got) << c.name;
    EXPECT_EQ(got.error(), c.error) << c.name;
    ASSERT_EQ(fake.log.size(), 1u) << c.name;
    // One line per failure, made of the same text the caller gets and then the agent's stderr in
    // quotes.
    EXPECT_TRUE(fake.log[0].starts_with("grok-read failed: " + c.error + "; stderr=\"")) << fake.log[0];
    EXPECT_TRUE(fake.log[0].ends_with("\"")) << fake.log[0];
  }
}

TEST(GrokRead, TheLogLineCarriesTheAgentsStderr) {
  FakeGrok fake({{"stderr", 30}, {"replies", {{"1", {{"id", 1}, {"error", {{"message", "boom"}}}}}}}});
  const auto got = fake.read();
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), "grok: boom");
  ASSERT_EQ(fake.log.size(), 1u);
  // The scenario asks for 30 bytes of stderr, and ten pieces of three characters make exactly
  // that, so the whole output is in the line.
  EXPECT_EQ(fake.log[0], "grok-read failed: grok: boom; stderr=\"s0:s1:s2:s3:s4:s5:s6:s7:s8:s9:\"");
}

TEST(GrokRead, StartFailuresAndTheMissingTool) {
  GrokConfig none;
  none.find_tool = [] { return std::optional<fs::path>(); };
  auto got = block_on(read_grok(none));
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), kGrokNotInstalled);

  std::vector<std::string> log;
  GrokConfig missing;
  // The tool is found but can't be started. That gives an error with the usual prefix, unlike the
  // fixed text for a tool that isn't found.
  missing.find_tool = [] { return std::optional<fs::path>("/nonexistent/grok"); };
  missing.log = [&log](std::string_view line) { log.emplace_back(line); };
  got = block_on(read_grok(missing));
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().starts_with("grok: ")) << got.error();
  EXPECT_TRUE(log.empty()) << "nothing started, nothing to log";
}

// The reading is complete before the stop begins, so an agent that won't leave delays the result
// but doesn't spoil it. That the group is gone in the end is checked inside read().
TEST(GrokRead, AnAgentIgnoringTermIsKilledAfterTheGraceTime) {
  FakeGrok fake({{"ignore_term", true},
                 {"grandchild", true},
                 {"replies", {{"1", ok_init()}, {"2", billing_reply({{"config", {{"creditUsagePercent", 5}}}})}}}});
  const auto start = std::chrono::steady_clock::now();
  const auto got = fake.read();
  ASSERT_TRUE(got) << got.error();
  // Only a lower bound: the agent must be given its grace time after TERM before it is killed. An
  // upper bound would depend on the machine's load.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 800ms);
  EXPECT_EQ(fake.noted("term"), "TERM\n");
}

TEST(GrokRead, OnlyTheFirstReadOfTheProcessWaitsTheLongLimit) {
  // The flag belongs to the process and earlier tests have started agents, so it is cleared here
  // to make the next read count as the first.
  grok_started = false;
  GrokLimits limits;
  limits.first_initialize = 8000ms;
  limits.initialize = 300ms;
  // The delay of 1.5 s lies between the two limits, 8 s and 0.3 s. The same scenario therefore
  // succeeds on the first read, with 1 of 4 used giving 25 percent, and times out on the second.
  const Json scenario = {{"delay", 1.5},
                         {"replies", {{"1", ok_init()}, {"2", billing_reply({{"config", {{"used", 1}, {"monthlyLimit", 4}}}})}}}};
  FakeGrok first(scenario);
  const auto got = first.read(limits);
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ((*got)["usedPercent"], 25.0);
  FakeGrok second(scenario);
  const auto later = second.read(limits);
  ASSERT_FALSE(later);
  EXPECT_EQ(later.error(), "grok timed out (initialize)");
}

TEST(GrokStderr, KeepsTheLastBytes) {
  // Writes 2500 lines of seven digits and a newline, 8 bytes each and 20000 in all, which is more
  // than the tail keeps.
  auto spawned = Command("/bin/sh")
                     .arg("-c")
                     .arg("i=0; while [ $i -lt 2500 ]; do printf '%07d\\n' $i; i=$((i+1)); done >&2")
                     .stdin_mode(Stdio::null)
                     .stdout_mode(Stdio::null)
                     .stderr_mode(Stdio::pipe)
                     .spawn();
  ASSERT_TRUE(spawned) << spawned.error();
  auto tail = std::make_shared<StderrTail>();
  auto stop = std::make_shared<std::atomic<bool>>(false);
  block_on(collect_stderr(*spawned->take_stderr(), tail, stop));
  (void)spawned->wait_blocking();
  const std::string kept = tail->bytes();
  ASSERT_EQ(kept.size(), StderrTail::kKeep);  // of 20000 written
  EXPECT_TRUE(kept.ends_with("0002499\n"));
  // The last 16384 bytes are 2048 whole lines, so the first one kept is number 2500 - 2048 = 452.
  // Losing or keeping one byte too many would break the line boundary here.
  EXPECT_TRUE(kept.starts_with("0000452\n")) << kept.substr(0, 8);
}

TEST(GrokRpc, ErrorTexts) {
  const std::string long_message(200, 'm');
  // Sign-in wording is looked for in message and data without regard to case, also inside a data
  // object. The unknown-method code counts only as an integer, so -32601.0 falls through to the
  // message. Messages lose their control characters and are cut at 120; if nothing readable is
  // left, the text is "error". An error that is no object gives "error" too, whatever it says.
  const std::pair<Json, std::string> cases[] = {
      {{{"message", "Please run grok login first"}}, "grok: not signed in"},
      {{{"message", "denied"}, {"data", {{"reason", "UNAUTHORIZED"}}}}, "grok: not signed in"},
      {{{"message", "x"}, {"data", "Not Authenticated"}}, "grok: not signed in"},
      {{{"code", -32601}, {"message", "Method not found"}}, "grok: format changed, method not found"},
      {{{"code", -32601.0}, {"message", "Method not found"}}, "grok: Method not found"},
      {{{"code", -32000}, {"message", long_message}}, "grok: " + long_message.substr(0, 120)},
      {{{"message", "\x01\x1f\x7f\u0085"}}, "grok: error"},
      {{{"message", "  "}}, "grok: error"},
      {{{"message", "a\nb\u00e9"}}, "grok: ab\u00e9"},
      {{{"message", 42}}, "grok: 42"},
      {Json("unauthorized"), "grok: error"},
      {Json(nullptr), "grok: error"},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(classify_rpc_error(error), text) << error.dump();
  // A value that isn't text is given as its JSON, so a null that is present reads "null", while a
  // lookup in something that is no object gives an empty text.
  EXPECT_EQ(rpc_error_text({{"data", {{"k", 1}}}}, "data"), R"({"k":1})");
  EXPECT_EQ(rpc_error_text({{"data", nullptr}}, "data"), "null");
  EXPECT_EQ(rpc_error_text(Json::array(), "data"), "");
}

TEST(GrokBilling, Readings) {
  struct Case {
    const char* name;
    Json result;
    const char* key;
    Json value;
  };
  // A start and an end exactly seven days apart, 604800 s, for the cases where the type word and
  // the length compete.
  const Json week = {{"start", 1768176000}, {"end", 1768176000 + 604800}};
  auto with_type = [](Json period, const char* type) {
    period["type"] = type;
    return period;
  };
  auto config = [](Json c) { return Json{{"config", std::move(c)}}; };
  // Percentages are clamped to 0 to 100, or computed as used over limit: 5 of 20 is 25. A limit of
  // 0 gives no percentage, yet the period end keeps that reading valid. Start and end come out in
  // whole seconds, so 1768176000123 ms becomes 1768176000. A usable type word beats the length;
  // otherwise the length decides, with an hour's tolerance for a week: 604800 + 3600 is weekly,
  // one second more is unknown. The first tier field wins even when it isn't text.
  const Case cases[] = {
      {"val wrapper", config({{"creditUsagePercent", {{"val", 12}}}}), "usedPercent", 12},
      {"percent over", config({{"creditUsagePercent", 130}}), "usedPercent", 100},
      {"percent under", config({{"creditUsagePercent", "-3"}}), "usedPercent", 0},
      {"used of limit", config({{"used", {{"val", "5"}}}, {"monthlyLimit", 20}}), "usedPercent", 25},
      {"no limit, end", config({{"used", 5}, {"monthlyLimit", 0}, {"billingPeriodEnd", 10}}), "usedPercent",
       nullptr},
      {"ms start", config({{"creditUsagePercent", 1}, {"billingPeriodStart", 1768176000123.0}}),
       "periodStart", 1768176000},
      {"text end", config({{"creditUsagePercent", 1}, {"billingPeriodEnd", "2026-01-19 00:00:00.9z"}}),
       "periodEnd", 1768780800},
      {"inner beats outer",
       config({{"creditUsagePercent", 1}, {"currentPeriod", {{"end", "7"}}}, {"billingPeriodEnd", 9}}),
       "periodEnd", 7},
      {"inner unreadable", config({{"creditUsagePercent", 1}, {"currentPeriod", {{"end", "x"}}}, {"billingPeriodEnd", 9}}),
       "periodEnd", 9},
      {"monthly word", config({{"creditUsagePercent", 1}, {"currentPeriod", with_type(week, "USAGE_PERIOD_TYPE_MONTHLY")}}),
       "period", "monthly"},
      {"own word", config({{"creditUsagePercent", 1}, {"currentPeriod", {{"type", "Quarterly"}}}}), "period",
       "quarterly"},
      {"unspecified week", config({{"creditUsagePercent", 1}, {"currentPeriod", with_type(week, "USAGE_PERIOD_TYPE_UNSPECIFIED")}}),
       "period", "weekly"},
      {"week plus an hour",
       config({{"creditUsagePercent", 1}, {"billingPeriodStart", 0}, {"billingPeriodEnd", 604800 + 3600}}),
       "period", "weekly"},
      {"week plus more",
       config({{"creditUsagePercent", 1}, {"billingPeriodStart", 0}, {"billingPeriodEnd", 604800 + 3601}}),
       "period", "unknown"},
      {"day", config({{"creditUsagePercent", 1}, {"billingPeriodStart", 0}, {"billingPeriodEnd", 86400}}),
       "period", "daily"},
      {"31 days", config({{"creditUsagePercent", 1}, {"billingPeriodStart", 0}, {"billingPeriodEnd", 2678400}}),
       "period", "monthly"},
      {"no end", config({{"creditUsagePercent", 1}}), "period", "unknown"},
      {"tier", {{"subscriptionTier", "Super\x01Grok"}, {"config", {{"creditUsagePercent", 1}}}}, "tier",
       "SuperGrok"},
      {"tier not text", {{"subscription_tier", 3}, {"subscriptionTier", "x"}, {"config", {{"creditUsagePercent", 1}}}},
       "tier", nullptr},
      {"figures", config({{"creditUsagePercent", 1}, {"onDemandCap", {{"val", "50"}}}, {"prepaidBalance", "x"}}),
       "onDemandCap", 50},
      {"figure unreadable", config({{"creditUsagePercent", 1}, {"prepaidBalance", "x"}}), "prepaidBalance",
       nullptr},
      {"unified not bool", config({{"creditUsagePercent", 1}, {"isUnifiedBillingUser", "yes"}}), "unified",
       nullptr},
  };
  for (const Case& c : cases) {
    const auto got = parse_billing_period(c.result);
    ASSERT_TRUE(got) << c.name << ": " << got.error();
    EXPECT_EQ((*got)[c.key], c.value) << c.name;
    // The reading has the same nine keys whatever was found. A value that is missing or unreadable
    // is null and not left out.
    EXPECT_EQ(got->size(), 9u) << c.name;
  }
}

TEST(GrokBilling, FormatChanged) {
  // Without a percentage or a period end there is nothing to show, so the error lists the field
  // names, sorted. A result that is no object gives "none", an empty object an empty list. The
  // names inside config are added only if config is itself an object.
  const std::pair<Json, std::string> cases[] = {
      {nullptr, "grok: format changed, fields none"},
      {Json::object(), "grok: format changed, fields "},
      {{{"b", 1}, {"a", 2}}, "grok: format changed, fields a,b"},
      {{{"config", 1}}, "grok: format changed, fields config"},
      {{{"x", 1}, {"config", {{"used", 5}, {"monthlyLimit", 0}}}},
       "grok: format changed, fields config,x / config: monthlyLimit,used"},
  };
  for (const auto& [result, text] : cases) {
    const auto got = parse_billing_period(result);
    ASSERT_FALSE(got) << result.dump();
    EXPECT_EQ(got.error(), text);
  }
  // At most 40 names of each object.
  Json many = {{"config", Json::object()}};
  std::string expected = "grok: format changed, fields config";
  // Two-digit numbers keep the text order equal to the counting order. "config" sorts first and
  // takes one of the 40 places, which leaves 39 for k10 to k48; k49 and later are cut.
  for (int i = 10; i < 60; ++i) {
    many["k" + std::to_string(i)] = i;
    if (i < 49) expected += ",k" + std::to_string(i);
  }
  // The empty config still gets its heading, with no names after it, because the limit is counted
  // for each object separately.
  expected += " / config: ";
  const auto got = parse_billing_period(many);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), expected);
}

}  // namespace
}  // namespace bv
