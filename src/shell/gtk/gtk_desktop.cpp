// Panels, notifications, links and idle time on the Linux desktop.
#include "shell/gtk/gtk_desktop.hpp"

#include <map>
#include <mutex>
#include <set>

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
#include <fmt/format.h>
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <gtk/gtk.h>

#include "shell/gtk/gtk_main.hpp"
#include "shell/gtk/gtk_window.hpp"

namespace bv {
namespace {

// A panel: on every workspace, out of the pager, never focused by being shown, and
// above other windows while floating.
class GtkPanel final : public Panel, public std::enable_shared_from_this<GtkPanel> {
 public:
  GtkPanel(std::shared_ptr<MainThread> main, std::shared_ptr<GtkShellWindow> window)
      : main_(std::move(main)), window_(std::move(window)), label_(window_->label()) {}

  const std::string& label() const override { return label_; }

  // Main thread.
  ShellResult apply(bool floating) {
    GtkWindow* native = window_->native();
    if (!native) return std::unexpected(std::string("panel: the window was destroyed"));
    gtk_window_stick(native);
    gtk_window_set_skip_pager_hint(native, TRUE);
    window_->keep_out_of_taskbar();
    gtk_window_set_focus_on_map(native, FALSE);
    gtk_window_set_keep_above(native, floating);
    floating_ = floating;
    return {};
  }

  ShellResult set_floating(bool floating) override {
    return on_main(*main_, [self = shared_from_this(), floating]() -> ShellResult {
      GtkWindow* native = self->window_->native();
      if (!native) return std::unexpected(std::string("panel: the window was destroyed"));
      gtk_window_set_keep_above(native, floating);
      self->floating_ = floating;
      return {};
    });
  }
  ShellValue<bool> is_floating() const override {
    return on_main(*main_, [self = shared_from_this()]() -> ShellValue<bool> { return self->floating_; });
  }
  ShellResult order_front_regardless() override {
    return on_main(*main_, [self = shared_from_this()]() -> ShellResult {
      GtkWindow* native = self->window_->native();
      if (!native) return std::unexpected(std::string("panel: the window was destroyed"));
      gtk_widget_show(GTK_WIDGET(native));
      if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(native))) gdk_window_raise(gdk);
      return {};
    });
  }

 private:
  std::shared_ptr<MainThread> main_;
  std::shared_ptr<GtkShellWindow> window_;
  std::string label_;
  bool floating_ = false;
};

class GtkPanels final : public PanelHost {
 public:
  explicit GtkPanels(std::shared_ptr<MainThread> main) : main_(std::move(main)) {}

  ShellValue<PanelPtr> make_panel(const WindowPtr& window, bool floating) override {
    auto gtk_window = std::dynamic_pointer_cast<GtkShellWindow>(window);
    if (!gtk_window) return std::unexpected(std::string("panel: not a window of this shell"));
    return on_main(*main_, [this, gtk_window, floating]() -> ShellValue<PanelPtr> {
      auto panel = std::make_shared<GtkPanel>(main_, gtk_window);
      if (auto applied = panel->apply(floating); !applied) return std::unexpected(applied.error());
      std::lock_guard lock(mu_);
      panels_[gtk_window->label()] = panel;
      return PanelPtr(panel);
    });
  }

  PanelPtr find(std::string_view label) const override {
    std::lock_guard lock(mu_);
    auto it = panels_.find(label);
    return it == panels_.end() ? nullptr : it->second;
  }

 private:
  std::shared_ptr<MainThread> main_;
  mutable std::mutex mu_;
  std::map<std::string, PanelPtr, std::less<>> panels_;
};

// Speaks the notification server's protocol (the one libnotify speaks) over GDBus
// itself, so that every call has a bound: a hung server costs the main thread at most
// `call_timeout`, not the bus's 25 s.
class LibnotifyNotifier final : public Notifier {
 public:
  LibnotifyNotifier(std::shared_ptr<MainThread> main, std::string app_name,
                    std::chrono::milliseconds call_timeout)
      : main_(std::move(main)), app_name_(std::move(app_name)),
        timeout_ms_(static_cast<int>(call_timeout.count())) {}

  ~LibnotifyNotifier() override {
    if (!bus_) return;
    g_dbus_connection_signal_unsubscribe(bus_, action_signal_);
    g_dbus_connection_signal_unsubscribe(bus_, closed_signal_);
    g_object_unref(bus_);
  }

  ShellResult notify(const Notification& n) override {
    return on_main(*main_, [this, n]() -> ShellResult { return show(n); });
  }

  void set_default_action(std::function<void()> action) override {
    std::lock_guard lock(mu_);
    action_ = std::move(action);
  }

 private:
  static constexpr const char* kName = "org.freedesktop.Notifications";
  static constexpr const char* kPath = "/org/freedesktop/Notifications";

  static std::string failure(GError* error, std::string_view fallback) {
    std::string text = fmt::format("notifications: {}", error ? error->message : fallback);
    if (error) g_error_free(error);
    return text;
  }

  // Main thread.
  ShellResult connect() {
    if (bus_) return {};
    GError* error = nullptr;
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus_) return std::unexpected(failure(error, "no session bus"));
    // Only the server's own signals count: the sender is matched by its bus name.
    action_signal_ = g_dbus_connection_signal_subscribe(
        bus_, kName, kName, "ActionInvoked", kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        &LibnotifyNotifier::on_action, this, nullptr);
    closed_signal_ = g_dbus_connection_signal_subscribe(
        bus_, kName, kName, "NotificationClosed", kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        &LibnotifyNotifier::on_closed, this, nullptr);
    return {};
  }

  GVariant* call(const char* method, GVariant* args, const GVariantType* reply, std::string* error_text) {
    GError* error = nullptr;
    GVariant* result = g_dbus_connection_call_sync(bus_, kName, kPath, kName, method, args, reply,
                                                   G_DBUS_CALL_FLAGS_NONE, timeout_ms_, nullptr, &error);
    if (!result) *error_text = failure(error, "the notification server did not answer");
    return result;
  }

  // Main thread. The server's abilities are asked once, after its first answer.
  ShellResult show(const Notification& n) {
    if (auto connected = connect(); !connected) return connected;
    std::string error;
    if (!caps_known_) {
      GVariant* caps = call("GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"), &error);
      if (!caps) return std::unexpected(error);
      GVariantIter* iter = nullptr;
      const char* cap = nullptr;
      g_variant_get(caps, "(as)", &iter);
      while (g_variant_iter_loop(iter, "&s", &cap)) {
        if (std::string_view(cap) == "sound") sound_ = true;
      }
      g_variant_iter_free(iter);
      g_variant_unref(caps);
      caps_known_ = true;
    }
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    // The "default" action is what a click on the notification itself runs.
    g_variant_builder_add(&actions, "s", "default");
    g_variant_builder_add(&actions, "s", "Open");
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    // Kept in the server's list after its banner, as a message is.
    g_variant_builder_add(&hints, "{sv}", "transient", g_variant_new_boolean(FALSE));
    if (sound_) g_variant_builder_add(&hints, "{sv}", "sound-name", g_variant_new_string("message-new-instant"));
    GVariant* args = g_variant_new("(susssasa{sv}i)", app_name_.c_str(), 0u, "", n.title.c_str(),
                                   n.body.c_str(), &actions, &hints, -1);
    GVariant* reply = call("Notify", args, G_VARIANT_TYPE("(u)"), &error);
    if (!reply) return std::unexpected(error);
    guint32 id = 0;
    g_variant_get(reply, "(u)", &id);
    g_variant_unref(reply);
    std::lock_guard lock(mu_);
    shown_.insert(id);
    return {};
  }

  static void on_action(GDBusConnection*, const char*, const char*, const char*, const char*,
                        GVariant* params, gpointer data) {
    auto* self = static_cast<LibnotifyNotifier*>(data);
    if (!g_variant_is_of_type(params, G_VARIANT_TYPE("(us)"))) return;
    guint32 id = 0;
    const char* key = nullptr;
    g_variant_get(params, "(u&s)", &id, &key);
    std::function<void()> action;
    {
      std::lock_guard lock(self->mu_);
      // Another program's notification on the same server is none of ours.
      if (std::string_view(key) != "default" || !self->shown_.contains(id)) return;
      action = self->action_;
    }
    if (action) action();
  }

  static void on_closed(GDBusConnection*, const char*, const char*, const char*, const char*,
                        GVariant* params, gpointer data) {
    auto* self = static_cast<LibnotifyNotifier*>(data);
    if (!g_variant_is_of_type(params, G_VARIANT_TYPE("(uu)"))) return;
    guint32 id = 0;
    guint32 reason = 0;
    g_variant_get(params, "(uu)", &id, &reason);
    std::lock_guard lock(self->mu_);
    self->shown_.erase(id);
  }

  std::shared_ptr<MainThread> main_;
  std::string app_name_;
  int timeout_ms_;
  GDBusConnection* bus_ = nullptr;
  guint action_signal_ = 0;
  guint closed_signal_ = 0;
  bool caps_known_ = false;
  bool sound_ = false;
  std::mutex mu_;
  std::set<guint32> shown_;
  std::function<void()> action_;
};

class GioLinkOpener final : public LinkOpener {
 public:
  ShellResult open(std::string_view url) override {
    std::string text(url);
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(text.c_str(), nullptr, &error)) {
      std::string message = error ? error->message : "cannot open " + text;
      if (error) g_error_free(error);
      return std::unexpected(message);
    }
    return {};
  }

  ShellResult launch_desktop_entry(const std::filesystem::path& entry) override {
    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(entry.c_str());
    if (!info) return std::unexpected(entry.string() + ": not a desktop entry");
    return launched(G_APP_INFO(info), entry.string());
  }

  ShellResult launch_program(const std::filesystem::path& program,
                             const std::vector<std::string>& args) override {
    // GIO splits the line as a shell would, so every word goes in quoted.
    std::string line = quoted(program.string());
    for (const std::string& arg : args) line += " " + quoted(arg);
    GError* error = nullptr;
    GAppInfo* info =
        g_app_info_create_from_commandline(line.c_str(), nullptr, G_APP_INFO_CREATE_NONE, &error);
    if (!info) return std::unexpected(taken_message(error, "cannot start " + program.string()));
    return launched(info, program.string());
  }

 private:
  static std::string quoted(const std::string& word) {
    gchar* q = g_shell_quote(word.c_str());
    std::string out = q;
    g_free(q);
    return out;
  }
  static std::string taken_message(GError* error, std::string fallback) {
    if (!error) return fallback;
    std::string message = error->message;
    g_error_free(error);
    return message;
  }
  // Launches and releases `info`.
  static ShellResult launched(GAppInfo* info, const std::string& what) {
    GError* error = nullptr;
    const bool ok = g_app_info_launch(info, nullptr, nullptr, &error);
    g_object_unref(info);
    if (!ok) return std::unexpected(taken_message(error, "cannot start " + what));
    return {};
  }
};

// Keeps its own X connection, so it may be asked from any thread.
class XssIdleClock final : public IdleClock {
 public:
  ~XssIdleClock() override {
    if (info_) XFree(info_);
    if (display_) XCloseDisplay(display_);
  }

  double idle_seconds() const override {
    std::lock_guard lock(mu_);
    if (!display_ && !tried_) {
      tried_ = true;
      display_ = XOpenDisplay(nullptr);
      int event_base = 0;
      int error_base = 0;
      if (display_ && XScreenSaverQueryExtension(display_, &event_base, &error_base)) {
        info_ = XScreenSaverAllocInfo();
      }
    }
    if (!display_ || !info_) return 0;
    if (!XScreenSaverQueryInfo(display_, DefaultRootWindow(display_), info_)) return 0;
    return static_cast<double>(info_->idle) / 1000.0;
  }

 private:
  mutable std::mutex mu_;
  mutable bool tried_ = false;
  mutable Display* display_ = nullptr;
  mutable XScreenSaverInfo* info_ = nullptr;
};

}  // namespace

std::shared_ptr<PanelHost> make_gtk_panels(std::shared_ptr<MainThread> main) {
  return std::make_shared<GtkPanels>(std::move(main));
}

std::shared_ptr<Notifier> make_libnotify_notifier(std::shared_ptr<MainThread> main, std::string app_name,
                                                  std::chrono::milliseconds call_timeout) {
  return std::make_shared<LibnotifyNotifier>(std::move(main), std::move(app_name), call_timeout);
}

std::shared_ptr<LinkOpener> make_gio_link_opener() { return std::make_shared<GioLinkOpener>(); }

std::shared_ptr<IdleClock> make_xss_idle_clock() { return std::make_shared<XssIdleClock>(); }

}  // namespace bv
