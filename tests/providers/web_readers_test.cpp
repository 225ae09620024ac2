// The answer readers and gauge conversions of the six key-based sources, and the helpers
// they share, as tables of answers and what each becomes.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/files.hpp"
#include "providers/costs.hpp"
#include "providers/deepseek.hpp"
#include "providers/keyed.hpp"
#include "providers/kimi.hpp"
#include "providers/minimax.hpp"
#include "providers/openrouter.hpp"

namespace bv {
namespace {

// Json::parse throws on malformed text, so a slip in a table fails the test instead of passing as
// an empty answer.
Json J(const char* text) { return Json::parse(text); }

// 2026-01-15T10:30:00Z
constexpr std::int64_t kNow = 1768473000000;

// The helpers take pointers to values, hence the named constants. A positive number has to be a
// JSON number above 0, so "5" is refused. A currency code is trimmed and put in capitals and has
// to be three letters: the euro sign is three bytes in UTF-8, so a check of the length alone would
// let it through.
TEST(KeyedHelpers, NumbersCurrenciesAndWords) {
  const Json five = 5, zero = 0, minus = -3, text = "5", eur = " eur ", euro = "\u20ac", usd1 = "usd1";
  EXPECT_EQ(json_positive_number(&five), 5.0);
  EXPECT_EQ(json_positive_number(&zero), std::nullopt);
  EXPECT_EQ(json_positive_number(&minus), std::nullopt);
  EXPECT_EQ(json_positive_number(&text), std::nullopt);
  EXPECT_EQ(currency_code(&eur), "EUR");
  EXPECT_EQ(currency_code(&euro), std::nullopt);
  EXPECT_EQ(currency_code(&usd1), std::nullopt);
  const Json four = "usdt";
  EXPECT_EQ(currency_code(&four), std::nullopt);

  // An empty error.code ends the search: the top-level "later" is not used in its place. Numbers
  // pass through the same character filter as words, so -5 gives "5" and 2.5 gives "25". Booleans
  // and plain error strings give no detail.
  const struct {
    const char* answer;
    const char* detail;
  } details[] = {
      {R"({"error":{"type":"invalid_request"}})", "invalid_request"},
      {R"({"error":{"code":""},"code":"later"})", ""},
      {R"({"base_resp":{"status_code":1004}})", "1004"},
      {R"({"code":-5})", "5"},
      {R"({"code":2.5})", "25"},
      {R"({"error":"plain","code":true})", ""},
      {R"([1])", ""},
  };
  for (const auto& c : details) EXPECT_EQ(error_detail(J(c.answer)), c.detail) << c.answer;

  // Names are sorted, and only the first field that holds an object, or a list starting with one,
  // is opened: "z" is listed but its "q" is not. An empty object gives empty text, while a value
  // that is not an object gives "none".
  const struct {
    const char* answer;
    const char* shape;
  } shapes[] = {
      {R"({})", ""},
      {R"({"a":[]})", "a"},
      {R"({"a":[1],"b":{"c":1}})", "a,b / b: c"},
      {R"({"x-y":1})", "xy"},
      {R"({"data":[{"b":1,"a":2}],"has_more":false,"z":{"q":1}})", "data,has_more,z / data[0]: a,b"},
      {R"("text")", "none"},
  };
  for (const auto& c : shapes) EXPECT_EQ(answer_shape(J(c.answer)), c.shape) << c.answer;
  EXPECT_EQ(field_list(J("[]")), "none");
  // Words are cut at 40 characters, so 50 letters come back as 40.
  EXPECT_EQ(sanitize_word(std::string(50, 'a')).size(), 40u);
}

// The label is handed to the reader as its third argument. For Kimi it decides the currency:
// "intl" gives USD and "cn" gives CNY.
struct ReaderCase {
  const char* answer;
  long status;
  const char* label;
  const char* outcome;  // the reading as JSON, or "!" + the error text
};

using Reader = std::expected<Json, std::string> (*)(const Json&, long, std::string_view);

// Runs one row and compares either the error text or the whole reading. ASSERT_ macros return from
// the function they stand in, which is why this one returns void; a failed row ends here and the
// caller's loop goes on with the next.
void check_reader(Reader reader, const ReaderCase& c) {
  SCOPED_TRACE(std::string(c.answer) + " " + std::to_string(c.status));
  auto got = reader(J(c.answer), c.status, c.label);
  const std::string want = c.outcome;
  if (want.starts_with("!")) {
    ASSERT_FALSE(got) << got->dump();
    EXPECT_EQ(got.error(), want.substr(1));
  } else {
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(*got, J(c.outcome));
  }
}

TEST(CostReports, AnswersTotalTheMonthPerCurrency) {
  // Amounts come in hundredths: "1234.5" becomes 12.345 and 100 becomes 1. The amount "x" and the
  // bucket dated "soon" are left out without failing the answer. Currencies keep the order in
  // which they first appear. A dated bucket without results still makes a reading, USD 0, but an
  // answer without a dated bucket is an error. A further page is refused, since the total would be
  // too low.
  const ReaderCase anthropic[] = {
      {R"({"data":[{"starting_at":"2026-01-01T00:00:00Z","results":[{"amount":"1234.5","currency":"USD"}]}]})",
       200, "intl", R"({"month":"2026-01","costs":[{"currency":"USD","amount":12.345}]})"},
      {R"({"data":[{"starting_at":"2026-01-02T00:00:00Z","results":[{"amount":100,"currency":"eur"}]},
                   {"starting_at":"2025-12-31T00:00:00Z","results":[{"amount":50,"currency":"USD"},
                                                                    {"amount":"x","currency":"USD"}]},
                   {"starting_at":"soon","results":[{"amount":999,"currency":"USD"}]}]})",
       200, "intl",
       R"({"month":"2025-12","costs":[{"currency":"EUR","amount":1},{"currency":"USD","amount":0.5}]})"},
      {R"({"data":[{"starting_at":"2026-01-01","results":[]}]})", 200, "intl",
       R"({"month":"2026-01","costs":[{"currency":"USD","amount":0}]})"},
      {R"({"data":[{"starting_at":"2026-01-01","results":[]}],"has_more":true})", 200, "intl",
       "!anthropic: unexpected answer, more than one page"},
      {R"({"data":[],"has_more":false})", 200, "intl",
       "!Anthropic: unexpected answer, fields data,has_more"},
      {R"({"data":[{"start":1}]})", 200, "intl",
       "!Anthropic: unexpected answer, fields data / data[0]: start"},
      {R"({"error":{"type":"authentication_error"}})", 401, "intl", "!Anthropic key not accepted"},
      {R"({"error":{"type":"overloaded_error"}})", 529, "intl", "!Anthropic: HTTP 529 overloaded_error"},
      {"null", 502, "intl", "!Anthropic: HTTP 502"},
  };
  for (const auto& c : anthropic) check_reader(read_anthropic_costs, c);

  // Here amounts are whole units inside an object, as a number or as text: 0.5 and "0.5" add up to
  // 1. Totals are rounded to four decimals, so 0.123456 gives 0.1235 and 2.00005 gives 2.0001, and
  // the bare 0.5 is left out. start_time has to be a number; as text it does not date the bucket,
  // and the answer is refused.
  const ReaderCase openai[] = {
      {R"({"data":[{"start_time":1767225600,"results":[{"amount":{"value":0.5,"currency":"usd"}}]},
                   {"start_time":1767312000,"results":[{"amount":{"value":"0.5","currency":"usd"}}]}]})",
       200, "intl", R"({"month":"2026-01","costs":[{"currency":"USD","amount":1}]})"},
      {R"({"data":[{"start_time":1767225600,"results":[{"amount":{"value":0.123456,"currency":"usd"}},
                                                      {"amount":{"value":2.00005,"currency":"eur"}},
                                                      {"amount":0.5}]}]})",
       200, "intl",
       R"({"month":"2026-01","costs":[{"currency":"USD","amount":0.1235},{"currency":"EUR","amount":2.0001}]})"},
      {R"({"data":[{"start_time":"1767225600"}]})", 200, "intl",
       "!OpenAI: unexpected answer, fields data / data[0]: start_time"},
      {R"({"data":[{"start_time":1767225600}],"has_more":true})", 200, "intl",
       "!openai: unexpected answer, more than one page"},
      {R"({"error":{"code":"invalid_api_key"}})", 403, "intl", "!OpenAI key not accepted"},
  };
  for (const auto& c : openai) check_reader(read_openai_costs, c);
}

TEST(CostReports, QueriesAskForTheCurrentUtcMonth) {
  // 2026-12-31T23:30:00-01:00 is already January in UTC.
  const std::int64_t new_year = 1798763400000;
  // new_year is 00:30 UTC on 1 January 2027, so both queries start at that day's midnight,
  // 1798761600. With buckets of one day, a limit of 31 holds the longest month on one page, which
  // the readers need because they refuse a second.
  EXPECT_EQ(openai_costs_query(new_year), "?start_time=1798761600&bucket_width=1d&limit=31");
  EXPECT_EQ(anthropic_costs_query(new_year),
            "?starting_at=2027-01-01T00:00:00Z&bucket_width=1d&limit=31");
  // Going back 1800001 ms lands one millisecond before midnight. The month is then December again
  // and starts at 1796083200, 31 days earlier.
  EXPECT_EQ(openai_costs_query(new_year - 1800001), "?start_time=1796083200&bucket_width=1d&limit=31");
}

// kNow lies in January 2026, so the 2026-01 reading shows and the 2025-12 one gives no spend. The
// currency "x" is dropped, while the amount "2" given as text is read as a number. The EUR entry
// has its code in the id, which keeps it apart from the USD one.
TEST(CostReports, SpendShowsOnlyTheCurrentMonth) {
  const Json reading =
      J(R"({"month":"2026-01","costs":[{"currency":"USD","amount":3},{"currency":"x","amount":1},
                                       {"currency":"EUR","amount":"2"}]})");
  Reading got = costs_to_spend("openai", reading, kNow);
  ASSERT_EQ(got.spend.size(), 2u);
  EXPECT_EQ(got.spend[0].id, "openai:month");
  EXPECT_EQ(got.spend[0].currency, "USD");
  EXPECT_EQ(got.spend[0].period, WindowKind::mo);
  EXPECT_EQ(got.spend[1].id, "openai:month:EUR");
  EXPECT_EQ(got.spend[1].amount, 2);
  // A November reading once December has come.
  EXPECT_TRUE(costs_to_spend("anthropic", J(R"({"month":"2025-12","costs":[{"currency":"USD","amount":3}]})"),
                             kNow)
                  .spend.empty());
}

TEST(Minimax, RemainsBecomeBucketsAndWindows) {
  // The body's status code counts even under HTTP 200: 1004 and 2049 mean a refused key, and
  // another whole number such as -77 is reported without its sign. 1.5 is not a whole number and
  // is ignored. An entry needs a model name and some figure: the nameless one makes the answer
  // unreadable, and "x" is left out. A start_time of 0 becomes null.
  const ReaderCase cases[] = {
      {R"({"base_resp":{"status_code":1004}})", 200, "intl", "!MiniMax key not accepted"},
      {R"({"base_resp":{"status_code":2049}})", 200, "cn", "!MiniMax key not accepted"},
      {R"({"base_resp":{"status_code":-77}})", 200, "cn", "!minimax: error 77"},
      {R"({"base_resp":{"status_code":1.5},"model_remains":[]})", 200, "cn",
       R"({"plan":null,"buckets":[]})"},
      {R"({"model_remains":[{"current_interval_remaining_percent":5}]})", 200, "intl",
       "!MiniMax: unexpected answer, fields model_remains / model_remains[0]: current_interval_remaining_percent"},
      {R"({"model_remains":[{"model_name":"General","current_interval_remaining_percent":37.5,
            "current_weekly_remaining_percent":80,"start_time":0,"end_time":1768485600000,
            "weekly_end_time":1768780800000},{"model_name":"x"}],"plan_name":" Plus "})",
       200, "intl",
       R"({"plan":"Plus","buckets":[{"name":"General","five":37.5,"five_start":null,"five_end":1768485600000,
            "week":80,"week_end":1768780800000}]})"},
      {R"({"error":{"code":"busy"}})", 503, "intl", "!MiniMax: HTTP 503 busy"},
  };
  for (const auto& c : cases) check_reader(read_minimax_remains, c);

  const struct {
    double five;
    Json start, end;
    std::uint32_t left;
    // The expected window length in minutes. It is end minus start, cut to whole minutes: 17001000
    // ms is 283.35 minutes and gives 283. Without a start, or with one after the end, it is the
    // nominal 300.
    double mins;
  } fives[] = {
      {99.9999999995, 1768467600000, 1768485600000, 100, 300},
      {-5, 1768467600000, 1768478400000, 0, 180},
      {250, 1768467600000, 1768484601000, 100, 283},
      {37.5, 1768490000000, 1768485600000, 37, 300},
      {37.5, nullptr, 1768485600000, 37, 300},
  };
  // left_pct is kept within 0 to 100, so -5 gives 0 and 250 gives 100. It is rounded down, 37.5 to
  // 37, with a small tolerance so that 99.9999999995 counts as 100 and not 99.
  for (const auto& c : fives) {
    // The innermost braces are one bucket object and the pair around it makes the list. With
    // "week" null, the bucket gives just its five-hour window.
    Json reading = {{"buckets", {{{"name", "general-pro"}, {"five", c.five}, {"five_start", c.start},
                                  {"five_end", c.end}, {"week", nullptr}}}}};
    Reading got = minimax_windows(reading, kNow);
    ASSERT_EQ(got.windows.size(), 1u) << c.five;
    EXPECT_EQ(got.windows[0].id, "minimax:general-pro:5h");
    EXPECT_EQ(got.windows[0].left_pct, c.left);
    EXPECT_EQ(got.windows[0].mins, c.mins) << c.five;
    EXPECT_EQ(got.windows[0].group, "general-pro");
  }
  // A General bucket has no group label; a week that has ended is left out.
  Reading got = minimax_windows(J(R"({"plan":"Max","buckets":[{"name":"General","five":62,"five_end":1768485600000,
                                       "week":80,"week_end":1768000000000}]})"),
                                kNow);
  // The week ended at 1768000000000, before kNow (1768473000000), so one window is left. It
  // appears even though the bucket has no five_start.
  ASSERT_EQ(got.windows.size(), 1u);
  EXPECT_EQ(got.windows[0].id, "minimax:General:5h");
  EXPECT_EQ(got.windows[0].group, std::nullopt);
  EXPECT_EQ(got.windows[0].group_id, "minimax:General");
  EXPECT_EQ(got.plan, "Max");
}

TEST(Balances, KimiDeepseekAndOpenrouterAnswers) {
  // Kimi balances have to be JSON numbers: the cash "1" becomes null, and an available balance
  // given as text makes the whole answer unreadable. A negative balance is valid and kept. A
  // non-zero code is an error even when a balance stands beside it.
  const ReaderCase kimi[] = {
      {R"({"code":0,"data":{"available_balance":49.58,"voucher_balance":0,"cash_balance":"1"}})", 200, "intl",
       R"({"available":49.58,"voucher":0,"cash":null,"currency":"USD"})"},
      {R"({"code":0,"data":{"available_balance":-1.5}})", 200, "cn",
       R"({"available":-1.5,"voucher":null,"cash":null,"currency":"CNY"})"},
      {R"({"code":0,"data":{"available_balance":"12"}})", 200, "cn",
       "!Kimi: unexpected answer, fields code,data / data: available_balance"},
      {R"({"code":-12,"data":{"available_balance":1}})", 200, "intl", "!kimi: error 12"},
      {R"({"error":{"type":"invalid_authentication_error"}})", 401, "intl", "!Kimi key not accepted"},
  };
  for (const auto& c : kimi) check_reader(read_kimi_balance, c);

  // Unlike Kimi, DeepSeek sends its amounts as text, so "110.00" is read as 110. An entry without
  // a total is dropped. An empty list is a valid answer, but a list whose entries all drop out is
  // an error. "yes" is not a boolean and gives null.
  const ReaderCase deepseek[] = {
      {R"({"is_available":true,"balance_infos":[]})", 200, "intl", R"({"is_available":true,"balances":[]})"},
      {R"({"is_available":"yes","balance_infos":[{"currency":"usd","total_balance":"110.00","granted_balance":"0"},
                                               {"currency":"CNY"}]})",
       200, "intl",
       R"({"is_available":null,"balances":[{"currency":"USD","total":110,"granted":0,"topped_up":null}]})"},
      {R"({"balance_infos":[{"currency":"USD"}]})", 200, "intl",
       "!DeepSeek: unexpected answer, fields balance_infos / balance_infos[0]: currency"},
      {R"({"error":{"code":"x"}})", 500, "intl", "!DeepSeek: HTTP 500 x"},
  };
  for (const auto& c : deepseek) check_reader(read_deepseek_balance, c);

  // The first budget with the scope key_limit decides the reset time, even when its date cannot be
  // read: "nope" gives null although a later one has a date. Other scopes are passed over. A null
  // limit is fine as long as there is a usage figure; with neither, the answer is refused.
  const ReaderCase openrouter[] = {
      {R"({"data":{"limit":10,"limit_remaining":2.5,"limit_reset":"Weekly ","usage":7.5,
                   "budgets":[{"scope":"key_limit","resets_at":"nope"},{"scope":"key_limit","resets_at":"2026-01-19"}]}})",
       200, "intl",
       R"({"limit":10,"limit_remaining":2.5,"limit_reset":"weekly","resets_at":null,"usage":7.5,"usage_monthly":null})"},
      {R"({"data":{"limit":null,"usage":3.2,"budgets":[{"scope":"other"},{"scope":"key_limit","resets_at":"2026-01-19"}]}})",
       200, "intl",
       R"({"limit":null,"limit_remaining":null,"limit_reset":null,"resets_at":1768780800000,"usage":3.2,"usage_monthly":null})"},
      {R"({"data":{"label":"k"}})", 200, "intl", "!OpenRouter: unexpected answer, fields data / data: label"},
  };
  for (const auto& c : openrouter) check_reader(read_openrouter_key, c);
}

TEST(Balances, ConversionsAddBalancesWindowsAndDepletion) {
  // Depletion follows the available amount alone: 0 sets the detail although the voucher still
  // holds 5.
  Reading kimi = kimi_balances(J(R"({"available":0,"voucher":5,"currency":"CNY"})"), kNow);
  ASSERT_EQ(kimi.balances.size(), 1u);
  EXPECT_EQ(kimi.balances[0].id, "kimi:balance");
  EXPECT_EQ(kimi.balances[0].currency, "CNY");
  EXPECT_EQ(kimi.balances[0].unit, "money");
  EXPECT_EQ(kimi.detail, std::vector<std::string>{"credits_depleted"});
  EXPECT_TRUE(kimi_balances(J(R"({"available":3,"currency":"USD"})"), kNow).detail.empty());

  // DeepSeek's own is_available decides about depletion, not the amounts: false with a total of 5
  // counts as depleted, and true with a total of 0 does not. The conversion expects totals that
  // are already numbers, so the "1" given as text is dropped.
  Reading deepseek = deepseek_balances(
      J(R"({"is_available":false,"balances":[{"currency":"USD","total":5},{"currency":"CNY","total":"1"}]})"), kNow);
  ASSERT_EQ(deepseek.balances.size(), 1u);
  EXPECT_EQ(deepseek.balances[0].id, "deepseek:USD");
  EXPECT_EQ(deepseek.detail, std::vector<std::string>{"credits_depleted"});
  EXPECT_TRUE(deepseek_balances(J(R"({"is_available":true,"balances":[{"currency":"USD","total":0}]})"), kNow)
                  .detail.empty());

  // A limit with a reset period becomes a window: 2.5 of 10 leaves 25 percent, and a week is 7 *
  // 24 * 60 = 10080 minutes. Usage goes to spend without a period.
  Reading weekly = openrouter_gauges(
      J(R"({"limit":10,"limit_remaining":2.5,"limit_reset":"weekly","resets_at":1768780800000,"usage":7.5})"), kNow);
  ASSERT_EQ(weekly.windows.size(), 1u);
  EXPECT_EQ(weekly.windows[0].id, "openrouter:key");
  EXPECT_EQ(weekly.windows[0].kind, WindowKind::w);
  EXPECT_EQ(weekly.windows[0].left_pct, 25u);
  EXPECT_EQ(weekly.windows[0].mins, 10080.0);
  EXPECT_EQ(weekly.windows[0].group_id, "openrouter:main");
  ASSERT_EQ(weekly.spend.size(), 1u);
  EXPECT_EQ(weekly.spend[0].id, "openrouter:usage");
  EXPECT_EQ(weekly.spend[0].period, std::nullopt);

  // Without a limit there is nothing to measure against, so only the spend remains.
  Reading spend_only = openrouter_gauges(J(R"({"limit":null,"usage":3.2})"), kNow);
  EXPECT_TRUE(spend_only.windows.empty() && spend_only.balances.empty());
  EXPECT_EQ(spend_only.spend.size(), 1u);
  // A limit of 0 gives no balance and is not reported as depleted, although nothing remains.
  Reading zero_limit = openrouter_gauges(J(R"({"limit":0,"limit_remaining":0})"), kNow);
  EXPECT_TRUE(zero_limit.balances.empty() && zero_limit.detail.empty());
  // A limit that does not reset cannot be a window. What is left is shown as a balance instead,
  // and 0 of 20 marks the credits as depleted.
  Reading left = openrouter_gauges(J(R"({"limit":20,"limit_remaining":0,"limit_reset":null})"), kNow);
  ASSERT_EQ(left.balances.size(), 1u);
  EXPECT_EQ(left.balances[0].id, "openrouter:key-left");
  EXPECT_EQ(left.balances[0].amount, 0);
  EXPECT_EQ(left.detail, std::vector<std::string>{"credits_depleted"});
  Reading monthly = openrouter_gauges(J(R"({"limit":20,"limit_remaining":5,"limit_reset":"monthly"})"), kNow);
  ASSERT_EQ(monthly.windows.size(), 1u);
  EXPECT_EQ(monthly.windows[0].kind, WindowKind::mo);
  // Months differ in length, so a monthly window has no fixed number of minutes.
  EXPECT_EQ(monthly.windows[0].mins, std::nullopt);
}

// The readings the refresh tests start from are what the readers make of realistic answers.
TEST(KeyedFixtures, RealisticAnswersGiveTheFixtureReadings) {
  // The answers carry fields that the readers do not need, such as usage_daily or next_page, and
  // these must not change the result. The Anthropic row adds up over two days: 4000 + 821
  // hundredths make 48.21 USD, beside 3.5 EUR. The OpenAI row adds the number 10.0 and the text
  // "2.3456" to 12.3456.
  const struct {
    const char* source;
    Reader reader;
    const char* answer;
    const char* label;
  } cases[] = {
      {"openrouter", read_openrouter_key,
       R"({"data":{"label":"sk-or-v1-7c1...e2f","limit":20,"limit_remaining":12.5,"limit_reset":"monthly",
           "usage":7.5,"usage_daily":0.4,"usage_weekly":2.1,"usage_monthly":7.5,"is_free_tier":false,
           "budgets":[{"scope":"key_limit","resets_at":"2026-02-01"}]}})",
       "intl"},
      {"deepseek", read_deepseek_balance,
       R"({"is_available":true,"balance_infos":[{"currency":"USD","total_balance":"104.37",
           "granted_balance":"0.00","topped_up_balance":"104.37"}]})",
       "intl"},
      {"kimi", read_kimi_balance,
       R"({"code":0,"data":{"available_balance":49.58,"voucher_balance":0,"cash_balance":49.58},
           "scode":"0x0","status":true})",
       "intl"},
      {"minimax", read_minimax_remains,
       R"({"model_remains":[{"model_name":"General","start_time":1768467600000,"end_time":1768485600000,
           "remains_time":12600000,"current_interval_remaining_percent":62,
           "current_weekly_remaining_percent":80,"weekly_end_time":1768780800000},
          {"model_name":"speech-hd","current_weekly_remaining_percent":95.5,"weekly_end_time":1768780800000}],
          "plan_name":"Plus","base_resp":{"status_code":0,"status_msg":"success"}})",
       "intl"},
      {"openai", read_openai_costs,
       R"({"object":"page","data":[
           {"object":"bucket","start_time":1767225600,"end_time":1767312000,
            "results":[{"object":"organization.costs.result","amount":{"value":10.0,"currency":"usd"}}]},
           {"object":"bucket","start_time":1767312000,"end_time":1767398400,
            "results":[{"object":"organization.costs.result","amount":{"value":"2.3456","currency":"usd"}}]}],
          "has_more":false,"next_page":null})",
       "intl"},
      {"anthropic", read_anthropic_costs,
       R"({"data":[{"starting_at":"2026-01-01T00:00:00Z","ending_at":"2026-01-02T00:00:00Z",
            "results":[{"amount":"4000","currency":"USD"},{"amount":"350","currency":"EUR"}]},
           {"starting_at":"2026-01-02T00:00:00Z","ending_at":"2026-01-03T00:00:00Z",
            "results":[{"amount":"821","currency":"USD"}]}],"has_more":false,"next_page":null})",
       "intl"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    auto got = c.reader(J(c.answer), 200, c.label);
    ASSERT_TRUE(got) << got.error();
    // The whole reading is compared, so a field added to or renamed in a reader has to be changed
    // in its fixture as well, which keeps the refresh tests on what the reader really gives.
    EXPECT_EQ(*got, read_json_file(std::filesystem::path(BV_REFRESH_FIXTURES) / "readings" /
                                       (std::string(c.source) + ".json"),
                                   nullptr));
  }
}

}  // namespace
}  // namespace bv
