// Redaction rules as a table of texts, and the two gatherers of what the rules need.
#include "core/redact.hpp"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/files.hpp"
#include "tests/support/temp_dir.hpp"

namespace bv {
namespace {

namespace fs = std::filesystem;

// Rows are filled by position, so a row that sets mask must also give home, user and secrets, if
// only as empty values. Rows that need none of them stop after expected.
struct Case {
  const char* name;
  std::string text;
  std::string expected;
  // Left empty, the general rules still shorten folders under /Users, /home and C:\Users. A given
  // home is matched in any case, and also with its backslashes doubled as JSON writes them.
  std::string home = "";
  // Replaced in any case, but only as a whole word: "ALICE." changes and "malice" does not. A
  // two-letter name is too short to be replaced.
  std::string user = "";
  // Unlike the login name, these are replaced inside longer words too, after outer spaces are
  // trimmed. The three-letter "abc" is too short and stays.
  std::vector<std::string> secrets = {};
  // Turns remaining numbers into <n>, except those after HTTP, status or os error: "HTTP 429 after
  // 3 retries" keeps 429 and loses 3. A clock time counts as one number.
  bool mask = false;
};

TEST(RedactTest, Rules) {
  // Some results come from several rules in turn. In the Authorization row one mark stands for the
  // word Bearer and one for its token. A secret parameter goes together with the ? or & before it,
  // so "run?token=abc&x=1&topic=t" ends as "run&x=1". A run of 24 letters stays, but the same
  // length with a digit in it is redacted.
  const Case cases[] = {
      {"empty", "", ""},
      {"home folder", "open /Users/alice/Library/Logs/a.log", "open ~/Library/Logs/a.log",
       "/Users/alice/"},
      {"any user folder", "open /Users/alice/Library/Logs/a.log", "open ~/Library/Logs/a.log"},
      {"linux user folder", "cannot read /home/zed/.config/x", "cannot read ~/.config/x"},
      {"home outside the user folders, any case", "at /SRV/Data/app.js:3", "at ~/app.js:3",
       "/srv/data"},
      {"home of one byte is skipped", "a/b /", "a/b /", "/"},
      {"home doubled inside JSON", R"(log "D:\\work\\me\\a.txt")", R"(log "~\\a.txt")",
       R"(D:\work\me)"},
      {"drive letter user folder", R"(C:\Users\bob\AppData)", R"(~\AppData)"},
      {"drive letter doubled", R"(c:\\Users\\bob\\x)", R"(~\\x)"},
      {"login name with boundaries", "user alice: denied, ALICE.", "user ~: denied, ~.", "",
       "alice"},
      {"login name inside words stays", "alicebox malice", "alicebox malice", "", "alice"},
      {"short login name stays", "al is here", "al is here", "", "al"},
      {"short private value stays", "abc abc", "abc abc", "", "", {"abc"}},
      {"private value inside words", "xxtopic-9qyy at topic-9q", "xx<secret>yy at <secret>", "",
       "", {"  topic-9q "}},
      {"email", "mail bob.smith+x@mail.example.org now", "mail <email> now"},
      {"local address keeps path", "see http://localhost:8080/api/x?token=1&b=2#frag now",
       "see http://localhost:8080/api/x now"},
      {"loopback address", "GET http://127.0.0.1:9/v?x=1", "GET http://127.0.0.1:9/v"},
      {"local address masked", "see http://localhost:8080/api/x?q=1", "see http://localhost:<n>/api/x",
       "", "", {}, true},
      {"remote address loses path", "GET https://api.example.com/v1/usage?key=abc failed",
       "GET https://api.example.com/<path> failed"},
      {"remote host alone stays", "reach https://example.com, then", "reach https://example.com, then"},
      {"credentials in host", "HTTPS://user:pw@intranet:8443/x?y", "HTTPS://intranet:8443/<path>"},
      {"other scheme loses query", "wss://relay.example.com/socket?id=1#x",
       "wss://relay.example.com/socket"},
      {"secret parameter", "run?token=abc&x=1&topic=t", "run&x=1"},
      {"bearer token then header", "Authorization: Bearer abcdef",
       "Authorization: <redacted> <redacted>"},
      {"short bearer value stays", "Token abc", "Token abc"},
      {"api key", "api_key=sk-123 and x-codeium-csrf-token: abc",
       "api_key=<redacted> and x-codeium-csrf-token: <redacted>"},
      {"jwt", "id eyJhbGciOiJIUzI1.eyJzdWIiOiIxMjM0.c2ln", "id <jwt>"},
      {"bot token", "bot123456:ABCDEFGHIJKLMNOPQRSTUVWX", "bot<token>"},
      {"numbered token", "key 123456:ABCDEFGHIJKLMNOPQRSTUVWX", "key <token>"},
      {"uuid", "job 123E4567-e89b-12d3-a456-426614174000 gone", "job <id> gone"},
      {"long hex", "sha deadbeefdeadbeef00", "sha <hex>"},
      {"letters only run stays", "abcdefghijklmnopqrstuvwx", "abcdefghijklmnopqrstuvwx"},
      {"mixed run", "k abcdefghijklmnopqrstuvw1", "k <redacted>"},
      {"numbers kept unmasked", "HTTP 429 after 3 retries, 87% used",
       "HTTP 429 after 3 retries, 87% used"},
      {"numbers masked", "HTTP 429 after 3 retries, 87% used, os error 61, status 5",
       "HTTP 429 after <n> retries, <n>% used, os error 61, status 5", "", "", {}, true},
      {"date masked", "at 2026-12-25 12:30:05", "at <n>-<n>-<n> <n>", "", "", {}, true},
      {"invalid bytes", "bad \xFF byte", "bad \xEF\xBF\xBD byte"},
  };
  for (const auto& c : cases) {
    const RedactionContext context{c.home, c.user, c.secrets, c.mask};
    EXPECT_EQ(redact_report_text(c.text, context), c.expected) << c.name;
  }
}

TEST(RedactTest, PrivateValuesComeFromTheNtfyTopic) {
  const bv::testing::TempDir temp("redact-test");
  const fs::path& folder = temp.path();
  struct Gathered {
    const char* settings;  // nullptr: no file
    std::vector<std::string> expected;
  };
  // A leading byte-order mark is skipped. A topic that is not text, a root that is not an object
  // and JSON that is cut off all give an empty list, not an error.
  const Gathered cases[] = {
      {nullptr, {}},
      {R"({"ntfyTopic":"my-topic"})", {"my-topic"}},
      {R"({"ntfyTopic":""})", {""}},
      {"\xEF\xBB\xBF{\"ntfyTopic\":\"bom-topic\"}", {"bom-topic"}},
      {R"({"ntfyTopic":5})", {}},
      {R"(["ntfyTopic"])", {}},
      {R"({"ntfyTopic":)", {}},
  };
  for (const auto& c : cases) {
    // Clears the file of the row before, so that a nullptr row really runs without one. Removing a
    // file that is not there is no error.
    fs::remove(folder / "settings.json");
    if (c.settings) {
      ASSERT_TRUE(write_file_atomic(folder / "settings.json", c.settings));
    }
    EXPECT_EQ(report_private_values(folder), c.expected) << (c.settings ? c.settings : "none");
  }
}

TEST(RedactTest, LoginNameComesFromTheFirstSetVariable) {
  // A variable that is set but empty still ends the search: the answer is the empty text, not
  // "second" from USERNAME.
  setenv("USER", "", 1);
  setenv("USERNAME", "second", 1);
  EXPECT_EQ(current_user_names(), "");
  unsetenv("USER");
  EXPECT_EQ(current_user_names(), "second");
  unsetenv("USERNAME");
  setenv("LOGNAME", "third", 1);
  EXPECT_EQ(current_user_names(), "third");
  // A value that is not valid UTF-8 is passed over as if it were unset, so LOGNAME supplies the
  // name although USER exists.
  setenv("USER", "bad\xFF", 1);
  EXPECT_EQ(current_user_names(), "third");
  unsetenv("USER");
  unsetenv("LOGNAME");
  EXPECT_EQ(current_user_names(), "");
}

}  // namespace
}  // namespace bv
