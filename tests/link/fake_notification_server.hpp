// A stand-in notification server: owns org.freedesktop.Notifications on its own
// connection to the session bus and answers on its own thread, keeping what each
// Notify carried; it can leave every call unanswered and emit ActionInvoked.
#pragma once
#include <gio/gio.h>

#include <future>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace bv::testing {

// Gives a test a D-Bus peer inside its own process but on a separate connection and thread. The
// constructor starts the worker and blocks until the name request has been settled, and a test
// checks ready() before going on. The worker's main loop then hands incoming calls to on_call,
// which stores each Notify under mu_, while the test thread reads copies through posted() and
// sends clicks through invoke(). After the loop ends, the worker answers the calls it held back
// and drops its connection.
inline constexpr const char* kNotifyBusName = "org.freedesktop.Notifications";
inline constexpr const char* kNotifyObjectPath = "/org/freedesktop/Notifications";
// GDBus checks incoming calls against this description, so an unknown method or wrong argument
// types are refused before on_call runs.
inline constexpr const char* kNotifyInterfaceXml = R"(<node><interface name="org.freedesktop.Notifications">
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
    // Started in the body, not the initializer list: loop_, conn_, mu_ and the vectors are
    // declared after thread_ and must exist before run() touches them.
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
  // Broadcasts the signal without checking the id, so a test can also send ids this server never
  // gave out. The bus name doubles as the interface name, and the flush sends the signal before
  // the call returns.
  void invoke(guint32 id, const char* key) {
    g_dbus_connection_emit_signal(conn_, nullptr, kNotifyObjectPath, kNotifyBusName, "ActionInvoked",
                                  g_variant_new("(us)", id, key), nullptr);
    g_dbus_connection_flush_sync(conn_, nullptr, nullptr);
  }

 private:
  void run(std::promise<bool>& ready) {
    GMainContext* context = g_main_context_new();
    // GDBus delivers calls in the context that is thread-default at registration, so this must
    // precede register_object for on_call to run on this thread.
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
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kNotifyInterfaceXml, nullptr);
    if (conn_ && node) {
      static const GDBusInterfaceVTable vtable = {&FakeServer::on_call, nullptr, nullptr, {}};
      // Registered before the name is requested, so a client that finds the name owned also finds
      // the object.
      g_dbus_connection_register_object(conn_, kNotifyObjectPath, node->interfaces[0], &vtable, this, nullptr,
                                        nullptr);
      // Flag 4 means do not queue: reply 1 is ownership, and a name already held elsewhere gives
      // another reply and leaves ok false.
      GVariant* owned = g_dbus_connection_call_sync(
          conn_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
          "RequestName", g_variant_new("(su)", kNotifyBusName, 4u), G_VARIANT_TYPE("(u)"),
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
      // The error replies above are only queued; flushing sends them before the connection is
      // released.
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
    // The & strings point into params and are not freed; the two iterators are new and are freed
    // below.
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
      // Text form without type annotations: a string keeps its single quotes, a boolean prints as
      // false.
      gchar* text = g_variant_print(value, FALSE);
      p.hints[key] = text;
      g_free(text);
    }
    g_variant_iter_free(actions);
    g_variant_iter_free(hints);
    std::lock_guard lock(self->mu_);
    self->posted_.push_back(std::move(p));
    // Only Notify is held back, after being recorded; GetCapabilities has already been answered
    // above. The kept invocation still needs its one reply, which run() gives.
    if (self->hang_) {
      self->held_.push_back(invocation);
      return;
    }
    // Counted after the push, so the first notification gets 1 + 40 = 41 and the second 42.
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

}  // namespace bv::testing
