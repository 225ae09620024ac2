// The Kiro usage read: the fake kiro-cli's screens through the real runner, the retry
// without "--v2", and the parse of the usage text case by case.
#include "providers/kiro.hpp"

#include <gtest/gtest.h>

#include "core/clock.hpp"
#include "core/files.hpp"
#include "core/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace bv {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The fake in a folder of its own, with what it is told to print and what it recorded.
class FakeKiro {
 public:
  // The fake is copied into a folder of its own, so two fakes in one test, as in the retry test,
  // do not share control files or call records. dir_ is declared before tool_, so its path is
  // ready when tool_ is built from it.
  FakeKiro() : dir_("fake-kiro"), tool_(dir_.path() / "kiro-cli") {
    fs::copy_file(BV_FAKE_KIRO, tool_);
  }
  // The tests use the modes "no-v2" and "hang". A fake given neither a mode nor a text still
  // answers with a full screen, which the first test relies on.
  void mode(std::string_view m) const { (void)write_file_atomic(dir_.path() / "mode", m); }
  void out(std::string_view text) const { (void)write_file_atomic(dir_.path() / "stdout", text); }
  void err(std::string_view text) const { (void)write_file_atomic(dir_.path() / "stderr", text); }
  // Splits the record at its newlines: "a\nb\n" gives "a" (at 0, end 1) and then "b" (at 2, end
  // 3). A record that cannot be read counts as empty text and gives an empty list.
  std::vector<std::string> calls() const {
    std::vector<std::string> lines;
    const std::string text = read_file(dir_.path() / "calls").value_or("");
    for (size_t at = 0; at < text.size();) {
      const size_t end = text.find('\n', at);
      lines.push_back(text.substr(at, end - at));
      at = end + 1;
    }
    return lines;
  }
  // Runs the real reader to its end against this copy. find_tool hands over the copy's path, so an
  // installed kiro-cli plays no part. The lambda holds its own copy of that path and does not
  // refer back to the fake.
  std::expected<Json, std::string> read(std::chrono::nanoseconds timeout = 30s) const {
    KiroConfig config;
    config.find_tool = [tool = tool_] { return std::optional(tool); };
    config.timeout = timeout;
    return block_on(read_kiro(config));
  }

 private:
  testing::TempDir dir_;
  fs::path tool_;
};

// What a recorded call carries after its arguments. The tests compare whole lines, so a change to
// NO_COLOR or TERM in the tool's environment fails them too.
constexpr const char* kEnv = "|NO_COLOR=1|TERM=xterm-256color";

TEST(KiroRead, TheFakeScreenGivesTheFixtureReading) {
  FakeKiro fake;
  const auto got = fake.read();
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(*got, read_json_file(fs::path(BV_READINGS) / "kiro.json", nullptr));
  // A single line also shows that a successful first run is not followed by one without "--v2".
  EXPECT_EQ(fake.calls(),
            (std::vector<std::string>{std::string("chat --no-interactive /usage --v2") + kEnv}));
}

TEST(KiroRead, AToolWithoutV2IsRunAgainWithoutIt) {
  FakeKiro fake;
  fake.mode("no-v2");
  const auto got = fake.read();
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ((*got)["plan"], "KIRO PRO");
  EXPECT_EQ(fake.calls(), (std::vector<std::string>{
                              std::string("chat --no-interactive /usage --v2") + kEnv,
                              std::string("chat --no-interactive /usage") + kEnv}));

  // Only a text naming both the unknown argument and --v2 asks for the second run.
  FakeKiro other;
  // The wording is that of an unknown argument, but it names --v3. The first run's screen
  // therefore stands, and the read succeeds after one call.
  other.err("error: unexpected argument '--v3' found\n");
  EXPECT_TRUE(other.read());
  EXPECT_EQ(other.calls().size(), 1u);
}

TEST(KiroRead, RunnerFailuresAndTheMissingTool) {
  KiroConfig none;
  // An empty optional means that no tool was found and gives kKiroNotInstalled. A path that cannot
  // be run, as at the end of this test, gets as far as the launch and gives "could not start"
  // instead.
  none.find_tool = [] { return std::optional<fs::path>(); };
  auto got = block_on(read_kiro(none));
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), kKiroNotInstalled);

  FakeKiro fake;
  fake.mode("hang");
  // Replaces the 30 s default so that the hanging tool is given up after 300 ms.
  got = fake.read(300ms);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), "kiro timed out");

  KiroConfig missing;
  missing.find_tool = [] { return std::optional<fs::path>("/nonexistent/kiro-cli"); };
  got = block_on(read_kiro(missing));
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), "kiro: could not start");
}

TEST(KiroRead, SignInAndAdminTextsInCapitalsFromTheFake) {
  const std::pair<const char*, const char*> cases[] = {
      {"\x1B[31mERROR: NOT LOGGED IN. LOG IN WITH KIRO-CLI LOGIN\x1B[0m\r\n", "kiro: not logged in"},
      {"\x1B[33mTHIS PLAN IS MANAGED BY YOUR ADMIN\x1B[0m\r\n", "kiro: plan managed by admin"},
  };
  for (const auto& [text, error] : cases) {
    FakeKiro fake;
    // stdout alone would parse as 1 of 2. The sign-in or admin text arrives on stderr and has to
    // win over it, so both streams count and the failure words come before the numbers.
    fake.out("(1 of 2 covered)\r\n");
    fake.err(text);
    const auto got = fake.read();
    ASSERT_FALSE(got) << text;
    EXPECT_EQ(got.error(), error);
  }
}

TEST(KiroRead, OutputCutInsideABlockStillParses) {
  FakeKiro fake;
  std::string text = "Plan: KIRO FREE\r\n(5 of 50 covered)\r\n";
  // The capture limit falls inside a block character.
  text.append(kCliCaptureLimit - text.size() - 1, ' ');
  // The text is now kCliCaptureLimit - 1 bytes long and a block takes three (E2 96 88), so the
  // capture ends on a lone E2. The " 10%" added below lies past the limit, which is why gauge_pct
  // is null while the plan and the counts near the start survive.
  for (int i = 0; i < 100; ++i) text += "\xE2\x96\x88";
  text += " 10%\n";
  fake.out(text);
  const auto got = fake.read();
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ((*got)["used"], 5);
  EXPECT_EQ((*got)["limit"], 50);
  EXPECT_EQ((*got)["plan"], "KIRO FREE");
  EXPECT_TRUE((*got)["gauge_pct"].is_null());
}

TEST(KiroRead, MonthDayDatesAroundTodayFromTheFake) {
  // 2026-12-31 12:00 UTC: 12/31 has begun (next year's), 01/02 lies ahead in the next year,
  // and 12/31 of this year is gone.
  ClockOverride clock(1798718400000);
  FakeKiro fake;
  fake.out("\x1B[1m(1 of 2 covered)\x1B[0m resets on 12/31\r\n");
  auto got = fake.read();
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ((*got)["resets_at"], 1830211200000.0);  // 2027-12-31
  // The same fake gets a new text for a second read. The expected midnight is 36 hours after the
  // overridden clock: 1798718400000 + 129600000 = 1798848000000.
  fake.out("(1 of 2 covered) resets on 01/02\r\n");
  got = fake.read();
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ((*got)["resets_at"], 1798848000000.0);  // 2027-01-02
}

// 2026-06-15 12:00 UTC.
constexpr int64_t kJune15 = 1781524800000;

// Failure words are matched without regard to case and before the numbers: two rows hold a valid
// "(1 of 2 covered)" and still fail. A plan or a reset date alone does not make a reading, hence
// "fields none".
TEST(KiroParse, Failures) {
  const std::pair<const char*, const char*> cases[] = {
      {"ERROR: NOT LOGGED IN\n(1 of 2 covered)", "kiro: not logged in"},
      {"Your Login Session Has Expired", "kiro: not logged in"},
      {"Failed to initialize auth portal", "kiro: not logged in"},
      {"Plan: KIRO PRO\nUSAGE IS MANAGED BY YOUR ADMIN\n(1 of 2 covered)", "kiro: plan managed by admin"},
      {"managed by admin", "kiro: plan managed by admin"},
      {"Could Not Retrieve Usage Information", "kiro: usage not available"},
      {"Plan: KIRO PRO\nresets on 2026-07-01", "kiro: unexpected answer, fields none"},
      // Colour codes and titles are removed before the words are looked for.
      {"not \x1B[1mlogged\x1B[0m in", "kiro: not logged in"},
      {"not\x1B]0;x\x07 logged in", "kiro: not logged in"},
      {"", "kiro: unexpected answer, fields none"},
  };
  for (const auto& [text, error] : cases) {
    const auto got = parse_kiro_usage(text, kJune15);
    ASSERT_FALSE(got) << text;
    EXPECT_EQ(got.error(), error) << text;
  }
}

TEST(KiroParse, Fields) {
  // A row checks one key, so the same text comes back for several of them. A nullptr value stands
  // for JSON null, a field that is present but unknown.
  struct Case {
    const char* text;
    const char* key;
    Json value;
  };
  // With two gauges in the text the first one, 7, is taken. "Credits used" counts as overage only
  // when the text also says that overages are enabled. 02/29 gives null because neither 2026 nor
  // 2027 is a leap year.
  const Case cases[] = {
      {"\xE2\x96\x88\xE2\x96\x88\xE2\x96\x88 42%", "gauge_pct", 42},
      {"\xE2\x96\x88\xE2\x96\x88\xE2\x96\x88 42%", "used", nullptr},
      {"\xE2\x96\x88 \x1B[33m7\x1B[0m% and \xE2\x96\x88 9%", "gauge_pct", 7},
      {"(12.5 of 50 covered)", "used", 12.5},
      {"(12.5 of 50 covered)", "limit", 50},
      {"(12.5 of 50 covered)", "gauge_pct", nullptr},
      {"(12.5 of 50 covered)", "plan", nullptr},
      {"  Plan:   KIRO PRO+   | monthly\n(1 of 2 covered)", "plan", "KIRO PRO+"},
      // The box border is not the bar the pattern stops at.
      {"Plan: KIRO PRO \xE2\x94\x82 x\n(1 of 2 covered)", "plan", "KIRO PRO \xE2\x94\x82 x"},
      {"| Estimated Usage | 2026 | KIRO POWER\nPlan: other\n(1 of 2 covered)", "plan", "KIRO POWER"},
      {"| KIRO FREE TIER | x\n(1 of 2 covered)", "plan", "KIRO FREE TIER"},
      {"(1 of 2 covered) resets on 2026-07-01", "resets_at", 1782864000000.0},
      {"(1 of 2 covered) resets on 06/16", "resets_at", 1781568000000.0},  // ahead this year
      {"(1 of 2 covered) resets on 06/15", "resets_at", 1813017600000.0},  // begun: next year
      {"(1 of 2 covered) resets on 02/29", "resets_at", nullptr},           // neither year
      {"(1 of 2 covered) resets on 13/01", "resets_at", nullptr},
      {"(1 of 2 covered) Bonus credits: 3.5/10 expires in 1 day", "bonus_used", 3.5},
      {"(1 of 2 covered) Bonus credits: 3.5/10 expires in 1 day", "bonus_limit", 10},
      {"(1 of 2 covered) Bonus credits: 3.5/10 expires in 1 day", "bonus_days", 1},
      {"(1 of 2 covered) Credits used: 4.25", "overage_used", nullptr},
      {"(1 of 2 covered) Overages: Enabled\ncredits USED: 4.25", "overage_used", 4.25},
  };
  for (const Case& c : cases) {
    const auto got = parse_kiro_usage(c.text, kJune15);
    ASSERT_TRUE(got) << c.text << ": " << got.error();
    EXPECT_EQ((*got)[c.key], c.value) << c.text << " / " << c.key;
    // A reading keeps the same nine keys whatever was found; what is unknown is null and not left
    // out.
    EXPECT_EQ(got->size(), 9u);
  }
}

}  // namespace
}  // namespace bv
