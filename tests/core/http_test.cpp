// The HTTP client against a real cpp-httplib server on loopback.
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "core/http.hpp"
#include "tests/support/loopback_server.hpp"

using namespace std::chrono_literals;

namespace {

class HttpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    loopback_.server().Get("/unauthorized", [](const httplib::Request&, httplib::Response& res) {
      res.status = 401;
      res.set_header("X-Reason", "bad key");
      res.set_content("<html><body>Unauthorized</body></html>", "text/html");
    });
    loopback_.server().Get("/headers", [](const httplib::Request& req, httplib::Response& res) {
      std::string seen;
      for (const char* name : {"Authorization", "Accept", "x-api-key", "anthropic-version"})
        seen += std::string(name) + "=" + req.get_header_value(name) + "\n";
      res.set_content(seen, "text/plain");
    });
    auto echo = [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.method + " " + req.get_header_value("Content-Type") + " " + req.body,
                      "text/plain");
    };
    loopback_.server().Post("/echo", echo);
    loopback_.server().Delete("/echo", echo);
    loopback_.server().Get("/slow", [](const httplib::Request&, httplib::Response& res) {
      std::this_thread::sleep_for(1500ms);
      res.set_content("late", "text/plain");
    });
    loopback_.server().Get("/moved", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("/unauthorized");
    });
    loopback_.server().Get("/to-file", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("file:///etc/hostname");
    });
    ASSERT_GT(loopback_.start(), 0);
  }

  std::string url(const std::string& path) const {
    return loopback_.url(path);
  }

  bv::testing::LoopbackServer loopback_;
};

TEST_F(HttpTest, StatusBodyAndHeadersPassThrough) {
  auto res = bv::http_send({.url = url("/unauthorized")});
  ASSERT_TRUE(res.has_value()) << res.error().detail;
  EXPECT_EQ(res->status, 401);
  EXPECT_EQ(res->body, "<html><body>Unauthorized</body></html>");
  ASSERT_NE(bv::find_header(res->headers, "x-reason"), nullptr);
  EXPECT_EQ(*bv::find_header(res->headers, "X-REASON"), "bad key");
  EXPECT_EQ(*bv::find_header(res->headers, "content-type"), "text/html");
}

TEST_F(HttpTest, RequestHeadersAreSent) {
  auto res = bv::http_send({.url = url("/headers"),
                            .headers = {{"Authorization", "Bearer k-1"},
                                        {"Accept", "application/json"},
                                        {"x-api-key", "secret"},
                                        {"anthropic-version", "2023-06-01"}}});
  ASSERT_TRUE(res.has_value()) << res.error().detail;
  EXPECT_EQ(res->body,
            "Authorization=Bearer k-1\nAccept=application/json\nx-api-key=secret\n"
            "anthropic-version=2023-06-01\n");
}

TEST_F(HttpTest, BodiesOfPostAndDelete) {
  std::string form = bv::form_encode({{"client_id", "Iv1.abc"}, {"scope", "read:user a&b=c"}});
  EXPECT_EQ(form, "client_id=Iv1.abc&scope=read%3Auser+a%26b%3Dc");
  auto post = bv::http_send({.method = "POST",
                             .url = url("/echo"),
                             .headers = {{"Content-Type", "application/x-www-form-urlencoded"}},
                             .body = form});
  ASSERT_TRUE(post.has_value()) << post.error().detail;
  EXPECT_EQ(post->body, "POST application/x-www-form-urlencoded " + form);

  auto del = bv::http_send({.method = "DELETE",
                            .url = url("/echo"),
                            .headers = {{"Content-Type", "application/json"}},
                            .body = R"({"id":1})"});
  ASSERT_TRUE(del.has_value()) << del.error().detail;
  EXPECT_EQ(del->body, R"(DELETE application/json {"id":1})");
}

TEST_F(HttpTest, WholeRequestTimeOut) {
  auto res = bv::http_send({.url = url("/slow"), .timeout = 200ms});
  ASSERT_FALSE(res.has_value());
  EXPECT_EQ(res.error().kind, bv::HttpFailure::timeout) << res.error().detail;
  EXPECT_EQ(bv::http_error_text("OpenAI", res.error()), "OpenAI: timed out");
}

TEST_F(HttpTest, ClosedPortIsConnectFailure) {
  // A port that was just free and is closed again refuses connections.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  auto res = bv::http_send({.url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/"});
  ASSERT_FALSE(res.has_value());
  EXPECT_EQ(res.error().kind, bv::HttpFailure::connect) << res.error().detail;
  EXPECT_EQ(bv::http_error_text("Kimi", res.error()), "Kimi: could not connect");
}

TEST_F(HttpTest, RedirectsFollowedOnlyWhenAskedAndOnlyToWeb) {
  auto followed = bv::http_send({.url = url("/moved")});
  ASSERT_TRUE(followed.has_value()) << followed.error().detail;
  EXPECT_EQ(followed->status, 401);
  EXPECT_EQ(bv::find_header(followed->headers, "Location"), nullptr);

  auto kept = bv::http_send({.url = url("/moved"), .follow_redirects = false});
  ASSERT_TRUE(kept.has_value()) << kept.error().detail;
  EXPECT_EQ(kept->status, 302);

  for (const std::string& target : {url("/to-file"), std::string("file:///etc/hostname")}) {
    auto res = bv::http_send({.url = target});
    ASSERT_FALSE(res.has_value()) << target;
    EXPECT_EQ(res.error().kind, bv::HttpFailure::other) << target;
  }
}

TEST_F(HttpTest, AsyncSendRunsOffTheRuntime) {
  auto res = bv::block_on(bv::http_send_async({.url = url("/unauthorized")}));
  ASSERT_TRUE(res.has_value()) << res.error().detail;
  EXPECT_EQ(res->status, 401);
}

TEST(HttpErrorText, EveryKind) {
  const std::pair<bv::HttpFailure, std::string> cases[] = {
      {bv::HttpFailure::start, "DeepSeek: could not start a request"},
      {bv::HttpFailure::timeout, "DeepSeek: timed out"},
      {bv::HttpFailure::connect, "DeepSeek: could not connect"},
      {bv::HttpFailure::other, "DeepSeek: request failed"},
  };
  for (const auto& [kind, text] : cases) EXPECT_EQ(bv::http_error_text("DeepSeek", {kind, "x"}), text);
}

}  // namespace
