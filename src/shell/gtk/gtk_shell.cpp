// The GtkApplication behind the shell: its first activation builds the desktop side
// and runs the setup step; later activations are relaunches (Reopen).
#include "shell/gtk/gtk_shell.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/bridge.hpp"
#include "shell/gtk/autostart_file.hpp"
#include "shell/gtk/gtk_desktop.hpp"
#include "shell/gtk/gtk_main.hpp"
#include "shell/gtk/gtk_window.hpp"
#include "shell/gtk/restart.hpp"
#include "shell/gtk/status_notifier.hpp"
#include "shell/gtk/web_scheme.hpp"

namespace bv {

struct GtkShell::Impl {
  GtkShellConfig config;
  std::shared_ptr<GtkMainThread> main;
  std::shared_ptr<GtkWindowSystem> windows;
  std::shared_ptr<StatusNotifierItems> status_items;
  std::string executable;         // as the program started
  std::vector<std::string> args;  // the original arguments, args[0] included
  std::shared_ptr<AppCore> core;
  GtkApplication* application = nullptr;
  WebKitWebContext* context = nullptr;
  Setup setup;
  RunHandler on_event;
  bool activated = false;
  std::string setup_error;
  int exit_code = 0;

  WebKitWebContext* make_context() {
    std::filesystem::path data = config.paths->app_data_dir();
    std::filesystem::path cache = config.paths->cache_dir();
    WebKitWebsiteDataManager* manager = nullptr;
    if (!data.empty() && !cache.empty()) {
      // Kept between runs: the pages remember things in their storage.
      manager = webkit_website_data_manager_new(
          "base-data-directory", (data / "webview").c_str(), "base-cache-directory",
          (cache / config.app_id / "webview").c_str(), nullptr);
    } else {
      manager = webkit_website_data_manager_new_ephemeral();
    }
    WebKitWebContext* made = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
    register_asset_scheme(made, config.assets);
    return made;
  }

  static void on_activate(GApplication*, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    AppHandle app(self->core);
    if (self->activated) {
      if (self->on_event) self->on_event(app, RunEvent::reopen);
      return;
    }
    self->activated = true;
    self->context = self->make_context();
    self->windows->start(self->application, self->context, self->core);
    self->windows->refresh_monitors();
    // A tray application keeps running with no window open.
    g_application_hold(G_APPLICATION(self->application));
    if (self->setup) {
      auto done = self->setup(app);
      if (!done) {
        self->setup_error = done.error();
        g_application_quit(G_APPLICATION(self->application));
      }
    }
  }
};

GtkShell::GtkShell(GtkShellConfig config) : impl_(std::make_unique<Impl>()) {
  gdk_set_allowed_backends("x11");
  impl_->config = std::move(config);
  if (!impl_->config.paths) impl_->config.paths = xdg_path_service();
  impl_->main = std::make_shared<GtkMainThread>();
  impl_->windows = std::make_shared<GtkWindowSystem>(impl_->main);

  ShellServices services;
  services.main = impl_->main;
  services.windows = impl_->windows;
  impl_->status_items = std::make_shared<StatusNotifierItems>(impl_->main, impl_->config.app_id);
  services.status_items = impl_->status_items;
  services.panels = make_gtk_panels(impl_->main);
  services.notifier = make_libnotify_notifier(impl_->main, impl_->config.app_name);
  services.login_item = std::make_shared<AutostartLoginItem>(
      impl_->config.app_id, impl_->config.app_name, AutostartLoginItem::running_executable());
  services.links = make_gio_link_opener();
  services.idle = make_xss_idle_clock();
  services.paths = impl_->config.paths;
  Impl* impl = impl_.get();
  services.exit = [impl](int code) {
    impl->main->post([impl, code] {
      impl->exit_code = code;
      if (impl->application) g_application_quit(G_APPLICATION(impl->application));
    });
  };
  services.restart = [impl]() -> std::string {
    auto failed = on_main(*impl->main, [impl]() -> ShellResult {
      if (impl->executable.empty()) return std::unexpected(std::string("restart: the program's path is unknown"));
      GDBusConnection* bus =
          impl->application ? g_application_get_dbus_connection(G_APPLICATION(impl->application)) : nullptr;
      std::vector<std::string> names = impl->status_items->bus_names();
      if (bus && impl->config.single_instance) names.push_back(impl->config.app_id);
      return std::unexpected(release_names_and_exec(bus, names, impl->executable, impl->args));
    });
    return failed ? std::string("restart: the program did not restart") : failed.error();
  };
  impl_->core = std::make_shared<AppCore>(std::move(services));
  impl_->core->bridge().set_permissions(impl_->config.permissions);
  impl_->core->bridge().set_dispatcher(impl_->config.dispatcher);
}

GtkShell::~GtkShell() {
  impl_->core->bridge().set_dispatcher(nullptr);
  if (impl_->application) g_object_unref(impl_->application);
  // The web context stays: web processes may still be winding down.
}

AppHandle GtkShell::app() const { return AppHandle(impl_->core); }

std::expected<int, std::string> GtkShell::run(int argc, char** argv, Setup setup, RunHandler on_event) {
  impl_->setup = std::move(setup);
  impl_->on_event = std::move(on_event);
  // Kept now: once an update has swapped the install folder, /proc/self/exe names the
  // removed old file.
  std::error_code ec;
  impl_->executable = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  impl_->args.assign(argv, argv + argc);
  GApplicationFlags flags = impl_->config.single_instance ? G_APPLICATION_DEFAULT_FLAGS
                                                          : G_APPLICATION_NON_UNIQUE;
  impl_->application = gtk_application_new(impl_->config.app_id.c_str(), flags);
  g_signal_connect(impl_->application, "activate", G_CALLBACK(&Impl::on_activate), impl_.get());
  int status = g_application_run(G_APPLICATION(impl_->application), argc, argv);
  impl_->main->stop();
  if (!impl_->setup_error.empty()) return std::unexpected(impl_->setup_error);
  if (!impl_->activated) return status;  // handed over to the running instance
  if (impl_->on_event) impl_->on_event(AppHandle(impl_->core), RunEvent::exit);
  return status != 0 ? status : impl_->exit_code;
}

}  // namespace bv
