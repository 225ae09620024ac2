// The shell's small page commands on the memory shell: the settings and history texts
// as files under the shell's root, notify, the login item, links, the Claude sign-in,
// page error reports as the loopback ingest receives them, the hooks and the language.
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <set>

#include "core/detect.hpp"
#include "core/text.hpp"
#include "core/version.hpp"
#include "providers/terminal.hpp"
#include "tests/app/command_fixture.hpp"
#include "tests/app/test_env.hpp"
#include "tests/support/temp_dir.hpp"
#include "windows/launch_agent.hpp"
#include "app/commands/shell_more.hpp"

namespace bv::test {
namespace {

namespace fs = std::filesystem;

// Sends page commands by name through the fixture's call() and compares the answer with what is
// left in the files under data_ and in the memory shell's records. The failure paths are reached
// with shell_.fail(), which makes a named shell operation fail with the given text. Tests that
// expect error reports start an Ingest and hand it to report_to() before the first command. The
// texts for page errors and language tags, and the search for a settings program, are also checked
// by calling their functions directly. file_text() turns a missing file into a marker, so that
// absent and empty can be told apart.
std::string file_text(const fs::path& path) { return read_file(path).value_or("<missing>"); }

class ShellTexts : public CommandTest {};

TEST_F(ShellTexts, SettingsWriteStoresOneJsonValueByteForByteOrKeepsTheOldFile) {
  EXPECT_EQ(call("settings_read").value, "{}");  // no file yet
  // An array or a bare number is stored just as an object is. Empty text, an object cut short, a
  // second value after the first and a leading byte-order mark are refused.
  struct Case {
    const char* text;
    const char* error;  // start of the refusal, "" when stored
  } cases[] = {
      {"[]", ""},
      {"42", ""},
      {"{\n    \"z\": 1,\n  \"a\" : [ true ]\n}", ""},
      {"  {\"b\":2}\n", ""},
      {"", "[json.exception.parse_error.101] parse error at line 1, column 1"},
      {"{", "[json.exception.parse_error.101] parse error at line 1, column 2"},
      {"{}\n{}", "[json.exception.parse_error.101] parse error at line 2, column 1"},
      {"\xEF\xBB\xBF{}", "parse error at line 1, column 1: a byte-order mark"},
  };
  // Carries the expected file content from case to case: an accepted text replaces it, a refusal
  // leaves it. After the fourth case it is the text with two leading spaces and a final newline,
  // and the four refusals that follow must all leave exactly that on disk.
  std::string stored = "<missing>";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    PageAnswer got = call("settings_write", {{"text", c.text}});
    // Looks at the first character, so the empty string selects the branch for a text that is
    // stored.
    if (*c.error) {
      ASSERT_FALSE(got.ok);
      EXPECT_TRUE(got.error().starts_with(c.error)) << got.error();
    } else {
      ASSERT_TRUE(got.ok) << got.error();
      EXPECT_TRUE(got.value.is_null());
      stored = c.text;
    }
    EXPECT_EQ(file_text(data_ / "settings.json"), stored);
  }
  // This text has uneven spacing and a line break inside, so reading it back unchanged shows that
  // the read does not reformat either.
  ASSERT_TRUE(call("settings_write", {{"text", cases[2].text}}).ok);
  EXPECT_EQ(call("settings_read").value, cases[2].text);
}

TEST_F(ShellTexts, SettingsWriteAnswersTheSystemErrorWhenTheFolderCannotBeMade) {
  // The parent is made but data_ itself becomes a plain file, so the folder for settings.json
  // cannot be created whatever rights the test runs with.
  fs::create_directories(data_.parent_path());
  ASSERT_TRUE(write_file_atomic(data_, "a file where the folder goes"));
  PageAnswer got = call("settings_write", {{"text", "{}"}});
  ASSERT_FALSE(got.ok);
  EXPECT_NE(got.error().find("os error"), std::string::npos) << got.error();
}

TEST_F(ShellTexts, HistoryIsAppendedLineByLineAndReplacedWhole) {
  const fs::path file = data_ / "history.jsonl";
  // A history that does not exist yet reads as empty text, not as an error.
  EXPECT_EQ(call("history_read").value, "");
  // The folder is not made by a replace, but an append makes it.
  PageAnswer replaced = call("history_replace", {{"text", "x\n"}});
  ASSERT_FALSE(replaced.ok);
  EXPECT_NE(replaced.error().find("No such file or directory"), std::string::npos)
      << replaced.error();
  EXPECT_FALSE(fs::exists(data_));

  // An append writes the text and one newline without looking inside it. The third text already
  // holds a line break and so gives two lines, and the empty one gives a blank line, which is why
  // the expected text ends in two newlines.
  for (const char* line : {"A", "B", "{\"at\":1}\n{\"at\":2}", ""}) {
    ASSERT_TRUE(call("history_append", {{"line", line}}).ok) << line;
  }
  const std::string whole = "A\nB\n{\"at\":1}\n{\"at\":2}\n\n";
  EXPECT_EQ(file_text(file), whole);
  EXPECT_EQ(call("history_read").value, whole);

  // The appends have made the folder, so the command that was refused above now succeeds; empty
  // text leaves an empty file instead of removing it.
  ASSERT_TRUE(call("history_replace", {{"text", ""}}).ok);
  EXPECT_EQ(file_text(file), "");
  ASSERT_TRUE(call("history_replace", {{"text", "C\n"}}).ok);
  EXPECT_EQ(call("history_read").value, "C\n");

  // One bad byte makes the whole read empty, although the first line is readable.
  ASSERT_TRUE(write_file_atomic(file, "ok\n\xff\n"));  // not UTF-8
  EXPECT_EQ(call("history_read").value, "");
}

TEST_F(ShellTexts, EveryNotifyIsANewNotificationAndAFailedShowIsReported) {
  Ingest ingest;
  report_to(ingest);
  ASSERT_TRUE(call("notify", {{"title", "Low"}, {"body", "5% left"}}).value.is_null());
  ASSERT_TRUE(call("notify", {{"title", "Low"}, {"body", "5% left"}}).ok);
  ASSERT_TRUE(call("notify", {{"title", ""}, {"body", ""}}).ok);
  const std::vector<Notification> expected = {{"Low", "5% left"}, {"Low", "5% left"}, {"", ""}};
  EXPECT_EQ(shell_.notifications(), expected);
  // Checked before the failure is set up, so the single report counted later can come from the
  // failed show alone.
  EXPECT_TRUE(ingest.reports().empty());

  shell_.fail("notify", "notification server went away mid show");
  PageAnswer got = call("notify", {{"title", "t"}, {"body", "b"}});
  ASSERT_TRUE(got.ok);
  EXPECT_TRUE(got.value.is_null());
  // The failed show is not recorded, so the count stays at the three from before.
  EXPECT_EQ(shell_.notifications().size(), 3u);
  std::vector<Json> reports = ingest.reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0]["kind"], "notify");
  EXPECT_EQ(reports[0]["message"], "notification server went away mid show");
}

// The older build's service file, under the home test_env gives the program.
class LoginItemCommands : public CommandTest {
 protected:
  // Takes away the old file, or the folder one test puts in its place, so that no later test finds
  // it. The error_code form keeps a failed removal from throwing, and the base's TearDown still
  // runs.
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(old_file_, ec);
    CommandTest::TearDown();
  }
  void make_old_file() {
    fs::create_directories(old_file_.parent_path());
    ASSERT_TRUE(write_file_atomic(old_file_, "[Service]\n"));
  }
  // Counts log entries equal to the whole text. The tests use it to tell a skipped call to the
  // shell (0) from one made once (1).
  std::size_t logged(std::string_view entry) {
    std::size_t n = 0;
    for (const std::string& line : shell_.log()) n += line == entry ? 1 : 0;
    return n;
  }
  // Worked out from app_, which the base class has already built. value() throws when there is no
  // path, so a test cannot go on with an empty one.
  fs::path old_file_ = launch_agent_plist_path(app_).value();
};

TEST_F(LoginItemCommands, TheStateIsTheLoginItemOrAnOldServiceFile) {
  // The test creates and deletes this file, so it first makes sure the path lies under the test's
  // own root and not in a real home.
  ASSERT_TRUE(old_file_.string().starts_with(env_root().string()));
  EXPECT_EQ(call("autostart_get").value, false);
  make_old_file();
  EXPECT_EQ(call("autostart_get").value, true);
  fs::remove(old_file_);
  shell_.set_login_item_enabled(true);
  EXPECT_EQ(call("autostart_get").value, true);
  // The old file is gone by now and the login item is set to on, so false here shows that a failed
  // query counts as off and is not answered as an error.
  shell_.fail("login.is_enabled", "cannot read the autostart folder");
  EXPECT_EQ(call("autostart_get").value, false);
}

TEST_F(LoginItemCommands, SettingMatchesTheItemOnceAndRemovesTheOldFile) {
  shell_.set_login_item_enabled(true);
  make_old_file();
  ASSERT_TRUE(call("autostart_set", {{"on", true}}).ok);
  EXPECT_EQ(logged("login.enable"), 0u);  // already on: not registered again
  EXPECT_FALSE(fs::exists(old_file_));

  // Off while already off is skipped in the same way. The switch to on that follows is a real
  // change and must reach the shell exactly once.
  shell_.set_login_item_enabled(false);
  ASSERT_TRUE(call("autostart_set", {{"on", false}}).ok);
  EXPECT_EQ(logged("login.disable"), 0u);
  ASSERT_TRUE(call("autostart_set", {{"on", true}}).ok);
  EXPECT_EQ(logged("login.enable"), 1u);
  EXPECT_TRUE(shell_.login_item_enabled());
}

TEST_F(LoginItemCommands, FailuresAreAnsweredAndReported) {
  Ingest ingest;
  report_to(ingest);
  shell_.fail("login.enable", "autostart folder is read-only");
  EXPECT_EQ(call("autostart_set", {{"on", true}}).error(), "autostart folder is read-only");
  // The last part of this test switches the item on again and needs that step to succeed, so that
  // the old file is what fails.
  shell_.clear_failure("login.enable");
  shell_.set_login_item_enabled(true);
  shell_.fail("login.disable", "autostart entry is locked");
  EXPECT_EQ(call("autostart_set", {{"on", false}}).error(), "autostart entry is locked");
  shell_.clear_failure("login.disable");

  // A folder in the old file's place cannot be removed, even by root; the item was
  // switched on before that and stays on.
  shell_.set_login_item_enabled(false);
  // The inner folder matters: a plain remove would take away an empty folder, but not one that
  // holds something.
  fs::create_directories(old_file_ / "inside");
  const std::string error = call("autostart_set", {{"on", true}}).error();
  // The answer is the path, a colon and then a reason. Just the first part is compared, because
  // the wording of the reason comes from elsewhere.
  EXPECT_TRUE(error.starts_with(old_file_.string() + ": ")) << error;
  EXPECT_TRUE(shell_.login_item_enabled());

  std::set<std::string> messages;  // sent side by side, in any order
  for (const Json& r : ingest.reports()) {
    EXPECT_EQ(r["kind"], "autostart");
    messages.insert(r["message"].get<std::string>());
  }
  // Two of the three are fixed texts and are looked up below; the third is the one that begins
  // with the path, so it is covered by the count.
  EXPECT_EQ(messages.size(), 3u);
  EXPECT_TRUE(messages.contains("autostart folder is read-only"));
  EXPECT_TRUE(messages.contains("autostart entry is locked"));
}

TEST_F(ShellTexts, LinksOpenOnlyKnownKeys) {
  // Keys are matched exactly: a capital letter is enough for a refusal, and an address given in
  // place of a key is not opened.
  struct Case {
    const char* what;
    const char* opened;  // "" when refused with "unknown link"
  } cases[] = {
      {"website", "https://brimvane.app/brimvane-zorovoz/"},
      {"support", "mailto:support@brimvane.app"},
      {"github-device", "https://github.com/login/device"},
      {"kimi-keys-cn", "https://platform.moonshot.cn/console/api-keys"},
      {"Website", ""},
      {"", ""},
      {"https://example.com/", ""},
  };
  // Filled in case order from the accepted keys, so the one comparison after the loop checks the
  // addresses, their order and that the refused keys opened nothing.
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PageAnswer got = call("open_link", {{"what", c.what}});
    if (*c.opened) {
      EXPECT_TRUE(got.ok) << got.error();
      expected.push_back(c.opened);
    } else {
      EXPECT_EQ(got.error(), "unknown link");
    }
  }
  EXPECT_EQ(shell_.opened_links(), expected);
  // The key is known here, so this error comes from the shell and reaches the page word for word.
  shell_.fail("link.open", "no handler for mailto");
  EXPECT_EQ(call("open_link", {{"what", "support"}}).error(), "no handler for mailto");
}

TEST_F(ShellTexts, NotificationSettingsAreGnomesThenKdesProgram) {
  bv::testing::TempDir temp{"notify-settings"};
  const fs::path gnome = temp.path() / "gnome", kde = temp.path() / "kde";
  auto tool = [](const fs::path& dir, const char* name) {
    fs::create_directories(dir);
    ASSERT_TRUE(write_file_atomic(dir / name, "#!/bin/sh\n"));
    ::chmod((dir / name).c_str(), 0755);
  };
  tool(gnome, "gnome-control-center");
  tool(kde, "systemsettings");
  // KDE's folder comes first in this path. Finding GNOME's program all the same shows that the
  // choice goes by program and not by the order of folders.
  const std::string both = kde.string() + ":" + gnome.string();

  auto found = notification_settings_program(both);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->program, gnome / "gnome-control-center");
  EXPECT_EQ(found->args, std::vector<std::string>{"notifications"});
  found = notification_settings_program(kde.string());
  ASSERT_TRUE(found);
  EXPECT_EQ(found->program, kde / "systemsettings");
  EXPECT_EQ(found->args, std::vector<std::string>{"kcm_notifications"});
  // A folder that holds neither program and a PATH that is not set both give no result.
  EXPECT_FALSE(notification_settings_program(temp.path().string()));
  EXPECT_FALSE(notification_settings_program(std::nullopt));

  // On this machine: whichever the PATH holds, started as a program, or a clear error.
  PageAnswer got = call("open_link", {{"what", "notifications"}});
  if (got.ok) {
    ASSERT_EQ(shell_.launched_apps().size(), 1u);
    EXPECT_TRUE(shell_.launched_apps()[0].ends_with("notifications"));
  } else {
    EXPECT_EQ(got.error(), "no notification settings program found");
  }
  // Holds for both outcomes above: the settings program is launched as an application and does not
  // pass through the link opener.
  EXPECT_TRUE(shell_.opened_links().empty());
}

TEST_F(ShellTexts, VersionAndIdleTime) {
  EXPECT_EQ(call("app_version").value, std::string(app_version()));
  // 2.25 has an exact binary form, so comparing the answer for equality is sound.
  shell_.set_idle_seconds(2.25);
  EXPECT_EQ(call("user_idle_seconds").value, 2.25);
}

TEST_F(ShellTexts, ClaudeLoginMarksSignedOutThenOpensTheSignInInATerminal) {
  RecordingTerminal terminal;
  claude_signin_state = kSignedIn;
  const fs::path program = env_root() / "home/.local/bin/claude";
  // Taken when the search finds no claude program. The state still changes to signed out, which
  // shows that the mark is set even when the command goes on to fail.
  if (!claude_cli_path()) {
    EXPECT_EQ(call("claude_login").error(), "Claude Code is not installed");
    EXPECT_EQ(claude_signin_state.load(), kSignedOut);
    EXPECT_TRUE(terminal.opened().empty());
  }
  fs::create_directories(program.parent_path());
  ASSERT_TRUE(write_file_atomic(program, "#!/bin/sh\n"));
  ::chmod(program.c_str(), 0755);
  // The refused call above may already have changed the state. Without this reset the check after
  // the second call could pass on that old value.
  claude_signin_state = kSignedIn;
  PageAnswer got = call("claude_login");
  // Removed before the first ASSERT on the answer: a failing ASSERT leaves the test at once, and
  // the program would stay under env_root() for other tests to find.
  fs::remove(program);
  ASSERT_TRUE(got.ok) << got.error();
  EXPECT_EQ(claude_signin_state.load(), kSignedOut);
  ASSERT_EQ(terminal.opened().size(), 1u);
  const RecordingTerminal::Opened opened = terminal.opened()[0];
  EXPECT_EQ(opened.program, program);
  EXPECT_EQ(opened.args, (std::vector<std::string>{"auth", "login", "--claudeai"}));
  EXPECT_FALSE(opened.variable);
}

TEST_F(ShellTexts, ClaudeLoginAnswersATerminalThatDoesNotStart) {
  // Built with an error in place of a working terminal, so the program is found and the start
  // itself is what fails.
  RecordingTerminal terminal(std::unexpected("no terminal program found"));
  const fs::path program = env_root() / "home/.local/bin/claude";
  fs::create_directories(program.parent_path());
  ASSERT_TRUE(write_file_atomic(program, "#!/bin/sh\n"));
  ::chmod(program.c_str(), 0755);
  PageAnswer got = call("claude_login");
  // The program goes before the check, so nothing is left under the shared root.
  fs::remove(program);
  EXPECT_EQ(got.error(), "no terminal program found");
}

TEST(PageErrors, TextsAreCutByCharactersAndThePageIsStripOrMain) {
  const std::string long_message(5000, 'm');
  const std::string exact(2000, 'e');
  std::string wide;
  for (int i = 0; i < 2500; ++i) wide += "\u00e9";  // two bytes each
  std::string stack;
  for (int i = 0; i < 9000; ++i) stack += "\u20ac";  // three bytes each

  PageError e = page_error(long_message, "", "strip");
  EXPECT_EQ(e.message, std::string(2000, 'm'));
  EXPECT_EQ(e.page, "strip");
  // Exactly 2000 characters is still within the limit and comes back whole.
  EXPECT_EQ(page_error(exact, "", "main").message, exact);
  // The limits count characters, not bytes: 2500 two-byte characters become 2000, which is 4000
  // bytes, where a cut at 2000 bytes would keep 1000. The stack goes from 9000 to 8000 characters.
  // "Strip" with a capital is not the known page name, so the page falls back to main.
  e = page_error(wide, stack, "Strip");
  EXPECT_EQ(count_chars(e.message), 2000u);
  EXPECT_EQ(e.message.size(), 4000u);
  EXPECT_EQ(count_chars(e.stack), 8000u);
  EXPECT_EQ(e.page, "main");
  EXPECT_EQ(page_error("", "", "").message, "");
  EXPECT_EQ(page_error("", "", "").page, "main");
}

TEST_F(ShellTexts, PageErrorsReachTheReporterTaggedWithTheirPage) {
  Ingest ingest;
  report_to(ingest);
  ASSERT_TRUE(call("report_js_error",
                   {{"message", "TypeError: gauge is undefined"}, {"stack", "at draw"}, {"page", "strip"}},
                   "strip").value.is_null());
  // "other" is not a known page, so the report is expected under main.
  ASSERT_TRUE(call("report_js_error",
                   {{"message", "ReferenceError: ring is not defined"}, {"stack", ""}, {"page", "other"}})
                  .ok);
  // A missing argument refuses the call before anything is reported; the comparison of the whole
  // map below would show a third entry.
  EXPECT_FALSE(call("report_js_error", {{"message", "x"}, {"stack", ""}}).ok);  // no page
  std::map<std::string, std::string> where;  // message to page, sent in any order
  for (const Json& r : ingest.reports()) {
    EXPECT_EQ(r["kind"], "js");
    where[r["message"].get<std::string>()] = r["context"].value("where", "");
  }
  EXPECT_EQ(where, (std::map<std::string, std::string>{
                       {"TypeError: gauge is undefined", "strip"},
                       {"ReferenceError: ring is not defined", "main"}}));
}

TEST_F(ShellTexts, ALoneSurrogateFromAPageBecomesAReplacementCharacter) {
  Ingest ingest;
  report_to(ingest);
  // As JSON.stringify writes a string holding half a pair; an escaped backslash before
  // a "u" and a whole pair stay as they are.
  shell_.post_page_message(
      "popover",
      R"({"id":7,"cmd":"report_js_error","args":{"message":"bad \ud800 half \\ud800 \ud83d\ude00 end \udc00","stack":"","page":"main"}})");
  // The message was posted as raw text and not through call(), so its answer is looked up by the
  // page and the id 7 it carried.
  ASSERT_TRUE(shell_.drain_until([&] { return shell_.answer(PageCall{"popover", 7}).has_value(); }));
  EXPECT_TRUE(shell_.answer(PageCall{"popover", 7})->ok);
  std::vector<Json> reports = ingest.reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0]["message"], "bad \ufffd half \\ud800 \U0001F600 end \ufffd");
}

TEST_F(ShellTexts, HooksCheckTheirArgumentsAndTouchNothing) {
  const fs::path png = shell_.root() / "tray.png";
  // The arguments alone decide the answer: null coordinates and a null "which" are accepted, while
  // a negative id and a missing text are refused.
  struct Case {
    const char* command;
    Json args;
    bool ok;
  } cases[] = {
      {"e2e_state", Json::object(), true},
      {"e2e_show", Json{{"x", nullptr}, {"y", nullptr}}, true},
      {"e2e_result", Json{{"id", 3}, {"ok", false}, {"value", "v"}}, true},
      {"e2e_result", Json{{"id", -1}, {"ok", true}, {"value", ""}}, false},
      {"e2e_tray_png", Json{{"path", png.string()}}, true},
      {"e2e_panel_png", Json{{"path", png.string()}, {"which", nullptr}}, true},
      {"stress_result", Json{{"text", "t"}}, true},
      {"stress_result", Json::object(), false},
  };
  // Drops whatever was logged before this point, so the empty log at the end speaks for the hooks
  // alone.
  shell_.clear_log();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    PageAnswer got = call(c.command, c.args);
    EXPECT_EQ(got.ok, c.ok) << got.error();
    if (c.ok) {
      EXPECT_TRUE(got.value.is_null());
    }
  }
  // Both picture hooks were given this path and answered ok, yet no file may appear.
  EXPECT_FALSE(fs::exists(png));
  EXPECT_TRUE(shell_.log().empty());
  EXPECT_TRUE(shell_.events().empty());
}

TEST_F(ShellTexts, ReportLanguageKeepsOnlyTagCharacters) {
  // The hyphen stays; underscore, dot, space, exclamation mark and accented letters are dropped
  // without a replacement, so "zh_Hant" closes up to "zhHant". The run of 20 letters is cut to 16,
  // ending at p. A text with nothing to keep becomes empty.
  const std::pair<const char*, const char*> cases[] = {
      {"pt-BR", "pt-BR"},
      {"zh_Hant", "zhHant"},
      {"de.DE", "deDE"},
      {"abcdefghijklmnopqrst", "abcdefghijklmnop"},
      {"", ""},
      {" _.!\u00e4\u00f6", ""},
      {"e\u00e9t", "et"},
  };
  for (const auto& [lang, kept] : cases) EXPECT_EQ(report_lang_text(lang), kept) << lang;
  // The command stores the filtered text, not the one the page sent, in the context that goes with
  // reports.
  ASSERT_TRUE(call("error_report_lang", {{"lang", "zh_Hant"}}).value.is_null());
  EXPECT_EQ(reporter_context().lang, "zhHant");
  EXPECT_EQ(call("error_reports_available").value, true);
}

}  // namespace
}  // namespace bv::test
