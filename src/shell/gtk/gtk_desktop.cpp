// Panels, notifications, links and idle time on the Linux desktop.
#include "shell/gtk/gtk_desktop.hpp"

#include <map>
#include <mutex>

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
#include <fmt/format.h>
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <libnotify/notify.h>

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

class LibnotifyNotifier final : public Notifier {
 public:
  LibnotifyNotifier(std::shared_ptr<MainThread> main, std::string app_name)
      : main_(std::move(main)), app_name_(std::move(app_name)) {}

  ShellResult notify(const Notification& n) override {
    return on_main(*main_, [this, n]() -> ShellResult {
      if (!notify_is_initted() && !notify_init(app_name_.c_str())) {
        return std::unexpected(std::string("notifications: the notification service is unavailable"));
      }
      NotifyNotification* note = notify_notification_new(n.title.c_str(), n.body.c_str(), nullptr);
      // The "default" action is what a click on the notification itself runs.
      notify_notification_add_action(note, "default", "Open", &LibnotifyNotifier::on_action, this, nullptr);
      // The notification must live until it closes, or its action is lost.
      g_signal_connect(note, "closed", G_CALLBACK(g_object_unref), nullptr);
      GError* error = nullptr;
      if (!notify_notification_show(note, &error)) {
        std::string text = fmt::format("notifications: {}", error ? error->message : "not shown");
        if (error) g_error_free(error);
        g_object_unref(note);
        return std::unexpected(text);
      }
      return {};
    });
  }

  void set_default_action(std::function<void()> action) override {
    std::lock_guard lock(mu_);
    action_ = std::move(action);
  }

 private:
  static void on_action(NotifyNotification*, char*, gpointer data) {
    auto* self = static_cast<LibnotifyNotifier*>(data);
    std::function<void()> action;
    {
      std::lock_guard lock(self->mu_);
      action = self->action_;
    }
    if (action) action();
  }

  std::shared_ptr<MainThread> main_;
  std::string app_name_;
  std::mutex mu_;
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

std::shared_ptr<Notifier> make_libnotify_notifier(std::shared_ptr<MainThread> main, std::string app_name) {
  return std::make_shared<LibnotifyNotifier>(std::move(main), std::move(app_name));
}

std::shared_ptr<LinkOpener> make_gio_link_opener() { return std::make_shared<GioLinkOpener>(); }

std::shared_ptr<IdleClock> make_xss_idle_clock() { return std::make_shared<XssIdleClock>(); }

}  // namespace bv
