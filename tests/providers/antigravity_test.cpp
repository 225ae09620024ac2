// The Antigravity reader against fake language servers found through the real /bin/ps
// and lsof or /proc; the daemon files in a temporary home; and the line parsers.
#include "providers/antigravity.hpp"

#include <gtest/gtest.h>

#include "tests/providers/language_server.hpp"
#include "tests/support/loopback_server.hpp"

namespace bv {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing::kToken;
using testing::LanguageServers;

const Json& fixture() {
  static const Json j = read_json_file(fs::path(BV_READINGS) / "antigravity.json", nullptr);
  return j;
}

// Port lists through lsof, then through /proc.
const std::vector<std::string> kLsofWays[] = {{"/usr/bin/lsof", "/usr/sbin/lsof"}, {}};

class AntigravityRead : public ::testing::Test {
 protected:
  void SetUp() override {
    servers_.answer("GetUserStatus.body", Json{{"userStatus", fixture()["userStatus"]}}.dump());
    servers_.answer("RetrieveUserQuotaSummary.body", Json{{"response", fixture()["quotaSummary"]}}.dump());
  }
  AntigravityConfig config(std::vector<std::string> lsof = kLsofWays[0], bool with_home = true) {
    AntigravityConfig c;
    c.home = [home = servers_.home().string(), with_home] {
      return with_home ? std::optional(home) : std::nullopt;
    };
    c.installed = [this] { return installed_; };
    c.lsof = std::move(lsof);
    c.request_timeout = 1500ms;
    return c;
  }
  std::expected<Json, std::string> read(AntigravityConfig c) { return block_on(read_antigravity(std::move(c))); }
  std::vector<std::string> shown(int hint = -1) {
    std::vector<std::string> a = {"--csrf_token", kToken};
    if (hint >= 0) a.insert(a.end(), {"--hub-port", std::to_string(hint)});
    return a;
  }
  void daemon_file(const std::string& path, const Json& content) {
    const fs::path file = servers_.home() / ".gemini" / path;
    fs::create_directories(file.parent_path());
    (void)write_file_atomic(file, content.dump());
  }

  LanguageServers servers_;
  bool installed_ = true;
};

TEST_F(AntigravityRead, JoinsBothAnswersOverHttps) {
  const auto ports = testing::free_ports(1);
  ASSERT_GT(servers_.start("https:" + std::to_string(ports[0]), shown()), 0);
  for (const auto& way : kLsofWays) {
    const auto got = read(config(way));
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(*got, fixture());
  }
}

TEST_F(AntigravityRead, AHintListedThirdIsTriedFirst) {
  const auto p = testing::free_ports(3);
  ASSERT_GT(servers_.start("http:" + std::to_string(p[0]) + ",http:" + std::to_string(p[1]) +
                               ",https:" + std::to_string(p[2]),
                           shown(p[2])),
            0);
  for (const auto& way : kLsofWays) {
    servers_.clear_record();
    ASSERT_TRUE(read(config(way)));
    for (const std::string& line : servers_.record())
      EXPECT_TRUE(line.starts_with("https " + std::to_string(p[2]) + " ")) << line;
  }
}

TEST_F(AntigravityRead, AHintTheListsLackIsNeverTried) {
  testing::LoopbackServer elsewhere;
  int hits = 0;
  elsewhere.server().Post(".*", [&hits](const httplib::Request&, httplib::Response& res) {
    ++hits;
    res.set_content("{}", "application/json");
  });
  ASSERT_GT(elsewhere.start(), 0);
  ASSERT_GT(servers_.start("http:" + std::to_string(testing::free_ports(1)[0]), shown(elsewhere.port())), 0);
  const auto got = read(config());
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(*got, fixture());
  EXPECT_EQ(hits, 0);
}

TEST_F(AntigravityRead, HttpsComesBeforeHttpAndAHalfAnsweringPortFails) {
  const auto p = testing::free_ports(2);
  ASSERT_GT(servers_.start("half:" + std::to_string(p[0]) + ",sniff:" + std::to_string(p[1]), shown()), 0);
  const auto got = read(config());
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(*got, Json({{"quotaSummary", nullptr}}));  // the sniffing port answers {}

  std::vector<std::string> half, sniff;
  for (const std::string& line : servers_.record())
    (line.starts_with("half") ? half : sniff).push_back(line.substr(line.find(' ', line.find(' ') + 1) + 1));
  std::sort(half.begin(), half.end());
  EXPECT_EQ(half, (std::vector<std::string>{"GetUserStatus 200", "RetrieveUserQuotaSummary 404"}));
  ASSERT_EQ(sniff.size(), 4u);
  EXPECT_EQ(sniff[0], "tls");
  EXPECT_EQ(sniff[1], "tls");
  std::sort(sniff.begin() + 2, sniff.end());
  EXPECT_EQ(sniff[2], "plain GetUserStatus");
  EXPECT_EQ(sniff[3], "plain RetrieveUserQuotaSummary");
}

TEST_F(AntigravityRead, AnswersThatFailAnAttemptAndOnesThatShapeTheReading) {
  testing::LoopbackServer elsewhere;
  int leaked = 0;
  elsewhere.server().Post(".*", [&leaked](const httplib::Request&, httplib::Response& res) {
    ++leaked;
    res.set_content("{}", "application/json");
  });
  ASSERT_GT(elsewhere.start(), 0);
  const auto port = testing::free_ports(1)[0];
  ASSERT_GT(servers_.start("http:" + std::to_string(port), shown()), 0);

  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    std::expected<Json, std::string> want;
  };
  const auto unreachable = std::unexpected(std::string("could not reach the Antigravity server"));
  const Json summary = fixture()["quotaSummary"];
  const Case cases[] = {
      {"server error", {{"GetUserStatus.status", "500"}}, unreachable},
      {"not JSON", {{"RetrieveUserQuotaSummary.body", "{oops"}}, unreachable},
      {"redirect",
       {{"GetUserStatus.status", "307"}, {"GetUserStatus.location", elsewhere.url("/leak")}},
       unreachable},
      {"status a list", {{"GetUserStatus.body", "[1,2]"}}, unreachable},
      {"status a number", {{"GetUserStatus.body", "5"}}, unreachable},
      {"status null", {{"GetUserStatus.body", "null"}}, Json{{"quotaSummary", summary}}},
      {"summary has no response",
       {{"GetUserStatus.body", R"({"quotaSummary":1,"a":2})"}, {"RetrieveUserQuotaSummary.body", "[]"}},
       Json{{"quotaSummary", nullptr}, {"a", 2}}},
  };
  for (const Case& c : cases) {
    fs::remove_all(servers_.answers());
    fs::create_directories(servers_.answers());
    SetUp();
    for (const auto& [file, text] : c.files) servers_.answer(file, text);
    EXPECT_EQ(read(config()), c.want) << c.name;
  }
  EXPECT_EQ(leaked, 0) << "the token never follows a redirect";
}

TEST_F(AntigravityRead, AWrongTokenIsRefused) {
  const auto port = testing::free_ports(1)[0];
  ASSERT_GT(servers_.start("http:" + std::to_string(port), shown(), "ffff0000-1111"), 0);
  EXPECT_EQ(read(config()), std::unexpected(std::string("could not reach the Antigravity server")));
  const auto record = servers_.record();
  ASSERT_FALSE(record.empty());
  for (const std::string& line : record) EXPECT_TRUE(line.ends_with(" 403")) << line;
}

TEST_F(AntigravityRead, NothingToAsk) {
  EXPECT_EQ(read(config()), std::unexpected(std::string("Antigravity is not running")));
  installed_ = false;
  EXPECT_EQ(read(config()), std::unexpected(std::string("Antigravity is not installed")));
  AntigravityConfig broken = config();
  broken.ps = "/nonexistent/ps";
  EXPECT_EQ(read(broken), std::unexpected(std::string("Antigravity is not installed")));
  installed_ = true;
  broken.installed = [] { return true; };
  const auto got = read(broken);
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().starts_with("/nonexistent/ps: ")) << got.error();
}

TEST_F(AntigravityRead, DaemonFilesSupplyServersTheListLacks) {
  const auto p = testing::free_ports(2);
  // Shown without a token: only its daemon file makes it a candidate.
  const pid_t hidden = servers_.start("http:" + std::to_string(p[0]), {"--other", "x"});
  ASSERT_GT(hidden, 0);
  daemon_file("antigravity/daemon/hub_1.json", {{"pid", hidden}, {"csrfToken", kToken}, {"httpPort", p[0]}});
  for (const auto& way : kLsofWays) {
    const auto got = read(config(way));
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(*got, fixture());
  }
  // Without a home folder there are no daemon files.
  EXPECT_EQ(read(config(kLsofWays[0], false)), std::unexpected(std::string("Antigravity is not running")));

  // A listed server keeps its own token over its daemon file's.
  const pid_t shown_pid = servers_.start("http:" + std::to_string(p[1]), shown());
  ASSERT_GT(shown_pid, 0);
  daemon_file("antigravity/daemon/hub_0.json", {{"pid", shown_pid}, {"csrfToken", "bad-token-1"}});
  fs::remove(servers_.home() / ".gemini/antigravity/daemon/hub_1.json");
  servers_.clear_record();
  ASSERT_TRUE(read(config()));
  for (const std::string& line : servers_.record())
    EXPECT_TRUE(line.starts_with("http " + std::to_string(p[1]) + " ") && line.ends_with(" 200")) << line;
}

TEST(AntigravityDaemonFiles, WhichFilesCount) {
  testing::TempDir home("antigravity-home");
  auto put = [&](const std::string& path, const std::string& text) {
    const fs::path file = home.path() / ".gemini" / path;
    fs::create_directories(file.parent_path());
    ASSERT_TRUE(write_file_atomic(file, text));
  };
  put("b/daemon/hub_1.json", R"({"pid":10,"csrfToken":"second-for-10"})");
  put("a/daemon/hub_9.json", R"({"pid":10,"csrfToken":"first-for-10","httpsPort":443})");
  put("a/daemon/hub_a.json", R"({"pid":11,"csrfToken":"token-for-11","httpsPort":"443","httpPort":80})");
  put("a/daemon/hub_b.json", R"({"pid":12,"csrfToken":"token-for-12","httpsPort":0,"httpPort":80})");
  put("a/daemon/hub_c.json", R"({"pid":13,"csrfToken":"token-for-13","httpPort":8080})");
  put("a/daemon/hub_d.json", R"({"pid":14,"csrfToken":"short"})");
  put("a/daemon/hub_e.json", R"({"pid":15,"csrfToken":"has space in"})");
  put("a/daemon/hub_f.json", R"({"pid":-16,"csrfToken":"token-for-16"})");
  put("a/daemon/hub_g.json", R"({"pid":"17","csrfToken":"token-for-17"})");
  put("a/daemon/hub_h.json", R"([{"pid":18}])");
  put("a/daemon/hub_.json", R"({"pid":19,"csrfToken":"token-for-19"})");
  put("a/daemon/hub_i.txt", R"({"pid":20,"csrfToken":"token-for-20"})");
  put("a/daemon/hub_j.json", R"({"pid":21,"csrfToken":"token-for-21"})");  // not a server
  put("file-not-folder", "x");
  const std::vector<std::string> servers = {"10", "11", "12", "13", "14", "15", "17", "18", "19", "20"};
  // In path order: "hub_.json" sorts before "hub_9.json", folder a before folder b.
  const std::vector<LanguageServerCandidate> want = {
      {"19", "token-for-19", std::nullopt},
      {"10", "first-for-10", 443},
      {"11", "token-for-11", std::nullopt},  // an httpsPort of the wrong kind hides httpPort
      {"12", "token-for-12", std::nullopt},
      {"13", "token-for-13", 8080},
  };
  EXPECT_EQ(daemon_candidates(home.path(), servers), want);
  EXPECT_TRUE(daemon_candidates(home.path() / "none", servers).empty());
}

TEST(AntigravityLines, ProcessList) {
  const std::pair<const char*, bool> servers[] = {
      {"  123 /opt/x/language_server_linux_x64 --csrf_token ab", true},
      {"123 language_server", true},
      {"123 language_serve", false},
      {"123 /usr/bin/agy --x", true},
      {"123 C:\\bin\\agy.exe.exe", true},
      {"123 \"/Applications/My Editor.app/language_server_macos\" --x", true},
      {"123 \"/opt/My Editor/bin/node\" language_server_x", false},
      {"123 /usr/bin/agy2", false},
      {"abc /usr/bin/agy", false},
      {"123", false},
  };
  for (const auto& [line, want] : servers) EXPECT_EQ(is_language_server_line(line), want) << line;

  using C = LanguageServerCandidate;
  const std::pair<const char*, std::optional<C>> candidates[] = {
      {" 42 /x/language_server --csrf_token=aB-09 --hub-port 8080", C{"42", "aB-09", 8080}},
      {"42 language_server --hub-port=0 --csrf_token  ff", C{"42", "ff", 0}},
      {"42 language_server --csrf_token ff --hub-port 70000", C{"42", "ff", std::nullopt}},
      {"42 language_server --hub-port 1", std::nullopt},
      {"x42 language_server --csrf_token ff", std::nullopt},
  };
  for (const auto& [line, want] : candidates) EXPECT_EQ(parse_ps_candidate(line), want) << line;
}

TEST(AntigravityLines, LsofPorts) {
  const std::string out =
      "COMMAND   PID USER   FD   TYPE DEVICE SIZE/OFF NODE NAME\n"
      "language 42 me 3u IPv4 1 0t0 TCP 127.0.0.1:5001 (LISTEN)\r\n"
      "language 42 me 4u IPv6 2 0t0 TCP [::1]:+5002 (LISTEN)\n"
      "language 42 me 5u IPv4 3 0t0 TCP *:5001 (LISTEN)\n"
      "language 43 me 6u IPv4 4 0t0 TCP 127.0.0.1:5003 (LISTEN)\n"
      "language 42 me 7u IPv4 5 0t0 TCP 127.0.0.1:5004 (ESTABLISHED)\n"
      "language 42 me IPv4 6 0t0 TCP 127.0.0.1:5005 (LISTEN)\n"
      "language 42 me 9u IPv4 7 0t0 TCP 127.0.0.1:70000 (LISTEN)\n"
      "language 42 me 9u IPv4 7 0t0 TCP 127.0.0.1:+ (LISTEN)\n"
      "language 42 me 9u IPv4 7 0t0 TCP 127.0.0.1:-1 (LISTEN)\n"
      "language\t42 me 9u IPv4 7 0t0 TCP 5006 (LISTEN)\n";
  EXPECT_EQ(lsof_ports(out, "42"), (std::vector<std::uint16_t>{5001, 5002, 5006}));
}

}  // namespace
}  // namespace bv
