// keyed_request against a loopback server, target URLs through the endpoint settings, and
// the key-hosts.json file.
#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "core/async.hpp"
#include "core/files.hpp"
#include "core/keyed.hpp"
#include "tests/support/loopback_server.hpp"
#include "tests/support/temp_dir.hpp"

namespace fs = std::filesystem;
using namespace bv;
using namespace std::chrono_literals;

namespace {

// A server on 127.0.0.1 that records the headers of the last request it saw.
class Loopback {
 public:
  Loopback() {
    loopback_.server().Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard lock(mutex_);
        ++hits_;
        last_path_ = req.path;
        last_headers_ = req.headers;
      }
      if (req.path == "/html401") {
        res.status = 401;
        res.set_content("<html><body>Unauthorized</body></html>", "text/html");
      } else if (req.path == "/error500") {
        res.status = 500;
        res.set_content(R"({"error":{"code":"overloaded"}})", "application/json");
      } else if (req.path == "/moved") {
        res.status = 302;
        res.set_header("Location", "/elsewhere");
      } else if (req.path == "/slow") {
        std::this_thread::sleep_for(1500ms);
        res.set_content("{}", "application/json");
      } else {
        res.set_content(R"({"ok":true,"path":")" + req.path + "\"}", "application/json");
      }
    });
    loopback_.start();
  }
  // The handler uses the members below, so the server stops before they go.
  ~Loopback() { loopback_.stop(); }

  std::string url(std::string_view path) const { return loopback_.url(path); }
  int hits() {
    std::lock_guard lock(mutex_);
    return hits_;
  }
  std::optional<std::string> header(const std::string& name) {
    std::lock_guard lock(mutex_);
    auto it = last_headers_.find(name);
    if (it == last_headers_.end()) return std::nullopt;
    return it->second;
  }
  std::string last_path() {
    std::lock_guard lock(mutex_);
    return last_path_;
  }

 private:
  bv::testing::LoopbackServer loopback_;
  std::mutex mutex_;
  int hits_ = 0;
  std::string last_path_;
  httplib::Headers last_headers_;
};

std::expected<KeyedAnswer, std::string> send(KeyedRequest request) {
  return block_on(keyed_request(std::move(request)));
}

KeyedRequest bearer(std::string url, std::string key = "sk-test-1") {
  return KeyedRequest{std::nullopt, {}, std::move(url), std::move(key), "Kimi"};
}

TEST(KeyedRequest, BearerAuthorizationWithoutKeyHeader) {
  Loopback server;
  auto answer = send(bearer(server.url("/v1/users/me/balance")));
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(answer->value["path"], "/v1/users/me/balance");
  EXPECT_EQ(server.header("Accept"), "application/json");
  EXPECT_EQ(server.header("Authorization"), "Bearer sk-test-1");
  EXPECT_EQ(server.header("x-api-key"), std::nullopt);
}

TEST(KeyedRequest, KeyHeaderCarriesTheKeyThenTheExtraHeaders) {
  Loopback server;
  KeyedRequest request{"x-api-key", {{"anthropic-version", "2023-06-01"}},
                       server.url("/v1/organizations/cost_report"), "sk-ant-admin01-x",
                       "Anthropic"};
  auto answer = send(request);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(server.header("x-api-key"), "sk-ant-admin01-x");
  EXPECT_EQ(server.header("anthropic-version"), "2023-06-01");
  EXPECT_EQ(server.header("Accept"), "application/json");
  EXPECT_EQ(server.header("Authorization"), std::nullopt);
}

TEST(KeyedRequest, EveryStatusIsAnAnswerAndNonJsonIsNull) {
  Loopback server;
  auto unauthorized = send(bearer(server.url("/html401")));
  ASSERT_TRUE(unauthorized) << unauthorized.error();
  EXPECT_EQ(unauthorized->status, 401);
  EXPECT_TRUE(unauthorized->value.is_null());

  auto failed = send(bearer(server.url("/error500")));
  ASSERT_TRUE(failed) << failed.error();
  EXPECT_EQ(failed->status, 500);
  EXPECT_EQ(failed->value["error"]["code"], "overloaded");
}

TEST(KeyedRequest, ARedirectIsTheAnswerAndIsNotFollowed) {
  Loopback server;
  auto answer = send(bearer(server.url("/moved")));
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer->status, 302);
  EXPECT_EQ(server.hits(), 1);
  EXPECT_EQ(server.last_path(), "/moved");
}

TEST(KeyedRequest, FailureTextsStartWithTheSourceName) {
  Loopback server;
  KeyedRequest slow = bearer(server.url("/slow"));
  slow.timeout = 200ms;
  EXPECT_EQ(send(slow).error(), "Kimi: timed out");

  // A port held bound but not listening refuses the connection.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  EXPECT_EQ(send(bearer("http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/x")).error(),
            "Kimi: could not connect");
  ::close(fd);

  // A key that would split the header line never leaves the process.
  const int hits = server.hits();
  EXPECT_EQ(send(bearer(server.url("/x"), "sk-1\r\nX-Injected: 1")).error(),
            "Kimi: could not start a request");
  EXPECT_EQ(send(bearer(server.url("/x"), "sk-1\n")).error(), "Kimi: could not start a request");
  EXPECT_EQ(server.hits(), hits);
}

// A temporary data folder that may hold settings.json.
class DataFolder : public ::testing::Test {
 protected:
  void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
  }
  bv::testing::TempDir temp_{"bv-keyed"};
  const fs::path& root_ = temp_.path();
  const fs::path data_ = root_ / "data";
};

using KeyedTargets = DataFolder;

TEST_F(KeyedTargets, PublicHostsUnlessTheEndpointSettingsPointElsewhere) {
  const KeyedSource& kimi = *keyed_source_by_id("kimi");
  auto targets = keyed_targets(kimi, 0, data_);
  ASSERT_EQ(targets.size(), 2u);
  EXPECT_EQ(targets[0].label, "intl");
  EXPECT_EQ(targets[1].label, "cn");
  EXPECT_TRUE(targets[0].url.starts_with("https://")) << targets[0].url;
  EXPECT_TRUE(targets[0].url.ends_with("/v1/users/me/balance"));
  EXPECT_NE(targets[0].url, targets[1].url);

  Loopback server;
  write(data_ / "settings.json",
        R"({"endpoints":{"kimi":")" + server.url("") + R"(","kimi-cn":")" + server.url("/cn/") +
            R"("}})");
  targets = keyed_targets(kimi, 0, data_);
  EXPECT_EQ(targets[0].url, server.url("/v1/users/me/balance"));
  EXPECT_EQ(targets[1].url, server.url("/cn/v1/users/me/balance"));

  auto answer = send(KeyedRequest{std::nullopt, {}, targets[1].url, "sk-k", "Kimi"});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(server.last_path(), "/cn/v1/users/me/balance");
}

TEST_F(KeyedTargets, RegisteredQuerySuffixIsAppendedForTheGivenTime) {
  const KeyedSource& openai = *keyed_source_by_id("openai");
  EXPECT_FALSE(openai.query_suffix);
  ASSERT_TRUE(set_keyed_operations("openai", {}, [](std::int64_t now_ms) {
    return "?start_time=" + std::to_string(now_ms / 1000);
  }));
  auto targets = keyed_targets(openai, 1764547200123, data_);
  ASSERT_EQ(targets.size(), 1u);
  EXPECT_TRUE(targets[0].url.ends_with("/v1/organization/costs?start_time=1764547200"))
      << targets[0].url;
  EXPECT_FALSE(set_keyed_operations("manus", {}));
  set_keyed_operations("openai", {});
}

using KeyHosts = DataFolder;

TEST_F(KeyHosts, ArrayReadsEmptyAndTheNextUpdateWritesAnObject) {
  write(data_ / "key-hosts.json", R"(["kimi","cn"])");
  EXPECT_EQ(read_key_hosts(data_), Json::object());
  update_key_hosts(data_, "kimi", "cn");
  EXPECT_EQ(read_file(data_ / "key-hosts.json"), R"({"kimi":"cn"})");
}

TEST_F(KeyHosts, RewriteIsCompactAscendingAndKeepsNonStringMembers) {
  write(data_ / "key-hosts.json", "{ \"z\": {\"x\": true},\n \"kimi\": \"intl\", \"a\": 1 }");
  update_key_hosts(data_, "minimax", "cn");
  EXPECT_EQ(read_file(data_ / "key-hosts.json"),
            R"({"a":1,"kimi":"intl","minimax":"cn","z":{"x":true}})");
  update_key_hosts(data_, "kimi", "cn");
  update_key_hosts(data_, "a", std::nullopt);
  EXPECT_EQ(read_file(data_ / "key-hosts.json"), R"({"kimi":"cn","minimax":"cn","z":{"x":true}})");
  EXPECT_EQ(read_key_hosts(data_)["kimi"], "cn");
}

TEST_F(KeyHosts, MissingOrBrokenFilesReadEmptyAndTheFolderIsMade) {
  const fs::path fresh = root_ / "not/yet/made";
  EXPECT_EQ(read_key_hosts(fresh), Json::object());
  update_key_hosts(fresh, "minimax", "intl");
  EXPECT_EQ(read_file(fresh / "key-hosts.json"), R"({"minimax":"intl"})");

  write(data_ / "key-hosts.json", "{\"kimi\":");
  EXPECT_EQ(read_key_hosts(data_), Json::object());
  update_key_hosts(data_, "kimi", std::nullopt);
  EXPECT_EQ(read_file(data_ / "key-hosts.json"), "{}");
}

TEST_F(KeyHosts, AnUnresolvedDataFolderIsNeverWritten) {
  const fs::path cwd = fs::current_path();
  fs::current_path(root_);
  update_key_hosts(fs::path(), "kimi", "cn");
  EXPECT_FALSE(fs::exists(root_ / "key-hosts.json"));
  EXPECT_EQ(read_key_hosts(fs::path()), Json::object());
  fs::current_path(cwd);
}

}  // namespace
