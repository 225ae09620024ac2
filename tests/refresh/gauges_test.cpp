// The mapping of raw readings to readings and provider cards: the shared number, time
// and label rules, every source's windows, error classes, and the cards of a run.
#include "refresh/gauges.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/providers.hpp"
#include "refresh/provider_payload.hpp"

namespace bv {
namespace {

// These tests feed raw source readings as JSON into the mapping and compare the windows, balances,
// plan and state words that come out. The first group checks the small rules for numbers, times
// and labels on which the sources depend. The second goes through the sources one by one, mostly
// with each window printed as one line of text. The last builds the cards of a run from results,
// run errors, detection flags and settings. The current time is passed in as a constant, so ended
// windows and month changes give the same result on every run.
constexpr std::int64_t kNow = 1768473000000;  // 2026-01-15T10:30:00Z
// Many sources give times in whole seconds, while the mapping returns milliseconds.
constexpr std::int64_t kNowS = kNow / 1000;

std::string opt_text(const std::optional<double>& v) { return v ? number_text(*v) : "-"; }

// One window as a line: id kind left r=reset m=mins g=group groupId.
std::string describe(const UsageWindow& w) {
  // A missing value is printed as "-", so "c:5h s 62 r=- m=300 g=- c:main" is a five-hour window
  // with no reset time and no group.
  return fmt::format("{} {} {} r={} m={} g={} {}", w.id, window_kind_word(w.kind), w.left_pct,
                     opt_text(w.resets_at), opt_text(w.mins), w.group.value_or("-"), w.group_id);
}

std::vector<std::string> windows_of(const Reading& r) {
  std::vector<std::string> out;
  for (const auto& w : r.windows) out.push_back(describe(w));
  return out;
}

// When there is no mapping, the test is marked as failed and an empty reading comes back, so the
// caller's checks can still run. ASSERT could not be used here because the function returns a
// value.
Reading map(std::string_view alias, const std::string& json, std::int64_t now = kNow) {
  auto reading = gauges_for_source(alias, Json::parse(json), now);
  EXPECT_TRUE(reading.has_value()) << alias << " " << json;
  return reading.value_or(Reading{});
}

// The text with {S} replaced by an hour after now and {L} by a second before it, in seconds.
std::string at_now(std::string text) {
  for (auto [key, value] : {std::pair{"{S}", kNowS + 3600}, std::pair{"{L}", kNowS - 1}}) {
    // The search starts from the beginning after each replacement. It ends because the inserted
    // text holds only digits and cannot contain a placeholder. The length 3 fits both keys.
    for (auto pos = text.find(key); pos != std::string::npos; pos = text.find(key))
      text.replace(pos, 3, std::to_string(value));
  }
  return text;
}

// ---- shared rules ----

TEST(gauges_rules, LeftPercentFloorsWithSlackAndClamps) {
  // The input is the percentage left. It is rounded down, but with a little slack: 0.29 * 100 is
  // slightly below 29 in binary and must still give 29, while 62.5 gives 62. NaN gives 0.
  struct Case {
    double x;
    std::uint32_t want;
  };
  const Case cases[] = {{62.5, 62}, {100 - 0.000000001, 100}, {0.29 * 100, 29}, {-0.4, 0},
                        {105, 100}, {99.9999999995, 100},     {std::nan(""), 0}};
  for (const auto& c : cases) EXPECT_EQ(left_pct(c.x), c.want) << c.x;
}

// Fractions are cut to milliseconds, so .123456789 gives 123. An offset is subtracted: 10:00 at
// +02:00 is 08:00 UTC, or 28800000 ms into the day. A text without a zone is read as UTC.
// Impossible dates such as 29 February 2026 are refused, not moved to the next day.
TEST(gauges_rules, ParseTimeForms) {
  struct Case {
    const char* text;
    std::optional<double> want;
  };
  const double day = 1772323200000;  // 2026-03-01T00:00:00Z
  const Case cases[] = {
      {"2026-03-01T10:00:00Z", day + 36000000},
      {"2026-03-01t10:00:00z", day + 36000000},
      {"2026-03-01 10:00:00+02:00", day + 28800000},
      {"2026-03-01T10:00:00.123456789+02:00", day + 28800123},
      {"2026-03-01T10:00:00.123456Z", day + 36000123},
      {"2026-03-01T10:00:00.5", day + 36000500},
      {"2026-03-01T10:00", day + 36000000},
      {"2026-03-01", day},
      {"1969-12-31T23:59:59.5Z", -500},
      {"", std::nullopt},
      {"2026-03-01T10:00:00 UTC", std::nullopt},
      {"2026-03-01 10:00", std::nullopt},  // a space only in the form with an offset
      {"2026-02-29", std::nullopt},
      {"2026-03-01T24:00:00Z", std::nullopt},
      {"2026-03-01T10:00:00.Z", std::nullopt},
      {"tomorrow", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_time_ms(c.text), c.want) << c.text;
}

TEST(gauges_rules, MonthKeysAndNextMonth) {
  EXPECT_EQ(month_key(0), "1970-01");
  // The millisecond before the epoch belongs to December 1969, so the day has to be rounded down
  // and not towards zero.
  EXPECT_EQ(month_key(-1), "1969-12");
  EXPECT_EQ(month_key(kNow), "2026-01");
  EXPECT_EQ(next_month_start_ms(kNow), 1769904000000.0);            // 2026-02-01
  EXPECT_EQ(next_month_start_ms(1798761599999), 1798761600000.0);   // 2026-12-31 -> 2027-01-01
  // From 31 January the result is 1 February. Raising the month and keeping the day would give 31
  // February, which does not exist.
  EXPECT_EQ(next_month_start_ms(1769817600000), 1769904000000.0);   // 2026-01-31 -> 2026-02-01
}

// A text counts when the whole of it is a finite number, with spaces around it or one plus sign
// allowed. Words for infinity and NaN are refused, and so is 1e400, which is too large for a
// double. A boolean is not taken as 0 or 1.
TEST(gauges_rules, JsonNumberReadsNumbersAndNumericTexts) {
  struct Case {
    Json value;
    std::optional<double> want;
  };
  const Case cases[] = {{"12.5", 12.5}, {" 7 ", 7.0},         {12, 12.0},        {"+3", 3.0},
                        {"abc", {}},     {"inf", {}},          {"NaN", {}},       {true, {}},
                        {nullptr, {}},   {"1e400", {}},        {"+-1", {}},       {"", {}}};
  for (const auto& c : cases) EXPECT_EQ(json_number(&c.value), c.want) << c.value.dump();
  // A null pointer stands for a member that is absent, so callers need no check of their own.
  EXPECT_EQ(json_number(nullptr), std::nullopt);
  const Json text = "5";
  EXPECT_EQ(finite_number(&text), std::nullopt);  // only json_number reads texts
}

// Control characters are removed and not replaced by spaces, outer white space is trimmed, and the
// rest is cut to 40 units. Nothing left means no label at all, not an empty one.
TEST(gauges_rules, CleanLabel) {
  struct Case {
    std::string text;
    std::optional<std::string> want;
  };
  std::string emoji;
  // Each of these emoji counts as two units, so 20 of the 25 fit. After 39 letters one more would
  // reach 41, and it is left out whole instead of being split.
  for (int i = 0; i < 25; ++i) emoji += "\U0001F600";
  const Case cases[] = {
      {"Team\tplan\n", "Teamplan"},
      {"  Pro  ", "Pro"},
      {std::string(41, 'a'), std::string(40, 'a')},
      {emoji, emoji.substr(0, 20 * 4)},
      {std::string(39, 'a') + "\U0001F600", std::string(39, 'a')},
      {"   ", std::nullopt},
      {"\x7f\x01", std::nullopt},
      {"caf\u00e9\u3000", "caf\u00e9"},
  };
  for (const auto& c : cases) EXPECT_EQ(clean_label(c.text), c.want) << c.text;
  const Json number = 5;
  EXPECT_EQ(clean_label(&number), std::nullopt);
}

// Numbers inside ids are written without an exponent, also when very large or small, and minus
// zero becomes plain 0. Otherwise equal limits could get different ids.
TEST(gauges_rules, NumbersInIds) {
  EXPECT_EQ(id_number_text(300), "300");
  EXPECT_EQ(id_number_text(-2), "-2");
  EXPECT_EQ(id_number_text(-0.0), "0");
  EXPECT_EQ(id_number_text(0.5), "0.5");
  EXPECT_EQ(id_number_text(1e16), "10000000000000000");
  EXPECT_EQ(id_number_text(9e15), "9000000000000000");
  EXPECT_EQ(id_number_text(1.5e-7), "0.00000015");
  // The smallest 64-bit integer has no positive counterpart, so a conversion that first negates
  // the number would overflow.
  EXPECT_EQ(format_int(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
}

// A window whose reset time is exactly now has ended and is left out. One that resets a
// millisecond later stays, and so does one without a reset time.
TEST(gauges_rules, WindowToGaugeDropsEndedPeriods) {
  std::vector<UsageWindow> windows;
  auto add = [&](const char* id, std::optional<double> reset) {
    UsageWindow w;
    w.id = id;
    w.resets_at = reset;
    window_to_gauge(windows, w, kNow);
  };
  add("none", std::nullopt);
  add("now", double(kNow));
  add("later", double(kNow + 1));
  ASSERT_EQ(windows.size(), 2u);
  EXPECT_EQ(windows[0].id, "none");
  EXPECT_EQ(windows[1].id, "later");
}

// ---- per source ----

struct MapCase {
  const char* alias;
  std::string reading;
  // The lines are compared in order, so the sorting of windows is checked along with their values.
  std::vector<std::string> windows;
};

void expect_windows(const std::vector<MapCase>& cases) {
  for (const auto& c : cases) {
    // The placeholders must be filled in before parsing, because {S} on its own is not valid JSON.
    const std::string json = at_now(c.reading);
    EXPECT_EQ(windows_of(map(c.alias, json)), c.windows) << c.alias << " " << json;
  }
}

// The inputs hold the same moment in seconds, so a match shows that the mapping multiplied by
// 1000.
const std::string S3600 = std::to_string((kNowS + 3600) * 1000);

// The source gives the percentage used: 37.5 used leaves 62.5, shown as 62. Values outside 0 to
// 100 are clamped after the subtraction. A window without a usable percentage is skipped, and a
// reset time of the wrong type is dropped without losing its window. A model keeps its raw name in
// the id, but the group label is trimmed.
TEST(gauges_mapping, ClaudeWindows) {
  expect_windows({
      {"c", R"({"fiveHour":{"used_percentage":37.5,"resets_at":{S}}})",
       {"c:5h s 62 r=" + S3600 + " m=300 g=- c:main"}},
      {"c", R"({"fiveHour":{"used_percentage":0.000000001},"sevenDay":{"used_percentage":100.4}})",
       {"c:5h s 100 r=- m=300 g=- c:main", "c:w w 0 r=- m=10080 g=- c:main"}},
      {"c", R"({"fiveHour":{"used_percentage":-5,"resets_at":"2026-01-15T11:30:00Z"}})",
       {"c:5h s 100 r=" + S3600 + " m=300 g=- c:main"}},
      // an ended window goes, the others stay
      {"c", R"({"fiveHour":{"used_percentage":10,"resets_at":{L}},"sevenDay":{"used_percentage":20}})",
       {"c:w w 80 r=- m=10080 g=- c:main"}},
      {"c", R"({"fiveHour":{"used_percentage":null},"sevenDay":[],"models":[
                 {"name":" Opus ","used_percentage":12,"resets_at":true},
                 {"used_percentage":5},{"name":"Haiku"},"x"]})",
       {"c:m: Opus :w w 88 r=- m=10080 g=Opus c:m: Opus "}},
  });
}

// The window length decides the kind: 300 minutes is s, 1440 is d, 10080 is w and 20160 is mo. A
// length of zero or none gives no window. Reset times are accepted in seconds and in milliseconds,
// and both come out as milliseconds.
TEST(gauges_mapping, CodexLimitsWindowsAndWords) {
  expect_windows({
      // ids sort: "codex" before "codex_other"; only the main limit has no group
      {"x", R"({"rateLimitsByLimitId":{
                 "codex_other":{"limitName":"Other","primary":{"usedPercent":10,"windowDurationMins":300}},
                 "codex":{"primary":{"usedPercent":20,"windowDurationMins":300,"resetsAt":{S}},
                          "secondary":{"usedPercent":30,"windowDurationMins":10080}}}})",
       {"x:codex:300 s 80 r=" + S3600 + " m=300 g=- x:codex",
        "x:codex:10080 w 70 r=- m=10080 g=- x:codex",
        "x:codex_other:300 s 90 r=- m=300 g=Other x:codex_other"}},
      {"x", R"({"rateLimits":{"primary":{"usedPercent":1,"windowDurationMins":1440},
                              "secondary":{"usedPercent":1,"windowDurationMins":20160}}})",
       {"x:codex:1440 d 99 r=- m=1440 g=- x:codex", "x:codex:20160 mo 99 r=- m=20160 g=- x:codex"}},
      {"x", R"({"rateLimits":{"primary":{"usedPercent":1,"windowDurationMins":0},
                              "secondary":{"usedPercent":1}}})",
       {}},
      // a limit without a name is labelled by its id
      {"x", R"({"rateLimitsByLimitId":{"spark":{"limitName":" ","primary":
                 {"usedPercent":50,"windowDurationMins":90.5,"resetsAt":1768476600000}}}})",
       {"x:spark:90.5 s 50 r=1768476600000 m=90.5 g=spark x:spark"}},
  });
}

// The plan comes from the first limit that names one, although the main limit's is null. The state
// words are collected over the limits without repeats: two different credit texts both become
// credits_depleted, which is listed once.
TEST(gauges_mapping, CodexPlanWordsAndResets) {
  const Reading r = map("x", R"({"rateLimitsByLimitId":{
      "a":{"planType":"pro","rateLimitReachedType":"workspace_credits_depleted"},
      "b":{"rateLimitReachedType":"rate_limit_reached","spendControlReached":true},
      "c":{"rateLimitReachedType":"rate_limit_reached"},
      "d":{"rateLimitReachedType":"usage_limit_reached_credits_depleted"}},
      "rateLimits":{"planType":null},"rateLimitResetCredits":{"availableCount":2}})");
  EXPECT_EQ(r.plan, "pro");
  EXPECT_EQ(r.detail, (std::vector<std::string>{"credits_depleted", "rate_limit_reached",
                                                "spend_control_reached"}));
  ASSERT_EQ(r.balances.size(), 1u);
  EXPECT_EQ(r.balances[0].id, "x:resets");
  EXPECT_EQ(r.balances[0].amount, 2);
  EXPECT_EQ(r.balances[0].unit, "resets");
  EXPECT_FALSE(r.balances[0].currency);

  // With no resets available there is no balance entry, rather than one showing 0.
  const Reading none = map("x", R"({"rateLimits":{"planType":"plus"},
                                    "rateLimitResetCredits":{"availableCount":0}})");
  EXPECT_EQ(none.plan, "plus");
  EXPECT_TRUE(none.balances.empty());
  EXPECT_FALSE(none.renews_at);
}

// Within a group the five-hour window comes first, even when the input lists the weekly one before
// it. A bucket's own id replaces the window word in the id. Group names that are not text are
// still turned into one: 2.5 and true appear as written, and an empty name becomes a dash.
TEST(gauges_mapping, AntigravityGroupsAndBuckets) {
  expect_windows({
      {"a", R"({"quotaSummary":{"groups":[{"displayName":"Gemini","buckets":[
                 {"window":"weekly","bucketId":"g-week","remainingFraction":0.29},
                 {"window":"5h","remainingFraction":0.5,"resetTime":"2026-01-15T11:30:00Z"}]}]}})",
       {"a:Gemini:5h s 50 r=" + S3600 + " m=300 g=Gemini a:Gemini",
        "a:g-week w 29 r=- m=10080 g=Gemini a:Gemini"}},
      // no fraction but a reset time: used up; a null fraction: no window
      {"a", R"({"quotaSummary":{"groups":[{"displayName":"","buckets":[
                 {"window":"5h","resetTime":"2026-01-15T11:30:00Z"},
                 {"remainingFraction":null}]}]}})",
       {"a:\u2014:5h s 0 r=" + S3600 + " m=300 g=\u2014 a:\u2014"}},
      // a bucket without a window member counts as weekly only when none says "weekly"
      {"a", R"({"quotaSummary":{"groups":[{"displayName":2.5,"buckets":[
                 {"remainingFraction":0.1},{"window":"weekly","remainingFraction":0.2},
                 {"window":"5h"}]},{"displayName":true,"buckets":[{"remainingFraction":1}]},
                 {"displayName":0,"buckets":"none"},"skip"]}})",
       {"a:2.5:w w 20 r=- m=10080 g=2.5 a:2.5", "a:true:w w 100 r=- m=10080 g=true a:true"}},
  });
  // The name of the user tier comes before the plan name, which is used when the tier's name is
  // empty.
  EXPECT_EQ(map("a", R"({"userStatus":{"userTier":{"name":"Ultra"},
                 "planStatus":{"planInfo":{"planName":"Pro"}}}})").plan, "Ultra");
  EXPECT_EQ(map("a", R"({"userStatus":{"userTier":{"name":""},
                 "planStatus":{"planInfo":{"planName":"Pro"}}}})").plan, "Pro");
}

// The month window is 1000 of 4000 credits, or 25 percent. The balance leaves out the refreshed
// credits because they have a window of their own: 1000 - 300 = 700. A refresh time of 0 means
// there is none.
TEST(gauges_mapping, ManusWindowsBalanceAndRenewal) {
  const Reading full = map("m", R"({"refresh_credits":300,"max_refresh_credits":300,
      "total_credits":1000,"refresh_interval":"daily","next_refresh_time":0,
      "periodic_credits":1000,"pro_monthly_credits":4000,"current_period_end":1769904000})");
  EXPECT_EQ(windows_of(full),
            (std::vector<std::string>{"m:refresh d 100 r=- m=1440 g=- m:main",
                                      "m:month mo 25 r=1769904000000 m=- g=- m:main"}));
  ASSERT_EQ(full.balances.size(), 1u);
  EXPECT_EQ(full.balances[0].id, "m:credits");
  EXPECT_EQ(full.balances[0].amount, 700);
  EXPECT_EQ(full.balances[0].unit, "credits");
  EXPECT_EQ(full.renews_at, 1769904000000.0);

  // Here 300 of 600 credits give 50 percent. A monthly allowance of 0 gives no month window, which
  // also avoids dividing by it, and a period end of 0 gives no renewal date.
  const Reading weekly = map("m", R"({"refresh_credits":300,"max_refresh_credits":600,
      "total_credits":200,"refresh_interval":"weekly","next_refresh_time":1768521600000,
      "periodic_credits":"5","pro_monthly_credits":0,"current_period_end":0})");
  EXPECT_EQ(windows_of(weekly),
            (std::vector<std::string>{"m:refresh w 50 r=1768521600000 m=10080 g=- m:main"}));
  EXPECT_EQ(weekly.balances.at(0).amount, 200);  // refresh above the total: the total
  EXPECT_FALSE(weekly.renews_at);
}

// When the period has a name, the name decides the kind and the start and end give only the
// length: from a day before now to an hour after it is 1500 minutes. Without a name the length
// decides as well, so 18000 s becomes g:5h and 7200 s becomes g:120. An unknown name without dates
// gives no window.
TEST(gauges_mapping, GrokPeriods) {
  const std::string end = std::to_string(kNowS + 3600);
  expect_windows({
      {"g", R"({"usedPercent":40,"period":"monthly"})", {"g:mo mo 60 r=- m=- g=- g:main"}},
      {"g", R"({"usedPercent":40,"period":"daily"})", {"g:d d 60 r=- m=1440 g=- g:main"}},
      {"g", R"({"usedPercent":40,"periodStart":{L},"periodEnd":)" + std::to_string(kNowS + 17999) + "}",
       {"g:5h s 60 r=" + std::to_string((kNowS + 17999) * 1000) + " m=300 g=- g:main"}},
      {"g", R"({"usedPercent":40,"periodStart":)" + std::to_string(kNowS - 3600) +
                R"(,"periodEnd":)" + std::to_string(kNowS + 3600) + "}",
       {"g:120 s 60 r=" + S3600 + " m=120 g=- g:main"}},
      {"g", R"({"usedPercent":12.5,"period":"weekly","periodStart":)" + std::to_string(kNowS - 86400) +
                R"(,"periodEnd":)" + end + "}",
       {"g:w w 87 r=" + S3600 + " m=1500 g=- g:main"}},
      {"g", R"({"usedPercent":40,"period":"unknown"})", {}},
      {"g", R"({"usedPercent":null,"period":"weekly"})", {}},
  });
  const Reading r = map("g", R"({"usedPercent":1,"period":"weekly","tier":"Premium","periodEnd":)" +
                                 end + "}");
  EXPECT_EQ(r.plan, "Premium");
  EXPECT_EQ(r.renews_at, (kNowS + 3600) * 1000.0);
}

// The share is worked out from used and limit when the limit is above zero: 25 of 100 leaves 75,
// although gauge_pct says 90. With a limit of 0 the percentage is used instead, and 30 used leaves
// 70.
TEST(gauges_mapping, KiroCreditsBonusAndOverage) {
  expect_windows({
      {"kiro", R"({"used":50,"limit":0,"gauge_pct":30})", {"kiro:credits mo 70 r=- m=- g=- kiro:main"}},
      {"kiro", R"({"used":25,"limit":100,"gauge_pct":90,"resets_at":1769904000000})",
       {"kiro:credits mo 75 r=1769904000000 m=- g=- kiro:main"}},
      {"kiro", R"({"used":null,"limit":null,"gauge_pct":null})", {}},
  });
  const Reading depleted = map("kiro", R"({"used":50,"limit":50,"plan":"KIRO FREE"})");
  EXPECT_EQ(windows_of(depleted),
            (std::vector<std::string>{"kiro:credits mo 0 r=- m=- g=- kiro:main"}));
  EXPECT_EQ(depleted.detail, (std::vector<std::string>{"credits_depleted"}));
  EXPECT_EQ(depleted.plan, "KIRO FREE");

  // the word stays although the ended window goes
  const Reading ended = map("kiro", R"({"used":50,"limit":50,"resets_at":1000})");
  EXPECT_TRUE(ended.windows.empty());
  EXPECT_EQ(ended.detail, (std::vector<std::string>{"credits_depleted"}));
  EXPECT_FALSE(ended.renews_at);

  // The bonus left is 500 - 123.45678 = 376.54322, rounded to four decimals. Overage is an amount
  // spent, so it goes into the used list and not into the balances.
  const Reading bonus = map("kiro", R"({"bonus_used":123.45678,"bonus_limit":500,
                                        "overage_used":3.5,"resets_at":1769904000000})");
  ASSERT_EQ(bonus.balances.size(), 1u);
  EXPECT_EQ(bonus.balances[0].id, "kiro:bonus");
  EXPECT_DOUBLE_EQ(bonus.balances[0].amount, 376.5432);
  ASSERT_EQ(bonus.used.size(), 1u);
  EXPECT_EQ(bonus.used[0].id, "kiro:overage");
  EXPECT_EQ(bonus.used[0].amount, 3.5);
  EXPECT_EQ(bonus.used[0].period, WindowKind::mo);
  EXPECT_EQ(bonus.renews_at, 1769904000000.0);
  // More bonus used than granted leaves 0, not a negative balance.
  EXPECT_EQ(map("kiro", R"({"bonus_used":600,"bonus_limit":500})").balances.at(0).amount, 0);
}

// A count belongs to the month named in the reading, so it is dropped when that is not the month
// of now or is missing. Zero premium requests are left out beside AI credits, but shown when they
// are the only count.
TEST(gauges_mapping, CopilotCountsOnlyTheCurrentMonth) {
  struct Case {
    std::string reading;
    std::vector<std::string> used;  // id=amount
  };
  const Case cases[] = {
      {R"({"month":"2026-01","ai_credits":{"used":12.5},"premium_requests":{"used":" 87 "}})",
       {"copilot:ai-credits=12.5", "copilot:premium-requests=87"}},
      {R"({"month":"2026-01","ai_credits":{"used":3},"premium_requests":{"used":0}})",
       {"copilot:ai-credits=3"}},
      {R"({"month":"2026-01","ai_credits":null,"premium_requests":{"used":0}})",
       {"copilot:premium-requests=0"}},
      {R"({"month":"2025-12","ai_credits":{"used":3},"premium_requests":{"used":5}})", {}},
      {R"({"ai_credits":{"used":3}})", {}},
      {R"({"month":"2026-01","ai_credits":{"used":"lots"}})", {}},
  };
  for (const auto& c : cases) {
    const Reading r = map("copilot", c.reading);
    std::vector<std::string> used;
    // Both the id and the amount go into the text, so a wrong order fails as well as a wrong
    // number.
    for (const auto& u : r.used) used.push_back(u.id + "=" + number_text(u.amount));
    EXPECT_EQ(used, c.used) << c.reading;
    EXPECT_TRUE(r.windows.empty());
    // The renewal date is the start of the next month. It is set only when something was counted,
    // so an outdated reading does not announce one.
    if (c.used.empty())
      EXPECT_FALSE(r.renews_at) << c.reading;
    else
      EXPECT_EQ(r.renews_at, 1769904000000.0) << c.reading;
  }
}

// Nothing left of 100 gives a window at 0 percent and the word credits_depleted. The top-up is
// rounded to two decimals, so 4.256 becomes 4.26.
TEST(gauges_mapping, JetbrainsMonthlyAndTopUp) {
  const Reading r = map("jetbrains", R"({"left":0,"limit":100,"mins":43200,
      "resets_at":1769904000000,"topup_left":4.256})");
  EXPECT_EQ(windows_of(r), (std::vector<std::string>{
                               "jetbrains:monthly mo 0 r=1769904000000 m=43200 g=- jetbrains:main"}));
  EXPECT_EQ(r.detail, (std::vector<std::string>{"credits_depleted"}));
  ASSERT_EQ(r.balances.size(), 1u);
  EXPECT_EQ(r.balances[0].amount, 4.26);
  EXPECT_EQ(r.renews_at, 1769904000000.0);

  // a dropped window adds no word; no top-up of 0
  const Reading ended = map("jetbrains", R"({"left":0,"limit":100,"resets_at":1000,"topup_left":0})");
  EXPECT_TRUE(ended.windows.empty());
  EXPECT_TRUE(ended.detail.empty());
  EXPECT_TRUE(ended.balances.empty());
}

// A source is looked up by its alias, not by its provider id. Mappings for keyed sources can be
// installed and removed while the program runs; Manus refuses one because it has a built-in
// mapping.
TEST(gauges_mapping, DispatchAndKeyedRegistration) {
  EXPECT_FALSE(gauges_for_source("c", Json::array(), kNow));
  EXPECT_FALSE(gauges_for_source("claude", Json::object(), kNow));  // aliases, not ids
  EXPECT_FALSE(gauges_for_source("nobody", Json::object(), kNow));
  EXPECT_FALSE(gauges_for_source("kimi", Json::object(), kNow));  // nothing installed yet

  EXPECT_FALSE(set_keyed_mapping("manus", [](const Json&, std::int64_t) { return Reading{}; }));
  ASSERT_TRUE(set_keyed_mapping("kimi", [](const Json& reading, std::int64_t now) {
    Reading r;
    r.balances.push_back({"kimi:balance", reading.value("available", 0.0), "money", "USD"});
    r.renews_at = double(now);
    return r;
  }));
  auto r = gauges_for_source("kimi", Json{{"available", 4.5}}, kNow);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->balances.at(0).amount, 4.5);
  EXPECT_EQ(r->renews_at, double(kNow));
  // The installed mapping calls value() on the reading, which throws for an array. The type is
  // therefore checked before the mapping is reached.
  EXPECT_FALSE(gauges_for_source("kimi", Json::array(), kNow));
  // An empty function removes the mapping. The table belongs to the process, and a later test
  // expects Kimi to have none.
  ASSERT_TRUE(set_keyed_mapping("kimi", {}));
  EXPECT_FALSE(gauges_for_source("kimi", Json::object(), kNow));
}

// ---- error texts and cards ----

TEST(gauges_cards, ErrorTextsToStates) {
  struct Case {
    const char* text;
    CardState want;
  };
  const Case cases[] = {
      {"Kiro CLI is not installed", CardState::not_detected},
      {"Antigravity is not running", CardState::not_running},
      {"kiro: NOT LOGGED IN", CardState::auth_needed},
      {"OpenRouter key not accepted", CardState::auth_needed},
      {"copilot: needs scope read:user", CardState::auth_needed},
      {"grok: Authentication Required", CardState::auth_needed},
      {"kiro: plan managed by admin", CardState::managed_by_org},
      {"copilot: no personal Copilot billing", CardState::managed_by_org},
      {"grok: format changed, method not found", CardState::format_changed},
      {"MiniMax: unexpected answer, fields data", CardState::format_changed},
      {"no limits", CardState::format_changed},
      {"codex timed out", CardState::error},
      // the earlier group wins
      {"not installed, not signed in", CardState::not_detected},
  };
  for (const auto& c : cases)
    EXPECT_EQ(card_state_for(classify_error_text(c.text)), c.want) << c.text;
}

// Holds the inputs of build_gauges in their empty state, so a test fills in just the rows it is
// about. The braces matter: they start the entries and flags from defined values. Each build uses
// the same fixed time.
struct CardFixture {
  SourceResults results{};
  RunEntries entries{};
  ProviderFlags detected{};
  Json settings = Json::object();

  std::vector<ProviderCard> build() {
    return build_gauges(provider_table(), results, entries, kNow, detected, settings);
  }
};

// Every provider gets a card even when nothing is known about it, and its position equals its
// table index. The card's id is the alias and its name is the provider id, which is easy to mix
// up.
TEST(gauges_cards, FourteenCardsInTableOrder) {
  CardFixture f;
  // Visibility comes from two places: the providers object and, for Grok, a top-level switch whose
  // false means hide. A source named in neither stays automatic.
  f.settings = Json::parse(R"({"providers":{"kimi":"hide","copilot":"show"},"grok":false})");
  const auto cards = f.build();
  ASSERT_EQ(cards.size(), kProviderCount);
  for (std::size_t i = 0; i < kProviderCount; ++i) {
    EXPECT_EQ(cards[i].id, provider_table()[i].alias);
    EXPECT_EQ(cards[i].name, provider_table()[i].id);
    EXPECT_EQ(cards[i].kind, provider_table()[i].kind);
    EXPECT_EQ(cards[i].state, CardState::not_detected);
    EXPECT_FALSE(cards[i].reading);
  }
  EXPECT_EQ(cards[kKimi].visibility, VisibilityMode::hide);
  EXPECT_EQ(cards[kCopilot].visibility, VisibilityMode::show);
  EXPECT_EQ(cards[kGrok].visibility, VisibilityMode::hide);
  EXPECT_EQ(cards[kManus].visibility, VisibilityMode::automatic);

  f.settings = nullptr;  // settings that did not parse: every source auto
  EXPECT_EQ(f.build()[kKimi].visibility, VisibilityMode::automatic);
}

// Each row carries a different mix of reading, error and age. An entry from the current run takes
// precedence over the stored result, and an error decides the state even when a reading is there
// to be shown.
TEST(gauges_cards, ErrorsAgesAndStates) {
  CardFixture f;
  const Json claude = Json::parse(R"({"fiveHour":{"used_percentage":10},"ageSeconds":25.9})");
  // codex: reading and error; the state comes from the error, the reading stays
  f.results[kCodex] = {Json::parse(R"({"rateLimits":{}})"), "codex: not logged in", 40};
  // claude: the run's error wins over the result's; its age comes from ageSeconds
  f.results[kClaude] = {claude, "older text", std::nullopt};
  f.entries[kClaude] = {"not signed in", std::nullopt};
  // antigravity: an empty run error hides the result's, and does not fall back
  f.results[kAntigravity] = {Json::object(), "Antigravity is not running", 5};
  f.entries[kAntigravity] = {"", 7};
  // manus: no reading, an empty error text, detected: not configured
  f.results[kManus] = {std::nullopt, "", 9};
  f.detected[kManus] = true;
  // grok: a reading that is no object counts as none
  f.results[kGrok] = {Json::array(), std::nullopt, 3};
  // jetbrains: a huge whole age saturates
  f.results[kJetbrains] = {Json::parse(R"({"ageSeconds":18446744073709551615})"), std::nullopt,
                           std::nullopt};
  // kimi: a reading without a mapping: ok, detected, no reading on the card
  f.results[kKimi] = {Json::object(), std::nullopt, 30};

  const auto cards = f.build();
  EXPECT_EQ(cards[kCodex].state, CardState::auth_needed);
  ASSERT_TRUE(cards[kCodex].reading);
  EXPECT_EQ(cards[kCodex].age_s, 40);
  EXPECT_EQ(cards[kCodex].error, "codex: not logged in");

  EXPECT_EQ(cards[kClaude].state, CardState::auth_needed);
  EXPECT_EQ(cards[kClaude].error, "not signed in");
  // The reading's ageSeconds is 25.9 and is cut to whole seconds, not rounded to 26.
  EXPECT_EQ(cards[kClaude].age_s, 25);
  EXPECT_EQ(cards[kClaude].reading->windows.size(), 1u);
  EXPECT_TRUE(cards[kClaude].detected);

  EXPECT_EQ(cards[kAntigravity].state, CardState::ok);
  // An empty error text means no error, so the card must not carry an empty string that could be
  // shown as a message.
  EXPECT_FALSE(cards[kAntigravity].error);
  EXPECT_EQ(cards[kAntigravity].age_s, 7);

  // With no reading and no error, the detection flag alone separates this state from not_detected.
  EXPECT_EQ(cards[kManus].state, CardState::detected_not_configured);
  EXPECT_FALSE(cards[kManus].error);
  // The result gave an age of 9, but an age describes a reading and there is none.
  EXPECT_FALSE(cards[kManus].age_s);
  EXPECT_TRUE(cards[kManus].detected);

  EXPECT_EQ(cards[kGrok].state, CardState::not_detected);
  EXPECT_FALSE(cards[kGrok].reading);
  EXPECT_FALSE(cards[kGrok].age_s);
  EXPECT_FALSE(cards[kGrok].detected);

  // The input is 2^64 - 1, which does not fit a signed 64-bit integer. A plain conversion would
  // give -1, so the largest value is used instead.
  EXPECT_EQ(cards[kJetbrains].age_s, std::numeric_limits<std::int64_t>::max());

  // The raw reading is enough for the state ok. The card has no reading of its own because no
  // mapping is installed to turn it into windows.
  EXPECT_EQ(cards[kKimi].state, CardState::ok);
  EXPECT_TRUE(cards[kKimi].detected);
  EXPECT_FALSE(cards[kKimi].reading);
}

}  // namespace
}  // namespace bv
