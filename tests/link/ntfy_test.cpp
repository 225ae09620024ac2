// ntfy messages against a loopback stand-in for the service: the body and its type,
// the topic check, failing statuses and a service that never answers.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "core/json.hpp"
#include "link/ntfy.hpp"
#include "tests/support/loopback_server.hpp"

namespace bv {
namespace {
using testing::LoopbackServer;

// Records the last POST on whatever path and answers it with a status the test chooses. The
// handler runs on the server's side and fills the fields under mu; tests read them after ntfy_send
// has returned. The last test uses a bare server whose handler blocks instead, to force the
// time-out.
struct FakeNtfy {
  LoopbackServer server;
  std::mutex mu;
  int status = 200;
  int posts = 0;
  std::string content_type, body, path;
  FakeNtfy() {
    server.server().Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mu);
      ++posts;
      content_type = req.get_header_value("Content-Type");
      body = req.body;
      path = req.path;
      res.status = status;
    });
    server.start();
  }
};

TEST(Ntfy, PublishesTheThreeTextsUnchangedAsJsonToTheBaseAddress) {
  FakeNtfy fake;
  const std::string title = "Quota \"low\" — 5% left";
  ASSERT_TRUE(ntfy_send(fake.server.base(), "my-Topic_9", title, ""));
  EXPECT_EQ(fake.path, "/");
  EXPECT_EQ(fake.content_type, "application/json");
  EXPECT_EQ(*parse_json(fake.body), Json({{"topic", "my-Topic_9"}, {"title", title}, {"message", ""}}));
  // The raw text is checked too, which pins topic as the first key.
  EXPECT_TRUE(fake.body.starts_with(R"({"topic":)")) << fake.body;
}

TEST(Ntfy, AnInvalidTopicSendsNothing) {
  FakeNtfy fake;
  // Empty, a space, a two-byte UTF-8 letter, a slash and a dot are each refused, and the zero post
  // count below shows that no request went out.
  for (const char* topic : {"", "my topic", "caf\xc3\xa9", "a/b", "a.b"}) {
    SCOPED_TRACE(topic);
    auto got = ntfy_send(fake.server.base(), topic, "t", "m");
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), "invalid topic");
  }
  EXPECT_EQ(fake.posts, 0);
}

TEST(Ntfy, ErrorStatusesFailAndOthersSucceed) {
  FakeNtfy fake;
  // The limit lies between 399 and 400: a 302 counts as sent, while 400 gives "ntfy: HTTP status
  // 400".
  for (int status : {200, 204, 302, 399, 400, 429, 500, 599}) {
    SCOPED_TRACE(status);
    fake.status = status;
    auto got = ntfy_send(fake.server.base(), "t", "a", "b");
    EXPECT_EQ(got.has_value(), status < 400);
    if (!got) {
      EXPECT_EQ(got.error(), "ntfy: HTTP status " + std::to_string(status));
    }
  }
}

TEST(Ntfy, AServiceThatNeverAnswersFailsOnTheTimeOut) {
  LoopbackServer silent;
  std::mutex mu;
  std::condition_variable released;
  bool done = false;
  silent.server().Post("/", [&](const httplib::Request&, httplib::Response&) {
    std::unique_lock lock(mu);
    released.wait(lock, [&] { return done; });
  });
  silent.start();
  auto got = ntfy_send(silent.base(), "t", "a", "b", std::chrono::milliseconds(1000));
  {
    // Set under the mutex so the handler cannot miss the wake-up between testing done and going to
    // sleep. This comes before the assertions because a failing ASSERT_FALSE returns at once and
    // would leave the handler waiting.
    std::lock_guard lock(mu);
    done = true;
  }
  released.notify_all();
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().starts_with("ntfy: timed out")) << got.error();
}

}  // namespace
}  // namespace bv
