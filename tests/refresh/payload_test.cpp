// The two state payloads of the pages: exact member order, null and omitted members, the
// number form, the "snapshot" event, and golden files built from a reading of every source.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "core/files.hpp"
#include "providers/keyed_install.hpp"
#include "refresh/gauges.hpp"
#include "refresh/provider_payload.hpp"
#include "refresh/ui_payload.hpp"
#include "shell/memory/memory_shell.hpp"

#ifndef BV_REFRESH_TEST_DIR
#error "BV_REFRESH_TEST_DIR must name tests/refresh"
#endif

namespace bv {
namespace {

namespace fs = std::filesystem;

// Milliseconds since the epoch. Every reading age and reset time in the golden runs is judged
// against this fixed clock, so the golden files do not depend on the day the tests run.
constexpr std::int64_t kNow = 1768473000000;  // 2026-01-15T10:30:00Z

// Sets the three identity members and leaves the rest at their defaults. The expected texts rely
// on those defaults: visibility "auto", detected false, and null for reading, age and error.
ProviderCard bare_card(const char* alias, const char* id, ProviderKind kind) {
  ProviderCard card;
  card.id = alias;
  card.name = id;
  card.kind = kind;
  return card;
}

TEST(payload_providers, EmptyListIsAnEmptyArray) { EXPECT_EQ(provider_state_json({}), "[]"); }

// Compares the whole text at once, so a moved, renamed or extra member fails as surely as a wrong
// value. The three cards cover a full reading, no reading, and a reading that holds little but a
// "used" list.
TEST(payload_providers, MemberOrderNullsAndOmissions) {
  ProviderCard full = bare_card("x", "codex", ProviderKind::local_cli);
  full.state = CardState::ok;
  full.visibility = VisibilityMode::show;
  full.detected = true;
  full.age_s = 40;
  full.error = "codex: slow";
  Reading r;
  r.plan = "plus";
  // The two windows are complementary: this one has a reset time and minutes but no group, the
  // next has a group but neither of the others. Each absent value must be written as null, not
  // left out.
  r.windows.push_back({"x:codex:300", WindowKind::s, 62, 1768480800000.0, std::nullopt, 300.0,
                       "x:codex"});
  // Zero percent left is a real value and must come out as 0, not as null.
  r.windows.push_back({"x:r:10080", WindowKind::w, 0, std::nullopt, "Review", std::nullopt, "x:r"});
  // A balance without a currency drops the member altogether, unlike the window's null members.
  // The next balance has one and writes it last.
  r.balances.push_back({"x:resets", 700.0, "resets", std::nullopt});
  r.balances.push_back({"kimi:balance", 12.5, "money", "USD"});
  r.spend.push_back({"openai:month", 0.1235, "USD", WindowKind::mo});
  // A spend without a period writes "period":null, so an absent optional is handled member by
  // member and not by one common rule.
  r.spend.push_back({"openrouter:usage", 7.5, "USD", std::nullopt});
  r.detail = {"credits_depleted"};
  // The reading's "used" list is still empty here, and the expected text has no "used" member for
  // this card, although empty windows, balances and spend on the third card are written as [].
  full.reading = r;

  // a card without a reading writes no age, whatever the card holds
  ProviderCard empty = bare_card("m", "manus", ProviderKind::user_key);
  empty.state = CardState::detected_not_configured;
  empty.detected = true;
  empty.age_s = 12;

  ProviderCard used = bare_card("copilot", "copilot", ProviderKind::local_cli);
  used.state = CardState::auth_needed;
  used.visibility = VisibilityMode::hide;
  // The optional has to hold a Reading before the next lines reach into it with ->. This card sets
  // no age, so "ageS" is null even though a reading is present.
  used.reading = Reading{};
  used.reading->used.push_back({"copilot:premium-requests", 87, "premium_requests", WindowKind::mo});
  used.reading->renews_at = 1769904000000.0;

  const ProviderCard cards[] = {full, empty, used};
  EXPECT_EQ(provider_state_json(cards),
            R"([{"id":"x","name":"codex","kind":"local_cli","state":"ok","visibility":"show",)"
            R"("detected":true,"reading":{"plan":"plus","windows":[)"
            R"({"id":"x:codex:300","kind":"s","leftPct":62,"resetsAt":1768480800000,"group":null,)"
            R"("mins":300,"groupId":"x:codex"},)"
            R"({"id":"x:r:10080","kind":"w","leftPct":0,"resetsAt":null,"group":"Review",)"
            R"("mins":null,"groupId":"x:r"}],)"
            R"("balances":[{"id":"x:resets","amount":700,"unit":"resets"},)"
            R"({"id":"kimi:balance","amount":12.5,"unit":"money","currency":"USD"}],)"
            R"("spend":[{"id":"openai:month","amount":0.1235,"currency":"USD","period":"mo"},)"
            R"({"id":"openrouter:usage","amount":7.5,"currency":"USD","period":null}],)"
            R"("renewsAt":null,"detail":["credits_depleted"]},"ageS":40,"error":"codex: slow"},)"
            R"({"id":"m","name":"manus","kind":"user_key","state":"detected_not_configured",)"
            R"("visibility":"auto","detected":true,"reading":null,"ageS":null,"error":null},)"
            R"({"id":"copilot","name":"copilot","kind":"local_cli","state":"auth_needed",)"
            R"("visibility":"hide","detected":false,"reading":{"plan":null,"windows":[],)"
            R"("balances":[],"spend":[],"used":[{"id":"copilot:premium-requests","amount":87,)"
            R"("unit":"premium_requests","period":"mo"}],"renewsAt":1769904000000,"detail":[]},)"
            R"("ageS":null,"error":null}])");
}

// The casts from a loop index pin the numeric order of the enumerators as well as their words:
// CardState(3) must be "auth_needed". A new enumerator needs an entry in its array and a higher
// loop bound to be covered.
TEST(payload_providers, EveryWordTableEntry) {
  const char* states[] = {"not_detected",   "detected_not_configured", "ok",    "auth_needed",
                          "format_changed", "managed_by_org",          "error", "not_running"};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(card_state_word(CardState(i)), states[i]);
  const char* kinds[] = {"local_process", "local_cli", "local_file", "user_key", "oauth_device"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(provider_kind_word(ProviderKind(i)), kinds[i]);
  const char* periods[] = {"s", "d", "w", "mo"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(window_kind_word(WindowKind(i)), periods[i]);
  EXPECT_EQ(visibility_word(VisibilityMode::automatic), "auto");
  EXPECT_EQ(visibility_word(VisibilityMode::hide), "hide");
}

// Whole numbers lose their fraction (700.0 gives 700), but by 2^53 that form has ended and ".0"
// stays. Small values stay positional at 0.00001 and take an exponent at 1.5e-7. JSON has no NaN
// or infinity, so both become null.
TEST(payload_providers, FloatNumberForm) {
  struct Case {
    double v;
    const char* want;
  };
  const Case cases[] = {{700.0, "700"},
                        {12.5, "12.5"},
                        {-2.0, "-2"},
                        {0.00001, "0.00001"},
                        {9007199254740993.0, "9007199254740992.0"},
                        {1e16, "1e+16"},
                        {1.5e-7, "1.5e-7"},
                        {std::nan(""), "null"},
                        {std::numeric_limits<double>::infinity(), "null"}};
  for (const auto& c : cases) {
    ProviderCard card = bare_card("kiro", "kiro", ProviderKind::local_cli);
    card.reading = Reading{};
    card.reading->balances.push_back({"b", c.v, "credits", std::nullopt});
    const ProviderCard one[] = {card};
    const std::string text = provider_state_json(one);
    // The trailing comma closes the number, since "unit" follows it. Without it, a wanted 700
    // would also match 7000 or 700.5.
    EXPECT_NE(text.find(std::string(R"("amount":)") + c.want + ","), std::string::npos)
        << c.v << " in " << text;
  }
}

// Members without a value are written as null so that a page finds every name, and "providers" is
// an empty array. The account list and the account defaults are the exception: with nothing in
// them they are absent from the text.
TEST(payload_ui, MinimalStateKeepsEveryMemberName) {
  UiState s;
  s.at = 5;
  EXPECT_EQ(ui_state_json(s),
            R"({"at":5,"antigravity":null,"antigravityError":null,"antigravityAge":null,)"
            R"("codex":null,"codexError":null,"codexAge":null,"claude":null,"claudeError":null,)"
            R"("manus":null,"manusError":null,"grok":null,"grokError":null,"demo":false,)"
            R"("providers":[]})");
}

TEST(payload_ui, AccountsDefaultAndRawReadings) {
  UiState s;
  s.at = 1768473000000;
  s.demo = true;
  // Raw readings are written in normal form, not echoed: keys are sorted, so b,a,c becomes a,b,c,
  // 32.0 shrinks to 32, and the control character is escaped again.
  s.codex = Json::parse(R"({"b":32.0,"a":1,"c":[0.5,"t\u0001"]})");
  s.codex_error = "codex closed";
  // A negative age is passed on as it is, neither clamped to zero nor turned into null.
  s.codex_age = -2;
  // An account without email and plan omits both members, while its data, error and age are
  // written as null. The second account fills all of them.
  s.accounts.push_back({"claude-2", "claude", std::nullopt, std::nullopt, std::nullopt,
                        std::nullopt, std::nullopt});
  s.accounts.push_back({"codex-2", "codex", "a@example.com", "plus", Json::parse(R"({"x":1e16})"),
                        "not signed in", 3});
  s.account_default = Json::parse(R"({"claude":{"email":"me@example.com"}})");
  EXPECT_EQ(ui_state_json(s),
            R"({"at":1768473000000,"antigravity":null,"antigravityError":null,)"
            R"("antigravityAge":null,"codex":{"a":1,"b":32,"c":[0.5,"t\u0001"]},)"
            R"("codexError":"codex closed","codexAge":-2,"claude":null,"claudeError":null,)"
            R"("manus":null,"manusError":null,"grok":null,"grokError":null,"demo":true,)"
            R"("providers":[],"accounts":[{"id":"claude-2","tool":"claude","data":null,)"
            R"("error":null,"ageS":null},{"id":"codex-2","tool":"codex","email":"a@example.com",)"
            R"("plan":"plus","data":{"x":1e+16},"error":"not signed in","ageS":3}],)"
            R"("accountDefault":{"claude":{"email":"me@example.com"}}})");
}

TEST(payload_ui, SentToEveryWindowAsSnapshot) {
  MemoryShell shell;
  UiState s;
  s.at = 7;
  s.grok_error = "Grok CLI is not installed";
  ASSERT_TRUE(serialize_ui_state(shell.app(), s));
  const auto events = shell.events_named("snapshot");
  // Stops the test here on a wrong count, because the next lines index events[0].
  ASSERT_EQ(events.size(), 1u);
  // An event without a target is addressed to no single window, which is how it reaches all of
  // them.
  EXPECT_FALSE(events[0].target);
  // Both sides are compared as parsed JSON, so this checks content; the exact bytes are checked by
  // the tests above.
  EXPECT_EQ(events[0].payload, Json::parse(ui_state_json(s)));

  // A default-made handle has no shell behind it, and the send must report that by returning
  // false.
  EXPECT_FALSE(serialize_ui_state(AppHandle{}, s));
}

// ---- golden payloads ----

const fs::path kTestDir = BV_REFRESH_TEST_DIR;

// Loads one provider's sample reading. Fatal assertions cannot be used in a function that returns
// a value, so a file that cannot be read or parsed is recorded as a failure and an empty object is
// returned, letting the caller run on.
Json fixture(std::string_view provider) {
  const fs::path path = kTestDir / "fixtures" / "readings" / (std::string(provider) + ".json");
  auto text = read_file(path);
  if (!text) ADD_FAILURE() << "missing fixture " << path;
  auto value = parse_json(text.value_or(""));
  if (!value || !value->is_object()) ADD_FAILURE() << "fixture is no JSON object: " << path;
  return value.value_or(Json::object());
}

// Compares with the golden file, or rewrites it when BV_UPDATE_GOLDEN=1.
void check_golden(std::string_view name, const std::string& text) {
  const fs::path path = kTestDir / "golden" / name;
  const char* update = std::getenv("BV_UPDATE_GOLDEN");
  // Just the exact value "1" switches to rewriting. That branch returns before any comparison, so
  // a rewriting run passes whatever the text holds.
  if (update && std::string_view(update) == "1") {
    ASSERT_TRUE(write_file_atomic(path, text)) << path;
    return;
  }
  auto golden = read_file(path);
  // Must be fatal, as the next line dereferences the optional. It leaves this function but not the
  // calling test.
  ASSERT_TRUE(golden) << "missing " << path << "; BV_UPDATE_GOLDEN=1 writes it";
  EXPECT_EQ(*golden, text) << name << " differs; BV_UPDATE_GOLDEN=1 rewrites it after review";
}

// Turns a provider id into the index shared by the results, entries and detected arrays. The id
// must exist in the provider table, because the lookup result is dereferenced unchecked.
std::size_t row_of(std::string_view id) { return provider_by_id(id)->index; }

// The key-based sources' conversions come with their readers.
struct KeyedConversions : ::testing::Environment {
  void SetUp() override { install_keyed_readers(); }
};
// The variable exists so that the registration runs during static initialization, before the tests
// start. GoogleTest takes ownership of the environment and deletes it.
const auto* const kKeyedConversions = ::testing::AddGlobalTestEnvironment(new KeyedConversions);

// A run in which every source delivered: fresh or cached readings with their ages.
struct GoodRun {
  SourceResults results{};
  RunEntries entries{};
  ProviderFlags detected{};
  Json settings = Json::parse(R"({"providers":{"claude":"show","openai":"auto"},"grok":true})");
  Json claude = fixture("claude");

  GoodRun() {
    const std::pair<const char*, std::optional<std::int64_t>> ages[] = {
        {"manus", 95},      {"antigravity", 42}, {"codex", std::nullopt}, {"claude", std::nullopt},
        {"grok", 30},       {"openrouter", 240}, {"deepseek", 600},       {"kimi", 180},
        {"minimax", 420},   {"openai", 900},     {"anthropic", 905},      {"copilot", 300},
        {"kiro", 60},       {"jetbrains", std::nullopt}};
    // Has to come before the loop, which copies this member into the results; the UI test reads
    // the same member directly, so both carry the age 25.
    claude["ageSeconds"] = 25;  // the run ages the Claude reading itself
    for (const auto& [id, age] : ages) {
      const std::size_t i = row_of(id);
      results[i] = {std::string_view(id) == "claude" ? claude : fixture(id), std::nullopt, age};
      detected[i] = true;
    }
    // The JetBrains age is derived from its file's time and goes into the run entries, since its
    // row above has none. Both times are milliseconds and the cast drops the fraction: a file
    // 90500 ms older than kNow gives 90 seconds. The loop must have stored the reading first.
    const double file_at = results[row_of("jetbrains")].reading->at("file_at").get<double>();
    entries[row_of("jetbrains")].age = static_cast<std::int64_t>((kNow - file_at) / 1000);
  }

  std::vector<ProviderCard> cards() const {
    return build_gauges(provider_table(), results, entries, kNow, detected, settings);
  }
};

TEST(payload_golden, ProviderStateFromEverySource) {
  const GoodRun run;
  const auto cards = run.cards();
  // Names the card that is not ok, which is easier to read than a difference in the long golden
  // text.
  for (const auto& card : cards) EXPECT_EQ(card.state, CardState::ok) << card.name;
  check_golden("providers_state.json", provider_state_json(cards));
}

TEST(payload_golden, UiStateFromEverySource) {
  const GoodRun run;
  UiState s;
  s.at = kNow;
  s.antigravity = run.results[row_of("antigravity")].reading;
  s.antigravity_age = run.results[row_of("antigravity")].age;
  s.codex = run.results[row_of("codex")].reading;
  s.claude = run.claude;
  s.manus = run.results[row_of("manus")].reading;
  s.grok = run.results[row_of("grok")].reading;
  s.providers = run.cards();
  // A separate copy of the fixture, so the second account's age of 61 does not touch the main
  // Claude reading with its 25. The age is given both inside the reading and as the account's own
  // member.
  Json account_reading = fixture("claude");
  account_reading["ageSeconds"] = 61;
  s.accounts.push_back(
      {"claude-2", "claude", "work@example.com", "max", account_reading, std::nullopt, 61});
  s.accounts.push_back({"codex-2", "codex", std::nullopt, std::nullopt, std::nullopt,
                        "codex: not logged in", std::nullopt});
  s.account_default = Json::parse(R"({"claude":{"email":"me@example.com","plan":"pro"},
                                      "codex":{"email":"me@example.com","plan":"plus"}})");
  check_golden("ui_state.json", ui_state_json(s));
}

// A run in which every source shows a different trouble; some keep an older reading.
TEST(payload_golden, ProviderStateWithTroubles) {
  SourceResults results{};
  ProviderFlags detected{};
  struct Trouble {
    const char* id;
    bool detected;
    const char* error;  // nullptr: none
    bool keeps_reading;
  };
  const Trouble troubles[] = {
      {"manus", true, nullptr, false},  // no key stored
      {"antigravity", true, "Antigravity is not running", false},
      {"codex", true, "codex: not logged in", true},
      {"claude", false, "Claude Code is not installed", false},
      {"grok", true, "grok: format changed, fields config,result", false},
      {"openrouter", true, "OpenRouter key not accepted", false},
      {"deepseek", false, nullptr, false},  // hidden: nothing read
      {"kimi", true, "Kimi: HTTP 500", false},
      {"minimax", true, "MiniMax: unexpected answer, fields base_resp", false},
      {"openai", false, nullptr, false},
      {"anthropic", true, nullptr, false},
      {"copilot", true, "copilot: no personal Copilot billing", false},
      {"kiro", true, "kiro timed out", true},
      {"jetbrains", false, "JetBrains AI is not installed", false},
  };
  for (const auto& t : troubles) {
    const std::size_t i = row_of(t.id);
    detected[i] = t.detected;
    // The check is needed because building a string from a null pointer is undefined. Rows without
    // an error leave the optional empty.
    if (t.error) results[i].error = t.error;
    // An older reading comes with an age of an hour. It must not hide the trouble: codex still
    // ends as auth_needed and kiro as error.
    if (t.keeps_reading) {
      results[i].reading = fixture(t.id);
      results[i].age = 3600;
    }
  }
  const Json settings = Json::parse(R"({"providers":{"deepseek":"hide","kiro":"show"}})");
  const auto cards = build_gauges(provider_table(), results, RunEntries{}, kNow, detected, settings);
  // Listed in provider table order, since cards[i] is compared with want[i]. Rows with no error
  // text differ by the detected flag: manus is detected and gives detected_not_configured, openai
  // is not and gives not_detected. A new provider needs an entry here.
  const CardState want[] = {
      CardState::detected_not_configured, CardState::not_running,    CardState::auth_needed,
      CardState::not_detected,            CardState::format_changed, CardState::auth_needed,
      CardState::not_detected,            CardState::error,          CardState::format_changed,
      CardState::not_detected,            CardState::detected_not_configured,
      CardState::managed_by_org,          CardState::error,          CardState::not_detected};
  for (std::size_t i = 0; i < kProviderCount; ++i)
    EXPECT_EQ(cards[i].state, want[i]) << cards[i].name;
  check_golden("providers_state_errors.json", provider_state_json(cards));
}

}  // namespace
}  // namespace bv
