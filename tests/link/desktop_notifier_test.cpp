// The desktop notifier against a stand-in notification server on a private session
// bus: what Notify carries, a click reaching the default action, a server that never
// answers and no server at all.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "shell/gtk/gtk_desktop.hpp"
#include "shell/gtk/gtk_main.hpp"
#include "tests/link/fake_notification_server.hpp"

namespace bv {
namespace {
using namespace std::chrono_literals;
using bv::testing::FakeServer;

// Runs the test thread's main loop until `done` holds or two seconds pass.
template <class Done>
bool pump_until(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + 2s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST(DesktopNotifier, PostsAKeptNotificationWithTheDefaultActionAndRunsItOnAClick) {
  for (bool sound : {true, false}) {
    SCOPED_TRACE(sound ? "server with sound" : "server without sound");
    FakeServer server(sound, false);
    ASSERT_TRUE(server.ready());
    auto main = std::make_shared<GtkMainThread>();
    auto notifier = make_libnotify_notifier(main, "Brimvane Zorovoz", 2000ms);
    std::atomic<int> clicks{0};
    notifier->set_default_action([&] { ++clicks; });
    ASSERT_TRUE(notifier->notify({"Claude 5h", "90% used — \"soon\""}));
    ASSERT_TRUE(notifier->notify({"second", ""}));

    const auto posted = server.posted();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].app, "Brimvane Zorovoz");
    EXPECT_EQ(posted[0].title, "Claude 5h");
    EXPECT_EQ(posted[0].body, "90% used — \"soon\"");
    EXPECT_EQ(posted[0].actions, (std::vector<std::string>{"default", "Open"}));
    EXPECT_EQ(posted[0].hints.at("transient"), "false");
    if (sound) {
      EXPECT_EQ(posted[0].hints.at("sound-name"), "'message-new-instant'");
    } else {
      EXPECT_FALSE(posted[0].hints.contains("sound-name"));
    }

    // Ids 41 and 42 are ours; another program's notification and another action are not.
    server.invoke(7, "default");
    server.invoke(41, "reply");
    server.invoke(42, "default");
    ASSERT_TRUE(pump_until([&] { return clicks.load() > 0; }));
    server.invoke(41, "default");
    ASSERT_TRUE(pump_until([&] { return clicks.load() > 1; }));
    EXPECT_EQ(clicks.load(), 2);
  }
}

TEST(DesktopNotifier, AClickBeforeAnyActionIsStoredDoesNothing) {
  FakeServer server(true, false);
  ASSERT_TRUE(server.ready());
  auto main = std::make_shared<GtkMainThread>();
  auto notifier = make_libnotify_notifier(main, "Brimvane Zorovoz", 2000ms);
  ASSERT_TRUE(notifier->notify({"t", "b"}));
  server.invoke(41, "default");
  // Nothing to observe but that the signal is taken without a crash.
  for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
}

TEST(DesktopNotifier, AHungServerCostsTheCallerOnlyTheBound) {
  FakeServer server(true, true);
  ASSERT_TRUE(server.ready());
  auto main = std::make_shared<GtkMainThread>();
  auto notifier = make_libnotify_notifier(main, "Brimvane Zorovoz", 300ms);
  const auto start = std::chrono::steady_clock::now();
  auto shown = notifier->notify({"t", "b"});
  ASSERT_FALSE(shown);
  EXPECT_TRUE(shown.error().starts_with("notifications: ")) << shown.error();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

TEST(DesktopNotifier, WithoutAServerTheFailureIsReported) {
  auto main = std::make_shared<GtkMainThread>();
  auto notifier = make_libnotify_notifier(main, "Brimvane Zorovoz", 2000ms);
  auto shown = notifier->notify({"t", "b"});
  ASSERT_FALSE(shown);
  EXPECT_TRUE(shown.error().starts_with("notifications: ")) << shown.error();
}

}  // namespace
}  // namespace bv
