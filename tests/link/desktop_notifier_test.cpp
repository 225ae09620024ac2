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

namespace bv {
namespace {
using namespace std::chrono_literals;

constexpr const char* kName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kXml = R"(<node><interface name="org.freedesktop.Notifications">
  <method name="GetCapabilities"><arg type="as" direction="out"/></method>
  <method name="Notify">
    <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
    <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
    <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
  </method>
  <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
</interface></node>)";

struct Posted {
  std::string app, title, body;
  std::vector<std::string> actions;
  std::map<std::string, std::string> hints;  // values in GVariant text form
};

// Owns the server's name on its own connection and answers on its own thread.
class FakeServer {
 public:
  FakeServer(bool with_sound, bool hang) : with_sound_(with_sound), hang_(hang) {
    std::promise<bool> ready;
    auto started = ready.get_future();
    thread_ = std::thread([this, &ready] { run(ready); });
    ready_ = started.get();
  }
  ~FakeServer() {
    g_main_loop_quit(loop_);
    thread_.join();
  }
  bool ready() const { return ready_; }

  std::vector<Posted> posted() {
    std::lock_guard lock(mu_);
    return posted_;
  }
  void invoke(guint32 id, const char* key) {
    g_dbus_connection_emit_signal(conn_, nullptr, kPath, kName, "ActionInvoked",
                                  g_variant_new("(us)", id, key), nullptr);
    g_dbus_connection_flush_sync(conn_, nullptr, nullptr);
  }

 private:
  void run(std::promise<bool>& ready) {
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    loop_ = g_main_loop_new(context, FALSE);
    bool ok = false;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (address) {
      conn_ = g_dbus_connection_new_for_address_sync(
          address,
          GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                               G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
          nullptr, nullptr, nullptr);
      g_free(address);
    }
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kXml, nullptr);
    if (conn_ && node) {
      static const GDBusInterfaceVTable vtable = {&FakeServer::on_call, nullptr, nullptr, {}};
      g_dbus_connection_register_object(conn_, kPath, node->interfaces[0], &vtable, this, nullptr,
                                        nullptr);
      GVariant* owned = g_dbus_connection_call_sync(
          conn_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
          "RequestName", g_variant_new("(su)", kName, 4u), G_VARIANT_TYPE("(u)"),
          G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
      if (owned) {
        guint32 answer = 0;
        g_variant_get(owned, "(u)", &answer);
        ok = answer == 1;
        g_variant_unref(owned);
      }
    }
    ready.set_value(ok);
    if (ok) g_main_loop_run(loop_);
    for (GDBusMethodInvocation* held : held_) {
      g_dbus_method_invocation_return_dbus_error(held, "org.example.Gone", "server stopped");
    }
    if (conn_) {
      g_dbus_connection_flush_sync(conn_, nullptr, nullptr);
      g_object_unref(conn_);
    }
    if (node) g_dbus_node_info_unref(node);
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }

  static void on_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                      GVariant* params, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<FakeServer*>(data);
    if (std::string_view(method) == "GetCapabilities") {
      const char* with[] = {"actions", "body", "sound", nullptr};
      const char* without[] = {"actions", "body", nullptr};
      g_dbus_method_invocation_return_value(
          invocation, g_variant_new("(^as)", self->with_sound_ ? with : without));
      return;
    }
    Posted p;
    const char *app = nullptr, *icon = nullptr, *title = nullptr, *body = nullptr;
    guint32 replaces = 0;
    gint32 expire = 0;
    GVariantIter* actions = nullptr;
    GVariantIter* hints = nullptr;
    g_variant_get(params, "(&su&s&s&sasa{sv}i)", &app, &replaces, &icon, &title, &body, &actions,
                  &hints, &expire);
    p.app = app;
    p.title = title;
    p.body = body;
    const char* action = nullptr;
    while (g_variant_iter_loop(actions, "&s", &action)) p.actions.emplace_back(action);
    const char* key = nullptr;
    GVariant* value = nullptr;
    while (g_variant_iter_loop(hints, "{&sv}", &key, &value)) {
      gchar* text = g_variant_print(value, FALSE);
      p.hints[key] = text;
      g_free(text);
    }
    g_variant_iter_free(actions);
    g_variant_iter_free(hints);
    std::lock_guard lock(self->mu_);
    self->posted_.push_back(std::move(p));
    if (self->hang_) {
      self->held_.push_back(invocation);
      return;
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", guint32(self->posted_.size() + 40)));
  }

  bool with_sound_;
  bool hang_;
  bool ready_ = false;
  std::thread thread_;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* conn_ = nullptr;
  std::mutex mu_;
  std::vector<Posted> posted_;
  std::vector<GDBusMethodInvocation*> held_;
};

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
