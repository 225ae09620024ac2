// settings.json reads: defaults, byte-order marks, the bad-file copy and the typed readers.
#include "core/settings.hpp"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/files.hpp"
#include "core/paths.hpp"
#include "core/poll_log.hpp"
#include "tests/support/temp_dir.hpp"

namespace bv {
namespace {

namespace fs = std::filesystem;

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The variables must be set before app_data_dir() is called, so that it resolves inside the
    // temporary folder. endpoint_base() takes no folder argument and depends on them too.
    setenv("HOME", (root_ / "home").c_str(), 1);
    setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    setenv("XDG_STATE_HOME", (root_ / "state").c_str(), 1);
    folder_ = app_data_dir();
    fs::create_directories(folder_);
  }

  // Returns void because ASSERT_TRUE needs that. A failed write ends only this helper, not the
  // test that called it.
  void write_settings(std::string_view bytes) {
    ASSERT_TRUE(write_file_atomic(folder_ / "settings.json", bytes));
  }
  std::vector<std::string> log_lines() {
    std::vector<std::string> lines;
    // A log that does not exist reads as empty text and so gives no lines.
    std::string text = read_file(poll_log_path()).value_or("");
    // Only text closed by a newline counts as a line: "a\nb" gives just "a".
    for (size_t from = 0, end; (end = text.find('\n', from)) != std::string::npos; from = end + 1) {
      lines.push_back(text.substr(from, end - from));
    }
    return lines;
  }

  bv::testing::TempDir temp_{"settings-test"};
  const fs::path& root_ = temp_.path();
  fs::path folder_;
};

// A missing file is an ordinary state and not a bad one: readers get their defaults, true for a
// boolean, and nothing is logged.
TEST_F(SettingsTest, MissingFileReadsAsDefaults) {
  EXPECT_EQ(read_settings_file(folder_), "{}");
  EXPECT_EQ(load_settings_json(folder_), Json::object());
  EXPECT_TRUE(read_setting_bool(folder_, "dock"));
  EXPECT_EQ(provider_enabled(load_settings_json(folder_), "claude"), VisibilityMode::automatic);
  EXPECT_FALSE(fs::exists(poll_log_path()));
}

TEST_F(SettingsTest, SettingsTextCases) {
  struct Case {
    std::string content;
    std::string expected;
    bool kept_as_bad;
  };
  // Valid JSON comes back as it was written, outer spaces included, and the root need not be an
  // object. Blank text simply means defaults, but a file holding nothing except a byte-order mark
  // counts as unreadable and is copied aside. Invalid bytes inside a string are replaced and do
  // not make the file bad.
  const Case cases[] = {
      {" \n\t\r ", "{}", false},
      {"\xEF\xBB\xBF", "{}", true},
      {"\xEF\xBB\xBF\xEF\xBB\xBF{\"dock\":false}", "\xEF\xBB\xBF\xEF\xBB\xBF{\"dock\":false}", false},
      {"[]", "[]", false},
      {"  {\"a\":1}\n", "  {\"a\":1}\n", false},
      {"{\"a\":\"\xFF\"}", "{\"a\":\"\xEF\xBF\xBD\"}", false},
      {"{\"dock\":", "{}", true},
  };
  for (const auto& c : cases) {
    // The copy would otherwise survive from an earlier row and spoil the check that a good file
    // makes none.
    fs::remove(folder_ / "settings.json.bad");
    write_settings(c.content);
    EXPECT_EQ(read_settings_file(folder_), c.expected) << c.content;
    EXPECT_EQ(fs::exists(folder_ / "settings.json.bad"), c.kept_as_bad) << c.content;
  }
}

TEST_F(SettingsTest, UnreadableFileIsCopiedAsideOnEveryRead) {
  const std::string broken = "{\"dock\": false,";
  write_settings("older bad copy");
  // A copy from before is already in place, so the test also shows that a new one overwrites it.
  ASSERT_TRUE(write_file_atomic(folder_ / "settings.json.bad", "older bad copy"));
  write_settings(broken);

  // Two reads by different functions, each of which must make the copy and add its own log line;
  // hence the count of two below.
  EXPECT_TRUE(read_setting_bool(folder_, "dock"));
  EXPECT_EQ(load_settings_json(folder_), Json::object());

  // The broken file itself is left as it was, so whatever the user wrote can still be repaired by
  // hand.
  EXPECT_EQ(read_file(folder_ / "settings.json"), broken);
  EXPECT_EQ(read_file(folder_ / "settings.json.bad"), broken);
  const auto lines = log_lines();
  ASSERT_EQ(lines.size(), 2u);
  for (const auto& line : lines) {
    EXPECT_TRUE(line.ends_with(" settings.json was not readable; kept as settings.json.bad"))
        << line;
  }
}

TEST_F(SettingsTest, FolderInPlaceOfFileReadsAsDefaults) {
  // The name exists but cannot be read as a file. That gives the defaults, and there is no content
  // to keep as a copy.
  fs::create_directory(folder_ / "settings.json");
  EXPECT_EQ(read_settings_file(folder_), "{}");
  EXPECT_FALSE(fs::exists(folder_ / "settings.json.bad"));
}

TEST_F(SettingsTest, BooleanSettingIsFalseOnlyForJsonFalse) {
  struct Case {
    std::string content;
    bool expected;
  };
  // The text "false", the number 0 and null all count as true, as do a missing key and a root that
  // is not an object.
  const Case cases[] = {
      {R"({"onTop":false})", false},
      {"\xEF\xBB\xBF{\"onTop\":false}", false},
      {R"({"onTop":true})", true},
      {R"({"onTop":"false"})", true},
      {R"({"onTop":0})", true},
      {R"({"onTop":null})", true},
      {R"({"other":false})", true},
      {R"([false])", true},
  };
  for (const auto& c : cases) {
    write_settings(c.content);
    EXPECT_EQ(read_setting_bool(folder_, "onTop"), c.expected) << c.content;
  }
}

TEST(VisibilityTest, ProviderModes) {
  struct Case {
    const char* settings;
    const char* id;
    VisibilityMode expected;
  };
  // A valid word under "providers" decides first. Without one, a top-level false hides grok, but
  // the same entry for codex does nothing. A top-level true leaves grok automatic and does not
  // force it to show.
  const Case cases[] = {
      {R"({"providers":{"claude":"hide"}})", "claude", VisibilityMode::hide},
      {R"({"providers":{"claude":"show"}})", "claude", VisibilityMode::show},
      {R"({"providers":{"claude":"Hide"}})", "claude", VisibilityMode::automatic},
      {R"({"providers":{"claude":2}})", "claude", VisibilityMode::automatic},
      {R"({"providers":[]})", "claude", VisibilityMode::automatic},
      {R"({"grok":false})", "grok", VisibilityMode::hide},
      {R"({"grok":true})", "grok", VisibilityMode::automatic},
      {R"({"grok":"false"})", "grok", VisibilityMode::automatic},
      {R"({"grok":false,"providers":{"grok":"show"}})", "grok", VisibilityMode::show},
      {R"({"grok":false,"providers":{"grok":"nope"}})", "grok", VisibilityMode::hide},
      {R"({"codex":false})", "codex", VisibilityMode::automatic},
      {R"([])", "claude", VisibilityMode::automatic},
      {R"(null)", "grok", VisibilityMode::automatic},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(provider_enabled(Json::parse(c.settings), c.id), c.expected)
        << c.settings << " " << c.id;
  }
  EXPECT_EQ(visibility_mode_from_text("auto"), VisibilityMode::automatic);
  EXPECT_EQ(visibility_mode_from_text("show"), VisibilityMode::show);
  EXPECT_EQ(visibility_mode_from_text("hide"), VisibilityMode::hide);
  // The words must match exactly, with no change of case and no trimming; anything else gives
  // nullopt.
  EXPECT_EQ(visibility_mode_from_text("SHOW"), std::nullopt);
  EXPECT_EQ(visibility_mode_from_text(" hide"), std::nullopt);
}

TEST_F(SettingsTest, EndpointBaseReadsAfreshWithFallback) {
  EXPECT_EQ(endpoint_base("ingest", "https://fallback.example"), "https://fallback.example");
  // The file changes between calls in the same process, so a remembered value would fail here. The
  // trailing slash is dropped from the result.
  write_settings(R"({"endpoints":{"ingest":"http://127.0.0.1:4567/"}})");
  EXPECT_EQ(endpoint_base("ingest", "https://fallback.example"), "http://127.0.0.1:4567");
  EXPECT_EQ(endpoint_base("relay", "https://relay.example"), "https://relay.example");
  // A number in place of text is treated like a missing entry and gives the fallback, as does the
  // empty text below.
  write_settings(R"({"endpoints":{"ingest":42}})");
  EXPECT_EQ(endpoint_base("ingest", "https://fallback.example"), "https://fallback.example");
  write_settings(R"({"endpoints":{"ingest":""}})");
  EXPECT_EQ(endpoint_base("ingest", "https://fallback.example"), "https://fallback.example");
}

}  // namespace
}  // namespace bv
