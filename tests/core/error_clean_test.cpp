// Cleaning of failure texts, and which failures the recorder passes on.
#include "core/error_clean.hpp"

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "core/error_report.hpp"
#include "core/files.hpp"
#include "core/paths.hpp"
#include "core/report_sender.hpp"
#include "tests/support/temp_dir.hpp"

namespace bv {
namespace {

namespace fs = std::filesystem;

// Feeds raw failure texts to clean_error_text() and compares the one-line result, then checks
// which failures record_source_error() counts. The fixture points HOME, USER and the XDG folders
// at a temporary directory and starts without a reporter context. Tests that need the reporter
// call set_up_reporter(), which tells it the data folder. Recording goes on in the background, so
// wait_error_reporters() must come before looking at the count file.
std::string repeat(std::string_view piece, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out.append(piece);
  return out;
}

class ErrorCleanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = root_ / "casa-del-usuario";
    setenv("HOME", home_.c_str(), 1);
    setenv("USER", "zoltan", 1);
    unsetenv("USERNAME");
    unsetenv("LOGNAME");
    setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    setenv("XDG_STATE_HOME", (root_ / "state").c_str(), 1);
    // Asked for after the variables are set, so that the folder lies inside the temporary
    // directory.
    folder_ = app_data_dir();
    fs::create_directories(folder_);
    set_reporter_context({});
  }
  void TearDown() override {
    // Waits for background reporters first, as they may still use the context and the folder that
    // is about to be deleted.
    wait_error_reporters();
    set_reporter_context({});
  }
  void set_up_reporter() {
    set_reporter_context({"1.0.0", "linux", "x86_64", "en", folder_});
  }

  bv::testing::TempDir temp_{"error-clean-test"};
  // Refers into temp_, so it must stay declared after it.
  const fs::path& root_ = temp_.path();
  fs::path home_;
  fs::path folder_;
};

TEST_F(ErrorCleanTest, CleaningCases) {
  struct Case {
    std::string raw;
    std::string expected;
  };
  // Lines are trimmed, empty ones dropped and the rest joined with " | ". A tab is removed, not
  // replaced by a space, which gives "secondword". Whole terminal sequences disappear, while a
  // lone escape character loses just itself. An invalid byte becomes the replacement character.
  const Case cases[] = {
      {"\n  first line  \n\nsecond\tword", "first line | secondword"},
      {"  \x1b[31m \x1b[0m\n\t\r\n", "(nothing)"},
      {"", "(nothing)"},
      {"\x1b[1;32mok\x1b[0m done \x1b[?25h\x1b[2K", "ok done"},
      {"\r\nA\r\nB\r", "A | B"},
      {"lone \x1b escape", "lone  escape"},
      {"c1\xC2\x9B control and del\x7F", "c1 control and del"},
      {"bad \xFF byte", "bad \xEF\xBF\xBD byte"},
      {"failed for zoltan, see bob@example.com", "failed for ~, see <email>"},
      {"wrote " + home_.string() + "/cache/x.json", "wrote ~/cache/x.json"},
      {"curl https://api.example.com/v1?key=sk-123\nAuthorization: Bearer abcdef123",
       "curl https://api.example.com/<path> | Authorization: <redacted> <redacted>"},
      {"kept 42 numbers at 87%", "kept 42 numbers at 87%"},
  };
  for (const auto& c : cases) EXPECT_EQ(clean_error_text(c.raw), c.expected) << c.raw;
}

TEST_F(ErrorCleanTest, LengthLimitKeepsTheTailOfTheRedactedLine) {
  // 600 characters but 1200 bytes: the limit counts characters, so this text passes whole.
  const std::string six_hundred = repeat("\xC3\xA9", 600);
  EXPECT_EQ(clean_error_text(six_hundred), six_hundred);
  // One character too many: the result is the ellipsis, 598 of the repeated letters and the z,
  // again 600.
  EXPECT_EQ(clean_error_text(six_hundred + "z"), "\u2026" + repeat("\xC3\xA9", 598) + "z");

  const std::string long_path = home_.string() + "/" + std::string(590, 'y');
  // The home folder is shortened before the length is measured. 2 + 590 = 592 characters fit,
  // although the raw path is longer than 600.
  EXPECT_EQ(clean_error_text(long_path), "~/" + std::string(590, 'y'));

  const std::string two_lines = std::string(300, 'g') + "\n" + std::string(300, 'h');
  // Joined, the text has 300 + 3 + 300 = 603 characters. The ellipsis takes one place, so 4
  // characters are cut from the front and 296 remain of the first line.
  EXPECT_EQ(clean_error_text(two_lines),
            "\u2026" + std::string(296, 'g') + " | " + std::string(300, 'h'));
}

TEST_F(ErrorCleanTest, NtfyTopicIsRedactedOnceSetupKnowsTheFolder) {
  ASSERT_TRUE(write_file_atomic(folder_ / "settings.json", R"({"ntfyTopic":"quiet-owl-77"})"));
  // Without the context the reporter does not know where the settings file is, so the topic cannot
  // be recognised yet.
  EXPECT_EQ(clean_error_text("posting to quiet-owl-77 failed"), "posting to quiet-owl-77 failed");
  set_up_reporter();
  EXPECT_EQ(clean_error_text("posting to quiet-owl-77 failed"), "posting to <secret> failed");
}

TEST_F(ErrorCleanTest, RecordingNeedsSetupAndSkipsEnvironmentErrors) {
  const fs::path count_file = folder_ / "error-reports.json";
  record_source_error("codex-read", "codex: unexpected answer", "");
  wait_error_reporters();
  // The wait above makes this absence meaningful: the file is not just late.
  EXPECT_FALSE(fs::exists(count_file));

  set_up_reporter();
  // A missing program, a timeout or a refused connection says something about the user's machine,
  // not about a fault in the app, so none of these may create the count file.
  for (const char* environment : {"Kiro CLI is not installed", "grok: Timed out",
                                  "copilot: gh failed: Connection refused (os error 111)",
                                  "read failed (os error 61)"}) {
    record_source_error("kiro-read", environment, "");
  }
  wait_error_reporters();
  EXPECT_FALSE(fs::exists(count_file));

  record_source_error("codex-read", "codex: unexpected answer", "", "main");
  wait_error_reporters();
  const Json count = read_json_file(count_file, nullptr);
  ASSERT_TRUE(count.is_object());
  // Exactly 1: neither the record made before the setup nor the skipped ones were added.
  EXPECT_EQ(count["count"], 1);
}

}  // namespace
}  // namespace bv
