// The Claude Code usage reader: reset moments in a fixed zone, the limit lines, the
// answer envelope, and whole reads against the fake tool under the real nice.
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "core/files.hpp"
#include "providers/claude_child.hpp"
#include "providers/claude_usage.hpp"
#include "tests/providers/claude_fake.hpp"

namespace bv {
namespace {

using std::chrono::hours;
using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::seconds;
using testing::FakeClaude;

// Checks the reading of Claude Code's usage answer from the inside out: the zone, one printed
// reset moment, the limit lines, the JSON envelope around them, and last whole reads that start a
// child process. The inner steps get their clock as a LocalNow, so results depend neither on the
// day nor on the machine's zone. The whole reads run a fake script through block_on; the tests
// then look at what it recorded and at claude_child_pid, which must be back at 0.
const date::time_zone* berlin() { return date::locate_zone("Europe/Berlin"); }

// Local wall time in Berlin, as the reader's clock.
LocalNow berlin_at(int y, unsigned mo, unsigned d, unsigned h, unsigned mi) {
  const auto local = date::local_days(date::year(y) / mo / d) + hours(h) + minutes(mi);
  // A choice has to be passed here: without one, to_sys throws for a wall time that a clock change
  // skips or repeats.
  return LocalNow{berlin(), berlin()->to_sys(local, date::choose::earliest)};
}

// Gives Unix seconds in an optional, so that it compares directly with a result that may be
// nullopt. The last parameter picks one of the two instants when the clocks go back.
std::optional<int64_t> berlin_instant(int y, unsigned mo, unsigned d, unsigned h, unsigned mi,
                                      date::choose which = date::choose::earliest) {
  const auto local = date::local_days(date::year(y) / mo / d) + hours(h) + minutes(mi);
  return std::chrono::duration_cast<seconds>(berlin()->to_sys(local, which).time_since_epoch()).count();
}

TEST(ClaudeLocalZone, ATzValueNamesTheZoneAndAnUnknownOneFallsBackToTheSystems) {
  // locate_zone gives a pointer into the zone database, so equal pointers mean the same zone. The
  // form with the leading colon is one that POSIX allows in TZ.
  EXPECT_EQ(local_zone("Europe/Berlin"), berlin());
  EXPECT_EQ(local_zone(":Europe/Berlin"), berlin());
  // The machine's own zone is not known here, so whatever nullopt gives serves as the measure for
  // the fallback.
  const date::time_zone* system = local_zone(std::nullopt);
  ASSERT_NE(system, nullptr);
  EXPECT_EQ(local_zone("No/Such_Zone"), system);
  EXPECT_EQ(local_zone(""), system);
}

TEST(ClaudeResetMoment, ReadsPrintedMomentsInTheLocalZone) {
  struct Case {
    const char* text;
    LocalNow now;
    std::optional<int64_t> expected;
  };
  // A time without a date means its next occurrence: 3pm is today at 10:00 but tomorrow at 16:00,
  // and 12am is the midnight to come. A date without a year moves to the next year once it has
  // passed, so Jan 3 read on 20 December 2026 is in 2027. It goes no further than that: on 10
  // March 2028, Feb 29 gives nothing instead of a later leap year.
  const Case cases[] = {
      {"3pm", berlin_at(2026, 6, 10, 10, 0), berlin_instant(2026, 6, 10, 15, 0)},
      {"3pm", berlin_at(2026, 6, 10, 16, 0), berlin_instant(2026, 6, 11, 15, 0)},
      {"12am", berlin_at(2026, 6, 10, 10, 0), berlin_instant(2026, 6, 11, 0, 0)},
      {"12pm", berlin_at(2026, 6, 10, 10, 0), berlin_instant(2026, 6, 10, 12, 0)},
      {"9:05 am", berlin_at(2026, 6, 10, 8, 0), berlin_instant(2026, 6, 10, 9, 5)},
      {"Jan 3, 9:59am", berlin_at(2026, 12, 20, 12, 0), berlin_instant(2027, 1, 3, 9, 59)},
      {"Jan 3 at 9am", berlin_at(2026, 1, 2, 12, 0), berlin_instant(2026, 1, 3, 9, 0)},
      {"Mar 1, 2027, 6pm", berlin_at(2026, 6, 10, 10, 0), berlin_instant(2027, 3, 1, 18, 0)},
      {"Feb 29, 8am", berlin_at(2026, 1, 10, 10, 0), std::nullopt},      // 2026 has none
      {"Feb 29, 8am", berlin_at(2028, 3, 10, 10, 0), std::nullopt},      // 2029 has none
      {"Feb 29, 8am", berlin_at(2028, 1, 10, 10, 0), berlin_instant(2028, 2, 29, 8, 0)},
      {"Feb 30, 8am", berlin_at(2026, 1, 10, 10, 0), std::nullopt},
      {"Foo 3, 8am", berlin_at(2026, 1, 10, 10, 0), std::nullopt},
      {"3:60pm", berlin_at(2026, 6, 10, 10, 0), std::nullopt},
      {"15:00", berlin_at(2026, 6, 10, 10, 0), std::nullopt},
      {"soon", berlin_at(2026, 6, 10, 10, 0), std::nullopt},
      // The spring gap: 02:30 does not exist on 29 March 2026.
      {"Mar 29, 2:30am", berlin_at(2026, 3, 20, 10, 0), std::nullopt},
      // The autumn overlap: 02:30 happens twice on 25 October 2026; the first counts.
      {"Oct 25, 2:30am", berlin_at(2026, 10, 20, 10, 0),
       berlin_instant(2026, 10, 25, 2, 30, date::choose::earliest)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(claude_reset_moment(c.text, c.now), c.expected) << c.text;
  // The overlap's two instants are an hour apart; the earlier one was taken.
  EXPECT_EQ(*berlin_instant(2026, 10, 25, 2, 30, date::choose::latest) -
                *berlin_instant(2026, 10, 25, 2, 30, date::choose::earliest),
            3600);
}

TEST(ClaudeUsageText, LimitLinesBecomeWindows) {
  const LocalNow now = berlin_at(2026, 6, 10, 10, 0);
  struct Case {
    const char* text;
    const char* expected;  // the reading, or the error text
  };
  // 3pm in Berlin on 10 June is 13:00 UTC, hence 1781096400. A later line for the same window
  // replaces the earlier one (7 then 9 leaves 9), while model windows are collected in order. An
  // unreadable moment costs only the reset time, and a line whose digits are not ASCII is passed
  // over without spoiling the next. The overlong number keeps its window, with a null percentage.
  // The cost wording needs its capital to count as signed out.
  const Case cases[] = {
      {"Current session: 12% used \xC2\xB7 resets 3pm (Europe/Berlin)",
       R"({"fiveHour":{"used_percentage":12.0,"resets_at":1781096400}})"},
      {"Current week (Opus): 5% used",
       R"({"models":[{"name":"Opus","used_percentage":5.0,"resets_at":null}]})"},
      {"Current session (all models): 7% used\n  Current 5-hour: 9% used",
       R"({"fiveHour":{"used_percentage":9.0,"resets_at":null}})"},
      {"Current week (all models): 40% used\nCurrent week: 41% used \xC2\xB7 resets whenever",
       R"({"sevenDay":{"used_percentage":41.0,"resets_at":null}})"},
      {"Current week (Opus): 1% used\nCurrent week (Sonnet): 2% used",
       R"({"models":[{"name":"Opus","used_percentage":1.0,"resets_at":null},)"
       R"({"name":"Sonnet","used_percentage":2.0,"resets_at":null}]})"},
      {"Current session: \xD9\xA3% used\nCurrent week: 4% used",  // Arabic-Indic three
       R"({"sevenDay":{"used_percentage":4.0,"resets_at":null}})"},
      {"Current session: 99999999999999999999999999999999999999999999999999999999999999999"
       "999999999999999999999999999999999999999999999999999999999999999999999999999999999999"
       "999999999999999999999999999999999999999999999999999999999999999999999999999999999999"
       "999999999999999999999999999999999999999999999999999999999999999999999999999999% used",
       R"({"fiveHour":{"used_percentage":null,"resets_at":null}})"},
      {"Session usage unavailable", "no limits"},
      {"Total cost: $0.00", "not signed in"},
      {"Estimated cost: $0.00", "not signed in"},
      {"Please run /login", "not signed in"},
      {"Invalid API KEY", "not signed in"},
      {"total cost: lower case", "no limits"},
  };
  for (const Case& c : cases) {
    auto got = claude_usage_from_text(c.text, now);
    if (c.expected[0] == '{') {
      ASSERT_TRUE(got) << c.text << ": " << got.error();
      EXPECT_EQ(*got, *parse_json(c.expected)) << c.text;
    } else {
      ASSERT_FALSE(got) << c.text;
      EXPECT_EQ(got.error(), c.expected) << c.text;
    }
  }
}

TEST(ClaudeUsageAnswer, TheEnvelopeAndUnreadableAnswers) {
  const LocalNow now = berlin_at(2026, 6, 10, 10, 0);
  struct Case {
    const char* stdout_text;
    std::optional<int> code;
    const char* error;
  };
  // Blank output is called empty, yet the size counts raw bytes: three spaces give 3, and oops
  // with its newline gives 5. JSON without a text under result is not unreadable, it just has no
  // limits; that holds for the array too, although a valid limit line stands inside it.
  const Case cases[] = {
      {"   ", 0, "unreadable answer (empty, exit 0, 3 bytes)"},
      {"", std::nullopt, "unreadable answer (empty, exit none, 0 bytes)"},
      {"oops\n", 1, "unreadable answer (not JSON, exit 1, 5 bytes)"},
      {R"({"type":"result"})", 0, "no limits"},
      {R"({"result":42})", 0, "no limits"},
      {R"(["Current week: 3% used"])", 0, "no limits"},
      {R"({"result":"Please run /login"})", 0, "not signed in"},
  };
  for (const Case& c : cases) {
    auto got = claude_usage_from_answer(c.stdout_text, c.code, now);
    ASSERT_FALSE(got) << c.stdout_text;
    EXPECT_EQ(got.error(), c.error);
  }
  auto good = claude_usage_from_answer(R"({"result":"Current week: 3% used"})", 0, now);
  ASSERT_TRUE(good);
  EXPECT_EQ((*good)["sevenDay"]["used_percentage"], 3.0);
}

TEST(ClaudeMinLeft, TheSmallestLeftOverTheWindowsThatHaveANumber) {
  struct Case {
    const char* reading;
    std::optional<double> expected;
  };
  // What is left is 100 minus the used percentage: 30 and 95 leave 70 and 5, so the answer is 5.
  // Text and null are passed over, which is why the 90 in quotes does not pull 69.5 down to 10.
  const Case cases[] = {
      {R"({"fiveHour":{"used_percentage":30},"models":[{"used_percentage":95}]})", 5.0},
      {R"({"fiveHour":{"used_percentage":30.5},"sevenDay":{"used_percentage":"90"}})", 69.5},
      {R"({"sevenDay":{"used_percentage":null},"models":{"used_percentage":1}})", std::nullopt},
      {R"({})", std::nullopt},
      {R"([{"used_percentage":1}])", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(claude_min_left(*parse_json(c.reading)), c.expected) << c.reading;
}

// What the tool printed on 15 January 2026 at 10:00 in Berlin.
const char* kRealisticAnswer =
    R"({"type":"result","subtype":"success","is_error":false,"duration_ms":812,)"
    R"("result":"\n  Current session: 37% used \u00b7 resets 2pm (Europe/Berlin)\n)"
    R"(  Current week (all models): 61% used \u00b7 resets Jan 19, 10am (Europe/Berlin)\n)"
    R"(  Current week (Opus): 12% used \u00b7 resets Jan 19, 10am (Europe/Berlin)\n"})";

ClaudeUsageRun run_of(const FakeClaude& fake) {
  ClaudeUsageRun run;
  run.tool = fake.tool();
  run.work_dir = fake.dir();
  return run;
}

bool has(const std::vector<std::string>& lines, std::string_view line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(ClaudeUsageRead, ARealisticAnswerGivesTheReadingTheGaugesAreBuiltFrom) {
  // Without the canary in the parent's own environment, the check below that the child did not
  // inherit it would pass for no reason.
  ASSERT_NE(std::getenv("BV_TEST_CANARY"), nullptr) << "run under ctest, which sets the canary";
  FakeClaude fake;
  fake.answers(kRealisticAnswer);
  ClaudeUsageRun run = run_of(fake);
  // A shell parsing this value would split it at the space and strip the quotes; the check below
  // wants it unchanged.
  run.env = EnvPair{"CLAUDE_CONFIG_DIR", "/tmp/acc 'x'"};

  // The clock stands at the moment the answer was printed, so 2pm falls on the same day and Jan 19
  // in the same year.
  auto reading = block_on(read_claude_cli_usage(run, berlin_at(2026, 1, 15, 10, 0)));
  ASSERT_TRUE(reading) << reading.error();
  const auto fixture = read_file(std::filesystem::path(BV_READINGS) / "claude.json");
  ASSERT_TRUE(fixture);
  EXPECT_EQ(*reading, *parse_json(*fixture));

  ASSERT_EQ(fake.runs(), 1);
  EXPECT_EQ(fake.argv(1), (std::vector<std::string>{"-p", "/usage", "--output-format", "json",
                                                    "--no-session-persistence"}));
  const auto env = fake.env(1);
  EXPECT_TRUE(has(env, "CLAUDE_CONFIG_DIR=/tmp/acc 'x'"));
  EXPECT_FALSE(std::any_of(env.begin(), env.end(),
                           [](const std::string& e) { return e.starts_with("BV_TEST_CANARY="); }));
  errno = 0;
  const int own = getpriority(PRIO_PROCESS, 0);
  // Niceness is inherited and added to, and Linux stops it at 19: a parent at 0 gives 15, one
  // already at 10 gives 19.
  EXPECT_EQ(fake.niceness(1), std::min(own + 15, 19));
  EXPECT_EQ(claude_child_pid.load(), 0u);
}

TEST(ClaudeUsageRead, FailuresOfTheRun) {
  FakeClaude fake;
  ClaudeUsageRun missing;
  auto not_installed = block_on(read_claude_cli_usage(missing, berlin_at(2026, 1, 15, 10, 0)));
  ASSERT_FALSE(not_installed);
  EXPECT_EQ(not_installed.error(), "Claude Code is not installed");

  fake.scenario("printf '   '\nexit 0\n");
  auto blank = block_on(read_claude_cli_usage(run_of(fake), berlin_at(2026, 1, 15, 10, 0)));
  ASSERT_FALSE(blank);
  EXPECT_EQ(blank.error(), "unreadable answer (empty, exit 0, 3 bytes)");

  // A process ended by a signal has no exit code, hence exit none; the byte it wrote before dying
  // is still counted.
  fake.scenario("printf 'x'\nkill -9 $$\n");
  auto killed = block_on(read_claude_cli_usage(run_of(fake), berlin_at(2026, 1, 15, 10, 0)));
  ASSERT_FALSE(killed);
  EXPECT_EQ(killed.error(), "unreadable answer (not JSON, exit none, 1 bytes)");
}

TEST(ClaudeUsageRead, ATimeOutKillsTheChildAndClearsThePidCell) {
  FakeClaude fake;
  // exec puts sleep in the place of the shell, so there is no grandchild that could outlive the
  // kill.
  fake.scenario("exec sleep 30\n");
  ClaudeUsageRun run = run_of(fake);
  run.timeout = milliseconds(400);
  auto got = block_on(read_claude_cli_usage(run, berlin_at(2026, 1, 15, 10, 0)));
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), "Claude Code timed out");
  EXPECT_EQ(claude_child_pid.load(), 0u);
  // nice and the script exec'd one another, so the sleep kept the child's pid: it is gone.
  EXPECT_EQ(::kill(fake.pid(1), 0), -1);
  // ESRCH also shows that the child was reaped: a zombie still has its pid, and signal 0 to it
  // would succeed.
  EXPECT_EQ(errno, ESRCH);
}

}  // namespace
}  // namespace bv
