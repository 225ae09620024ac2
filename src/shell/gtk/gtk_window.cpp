// GTK windows with their web views. Page messages go to the command bridge; events
// and answers come back as evaluated script; the shell's page adapters are user
// scripts. Every operation runs on the main thread: calls from other threads wait
// there for their result.
#include "shell/gtk/gtk_window.hpp"

#include <algorithm>
#include <cmath>

#include <X11/Xlib.h>
#include <fmt/format.h>
#include <gdk/gdkx.h>

#include "shell/bridge.hpp"
#include "shell/bridge_script.hpp"
#include "shell/gtk/gtk_main.hpp"
#include "shell/gtk/web_scheme.hpp"

namespace bv {
namespace {

const std::string kGone = "the window was destroyed";

// A holder for the web view of a window the user may not resize. GTK keeps such a
// window at least as large as its content's natural size, and a web view's natural
// size is its page's current width: the window could grow but never shrink. The
// holder asks for its child's minimum (the size request) and nothing more.
struct BvSizeHolder {
  GtkBin parent;
};
struct BvSizeHolderClass {
  GtkBinClass parent_class;
};
G_DEFINE_TYPE(BvSizeHolder, bv_size_holder, GTK_TYPE_BIN)

void holder_width(GtkWidget* widget, gint* minimum, gint* natural) {
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget));
  gint least = 0;
  if (child && gtk_widget_get_visible(child)) gtk_widget_get_preferred_width(child, &least, nullptr);
  *minimum = *natural = least;
}

void holder_height(GtkWidget* widget, gint* minimum, gint* natural) {
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget));
  gint least = 0;
  if (child && gtk_widget_get_visible(child)) gtk_widget_get_preferred_height(child, &least, nullptr);
  *minimum = *natural = least;
}

void holder_allocate(GtkWidget* widget, GtkAllocation* allocation) {
  gtk_widget_set_allocation(widget, allocation);
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget));
  if (child && gtk_widget_get_visible(child)) gtk_widget_size_allocate(child, allocation);
}

void bv_size_holder_class_init(BvSizeHolderClass* klass) {
  GtkWidgetClass* widget = GTK_WIDGET_CLASS(klass);
  widget->get_preferred_width = holder_width;
  widget->get_preferred_height = holder_height;
  widget->size_allocate = holder_allocate;
}

void bv_size_holder_init(BvSizeHolder* self) { gtk_widget_set_has_window(GTK_WIDGET(self), FALSE); }

std::int32_t to_pixel(double v) {
  return static_cast<std::int32_t>(std::clamp(std::round(v), -2147483648.0, 2147483647.0));
}

PhysicalRect scaled(const GdkRectangle& r, int scale) {
  return {{r.x * scale, r.y * scale},
          {static_cast<std::uint32_t>(std::max(0, r.width * scale)),
           static_cast<std::uint32_t>(std::max(0, r.height * scale))}};
}

// The client area's top-left as the X server has it, in device pixels: GTK's own
// positions are whole logical pixels, which loses the odd pixel at scale 2.
std::optional<PhysicalPosition> x_client_origin(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  if (!gdk || !GDK_IS_X11_WINDOW(gdk) || !gtk_widget_get_mapped(GTK_WIDGET(window))) return std::nullopt;
  Display* x = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(gdk));
  ::Window child = 0;
  int rx = 0;
  int ry = 0;
  if (!XTranslateCoordinates(x, GDK_WINDOW_XID(gdk), DefaultRootWindow(x), 0, 0, &rx, &ry, &child)) {
    return std::nullopt;
  }
  return PhysicalPosition{rx, ry};
}

// The frame's offset from the client area (logical pixels times the scale; none
// without a window manager's frame).
PhysicalPosition frame_offset(GtkWindow* window, int scale) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  if (!gdk) return {};
  GdkRectangle frame{};
  gdk_window_get_frame_extents(gdk, &frame);
  int x = 0;
  int y = 0;
  gdk_window_get_origin(gdk, &x, &y);
  return {(frame.x - x) * scale, (frame.y - y) * scale};
}

GdkDevice* pointer_device() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return nullptr;
  GdkSeat* seat = gdk_display_get_default_seat(display);
  return seat ? gdk_seat_get_pointer(seat) : nullptr;
}

}  // namespace

Monitor monitor_of(GdkMonitor* monitor, int index) {
  GdkRectangle frame{};
  GdkRectangle work{};
  gdk_monitor_get_geometry(monitor, &frame);
  gdk_monitor_get_workarea(monitor, &work);
  int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
  const char* model = gdk_monitor_get_model(monitor);
  return Monitor{model && *model ? model : fmt::format("monitor-{}", index), scaled(frame, scale),
                 scaled(work, scale), static_cast<double>(scale)};
}

GtkShellWindow::GtkShellWindow(std::shared_ptr<GtkMainThread> main, std::weak_ptr<AppCore> core,
                               WindowSpec desc)
    : main_(std::move(main)), core_(std::move(core)), spec_(std::move(desc)) {}

GtkShellWindow::~GtkShellWindow() {
  if (content_) g_object_unref(content_);
}

void GtkShellWindow::build(GtkApplication* app, WebKitWebContext* context, bool taskbar_entry) {
  GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  window_ = GTK_WINDOW(widget);
  if (app) gtk_application_add_window(app, window_);
  gtk_window_set_title(window_, spec_.title.c_str());
  gtk_window_set_default_size(window_, std::max(1, to_pixel(spec_.inner_size.width)),
                              std::max(1, to_pixel(spec_.inner_size.height)));
  gtk_window_set_resizable(window_, spec_.resizable);
  gtk_window_set_decorated(window_, spec_.decorations);
  gtk_window_set_keep_above(window_, spec_.always_on_top);
  gtk_window_set_focus_on_map(window_, spec_.focused);
  gtk_window_set_skip_taskbar_hint(window_, !taskbar_entry);
  if (spec_.all_workspaces) gtk_window_stick(window_);
  if (spec_.transparent) {
    GdkScreen* screen = gtk_widget_get_screen(widget);
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(widget, visual);
    gtk_widget_set_app_paintable(widget, TRUE);
  }

  content_ = webkit_user_content_manager_new();
  g_signal_connect(content_, "script-message-received::bv", G_CALLBACK(on_message), this);
  webkit_user_content_manager_register_script_message_handler(content_, "bv");
  // User scripts run outside the page's policy, before any script of the page.
  for (std::string_view source : page_adapter_scripts()) {
    std::string text(source);
    WebKitUserScript* script = webkit_user_script_new(
        text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
        nullptr, nullptr);
    webkit_user_content_manager_add_script(content_, script);
    webkit_user_script_unref(script);
  }
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                       "user-content-manager", content_, nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  if (spec_.transparent) {
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view_, &clear);
  }
  if (!spec_.resizable) {
    gtk_widget_set_size_request(GTK_WIDGET(view_), std::max(1, to_pixel(spec_.inner_size.width)),
                                std::max(1, to_pixel(spec_.inner_size.height)));
  }
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  if (spec_.resizable) {
    gtk_container_add(GTK_CONTAINER(widget), GTK_WIDGET(view_));
  } else {
    GtkWidget* holder = GTK_WIDGET(g_object_new(bv_size_holder_get_type(), nullptr));
    gtk_container_add(GTK_CONTAINER(holder), GTK_WIDGET(view_));
    gtk_container_add(GTK_CONTAINER(widget), holder);
    gtk_widget_show(holder);
  }
  gtk_widget_show(GTK_WIDGET(view_));

  g_signal_connect(widget, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(widget, "focus-in-event", G_CALLBACK(on_focus_in), this);
  g_signal_connect(widget, "focus-out-event", G_CALLBACK(on_focus_out), this);
  g_signal_connect(widget, "notify::scale-factor", G_CALLBACK(on_scale), this);
  g_signal_connect(widget, "map", G_CALLBACK(on_map_change), this);
  g_signal_connect(widget, "unmap", G_CALLBACK(on_map_change), this);
  g_signal_connect(widget, "destroy", G_CALLBACK(on_destroy), this);
  // Closing hides: the application's windows live as long as the process.
  g_signal_connect(widget, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);
  last_scale_ = gtk_widget_get_scale_factor(widget);

  if (auto core = core_.lock()) {
    core->bridge().attach(spec_.label, std::shared_ptr<WebPage>(shared_from_this(), this));
  }
  webkit_web_view_load_uri(view_, asset_url(spec_.page).c_str());
  gtk_widget_realize(widget);
  if (spec_.visible) gtk_widget_show(widget);
  refresh_cache();
}

std::optional<GtkShellWindow::Geometry> GtkShellWindow::cached() const {
  if (main_->is_main()) return std::nullopt;
  std::lock_guard lock(cache_mu_);
  return cache_;
}

void GtkShellWindow::refresh_cache() {
  if (!window_) {
    std::lock_guard lock(cache_mu_);
    cache_.reset();
    return;
  }
  // On the main thread the getters read GTK and X directly.
  Geometry g;
  g.visible = is_visible().value_or(false);
  g.outer = outer_position().value_or(PhysicalPosition{});
  g.inner = inner_position().value_or(PhysicalPosition{});
  g.outer_size = outer_size().value_or(PhysicalSize{});
  g.inner_size = inner_size().value_or(PhysicalSize{});
  g.scale = scale_factor().value_or(1.0);
  g.monitor = current_monitor().value_or(std::nullopt);
  std::lock_guard lock(cache_mu_);
  cache_ = std::move(g);
}

void GtkShellWindow::on_map_change(GtkWidget*, gpointer data) {
  static_cast<GtkShellWindow*>(data)->refresh_cache();
}

void GtkShellWindow::keep_out_of_taskbar() {
  taskbar_exempt_ = true;
  if (window_) gtk_window_set_skip_taskbar_hint(window_, TRUE);
}

void GtkShellWindow::on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* self = static_cast<GtkShellWindow*>(data);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!value || !jsc_value_is_string(value)) return;
  char* text = jsc_value_to_string(value);
  std::string message = text ? text : "";
  g_free(text);
  auto core = self->core_.lock();
  if (!core || !self->view_) return;
  const char* uri = webkit_web_view_get_uri(self->view_);
  bool local = uri && is_asset_url(uri);
  core->bridge().receive(AppHandle(core), self->spec_.label, local, message);
}

void GtkShellWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<GtkShellWindow*>(data);
  // A new document starts with no listeners and no calls in flight.
  if (event == WEBKIT_LOAD_COMMITTED) {
    if (auto core = self->core_.lock()) core->bridge().reset(self->spec_.label);
  }
}

gboolean GtkShellWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                          WebKitPolicyDecisionType type, gpointer) {
  // The views show the application's own pages only: no navigation elsewhere, no
  // new windows.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    if (!uri || !is_asset_url(uri)) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;
}

gboolean GtkShellWindow::on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
  auto* self = static_cast<GtkShellWindow*>(data);
  int s = self->scale();
  PhysicalPosition position;
  if (auto client = x_client_origin(self->window_)) {
    const PhysicalPosition off = frame_offset(self->window_, s);
    position = {client->x + off.x, client->y + off.y};
  } else {
    int x = 0;
    int y = 0;
    gtk_window_get_position(self->window_, &x, &y);
    position = {x * s, y * s};
  }
  self->refresh_cache();
  PhysicalSize size{static_cast<std::uint32_t>(std::max(0, event->width * s)),
                    static_cast<std::uint32_t>(std::max(0, event->height * s))};
  if (position != self->last_position_) {
    self->last_position_ = position;
    self->fire(WindowMoved{position});
  }
  if (size != self->last_size_) {
    self->last_size_ = size;
    self->fire(WindowResized{size});
  }
  return FALSE;
}

gboolean GtkShellWindow::on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<GtkShellWindow*>(data)->fire(WindowFocus{true});
  return FALSE;
}

gboolean GtkShellWindow::on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<GtkShellWindow*>(data)->fire(WindowFocus{false});
  return FALSE;
}

void GtkShellWindow::on_scale(GObject*, GParamSpec*, gpointer data) {
  auto* self = static_cast<GtkShellWindow*>(data);
  int s = self->scale();
  if (s == self->last_scale_) return;
  self->last_scale_ = s;
  self->refresh_cache();
  self->fire(WindowScaleChanged{static_cast<double>(s)});
}

void GtkShellWindow::on_destroy(GtkWidget*, gpointer data) {
  auto* self = static_cast<GtkShellWindow*>(data);
  if (auto core = self->core_.lock()) core->bridge().detach(self->spec_.label);
  self->window_ = nullptr;
  self->view_ = nullptr;
  self->refresh_cache();
}

void GtkShellWindow::fire(const WindowEvent& event) {
  auto handlers = handlers_;  // a handler may add another
  for (auto& handler : handlers) handler(event);
}

int GtkShellWindow::scale() const {
  return window_ ? std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window_))) : 1;
}

void GtkShellWindow::run_script(const std::string& script) {
  if (!view_) return;
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

void GtkShellWindow::deliver_event(std::string_view event, std::string_view payload_json) {
  run_script(page_event_script(event, payload_json));
}

void GtkShellWindow::deliver_answer(std::uint64_t call_id, bool ok, std::string_view value_json) {
  run_script(page_answer_script(call_id, ok, value_json));
}

void GtkShellWindow::set_taskbar_entry(bool shown) {
  if (window_) gtk_window_set_skip_taskbar_hint(window_, taskbar_exempt_ || !shown);
}

ShellResult GtkShellWindow::show() {
  return on_main(*main_, [self = shared_from_this()]() -> ShellResult {
    if (!self->window_) return std::unexpected(kGone);
    gtk_widget_show(GTK_WIDGET(self->window_));
    self->refresh_cache();
    return {};
  });
}

ShellResult GtkShellWindow::hide() {
  return on_main(*main_, [self = shared_from_this()]() -> ShellResult {
    if (!self->window_) return std::unexpected(kGone);
    gtk_widget_hide(GTK_WIDGET(self->window_));
    self->refresh_cache();
    return {};
  });
}

ShellValue<bool> GtkShellWindow::is_visible() const {
  if (auto g = cached()) return g->visible;
  return on_main(*main_, [self = shared_from_this()]() -> ShellValue<bool> {
    if (!self->window_) return std::unexpected(kGone);
    return gtk_widget_get_visible(GTK_WIDGET(self->window_)) != FALSE;
  });
}

ShellResult GtkShellWindow::set_focus() {
  return on_main(*main_, [self = shared_from_this()]() -> ShellResult {
    if (!self->window_) return std::unexpected(kGone);
    // The server's time, not "now": window managers refuse the focus to a request
    // that carries no time of its own.
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(self->window_));
    const guint32 when = gdk && GDK_IS_X11_WINDOW(gdk) ? gdk_x11_get_server_time(gdk) : GDK_CURRENT_TIME;
    gtk_window_present_with_time(self->window_, when);
    return {};
  });
}

ShellValue<PhysicalPosition> GtkShellWindow::outer_position() const {
  if (auto g = cached()) return g->outer;
  return on_main(*main_, [self = shared_from_this()]() -> ShellValue<PhysicalPosition> {
    if (!self->window_) return std::unexpected(kGone);
    int s = self->scale();
    if (auto client = x_client_origin(self->window_)) {
      const PhysicalPosition off = frame_offset(self->window_, s);
      return PhysicalPosition{client->x + off.x, client->y + off.y};
    }
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(self->window_));
    if (gdk && gtk_widget_get_mapped(GTK_WIDGET(self->window_))) {
      GdkRectangle frame{};
      gdk_window_get_frame_extents(gdk, &frame);
      return PhysicalPosition{frame.x * s, frame.y * s};
    }
    int x = 0;
    int y = 0;
    gtk_window_get_position(self->window_, &x, &y);
    return PhysicalPosition{x * s, y * s};
  });
}

ShellValue<PhysicalPosition> GtkShellWindow::inner_position() const {
  if (auto g = cached()) return g->inner;
  return on_main(*main_, [self = shared_from_this()]() -> ShellValue<PhysicalPosition> {
    if (!self->window_) return std::unexpected(kGone);
    int s = self->scale();
    if (auto client = x_client_origin(self->window_)) return *client;
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(self->window_));
    int x = 0;
    int y = 0;
    if (gdk && gtk_widget_get_mapped(GTK_WIDGET(self->window_))) {
      gdk_window_get_origin(gdk, &x, &y);
    } else {
      gtk_window_get_position(self->window_, &x, &y);
    }
    return PhysicalPosition{x * s, y * s};
  });
}

ShellValue<PhysicalSize> GtkShellWindow::outer_size() const {
  if (auto g = cached()) return g->outer_size;
  return on_main(*main_, [self = shared_from_this()]() -> ShellValue<PhysicalSize> {
    if (!self->window_) return std::unexpected(kGone);
    int s = self->scale();
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(self->window_));
    int w = 0;
    int h = 0;
    if (gdk && gtk_widget_get_mapped(GTK_WIDGET(self->window_))) {
      GdkRectangle frame{};
      gdk_window_get_frame_extents(gdk, &frame);
      w = frame.width;
      h = frame.height;
    } else {
      gtk_window_get_size(self->window_, &w, &h);
    }
    return PhysicalSize{static_cast<std::uint32_t>(std::max(0, w * s)),
                        static_cast<std::uint32_t>(std::max(0, h * s))};
  });
}

ShellValue<PhysicalSize> GtkShellWindow::inner_size() const {
  if (auto g = cached()) return g->inner_size;
  return on_main(*main_, [self = shared_from_this()]() -> ShellValue<PhysicalSize> {
    if (!self->window_) return std::unexpected(kGone);
    int s = self->scale();
    int w = 0;
    int h = 0;
    gtk_window_get_size(self->window_, &w, &h);
    return PhysicalSize{static_cast<std::uint32_t>(std::max(0, w * s)),
                        static_cast<std::uint32_t>(std::max(0, h * s))};
  });
}

ShellValue<double> GtkShellWindow::scale_factor() const {
  if (auto g = cached()) return g->scale;
  return on_main(*main_, [self = shared_from_this()]() -> ShellValue<double> {
    if (!self->window_) return std::unexpected(kGone);
    return static_cast<double>(self->scale());
  });
}

ShellValue<std::optional<Monitor>> GtkShellWindow::current_monitor() const {
  if (auto g = cached()) return g->monitor;
  return on_main(*main_, [self = shared_from_this()]() -> ShellValue<std::optional<Monitor>> {
    if (!self->window_) return std::unexpected(kGone);
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(self->window_));
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(self->window_));
    GdkMonitor* monitor = nullptr;
    if (gdk) {
      monitor = gdk_display_get_monitor_at_window(display, gdk);
    } else {
      int x = 0;
      int y = 0;
      gtk_window_get_position(self->window_, &x, &y);
      monitor = gdk_display_get_monitor_at_point(display, x, y);
    }
    if (!monitor) return std::optional<Monitor>();
    int n = gdk_display_get_n_monitors(display);
    for (int i = 0; i < n; ++i) {
      if (gdk_display_get_monitor(display, i) == monitor) return std::optional<Monitor>(monitor_of(monitor, i));
    }
    return std::optional<Monitor>(monitor_of(monitor, 0));
  });
}

ShellResult GtkShellWindow::set_position(Position p) {
  return on_main(*main_, [self = shared_from_this(), p]() -> ShellResult {
    if (!self->window_) return std::unexpected(kGone);
    double s = self->scale();
    double x = 0;
    double y = 0;
    if (auto* ph = std::get_if<PhysicalPosition>(&p)) {
      x = ph->x / s;
      y = ph->y / s;
    } else {
      x = std::get<LogicalPosition>(p).x;
      y = std::get<LogicalPosition>(p).y;
    }
    gtk_window_move(self->window_, to_pixel(x), to_pixel(y));
    // The server moves the window later; until its configure arrives, readers see
    // where it was asked to go.
    std::lock_guard lock(self->cache_mu_);
    if (self->cache_) {
      const PhysicalPosition to{to_pixel(x * s), to_pixel(y * s)};
      self->cache_->inner.x += to.x - self->cache_->outer.x;
      self->cache_->inner.y += to.y - self->cache_->outer.y;
      self->cache_->outer = to;
    }
    return {};
  });
}

ShellResult GtkShellWindow::set_size(Size size) {
  return on_main(*main_, [self = shared_from_this(), size]() -> ShellResult {
    if (!self->window_) return std::unexpected(kGone);
    double s = self->scale();
    double w = 0;
    double h = 0;
    if (auto* ph = std::get_if<PhysicalSize>(&size)) {
      w = ph->width / s;
      h = ph->height / s;
    } else {
      w = std::get<LogicalSize>(size).width;
      h = std::get<LogicalSize>(size).height;
    }
    int iw = std::max(1, to_pixel(w));
    int ih = std::max(1, to_pixel(h));
    // A window that the user may not resize takes its size from its content, and GTK
    // keeps it no smaller than its default size: both follow, or it only ever grows.
    if (!gtk_window_get_resizable(self->window_)) {
      gtk_widget_set_size_request(GTK_WIDGET(self->view_), iw, ih);
      gtk_window_set_default_size(self->window_, iw, ih);
    }
    gtk_window_resize(self->window_, iw, ih);
    std::lock_guard lock(self->cache_mu_);
    if (self->cache_) {
      const auto sw = static_cast<std::uint32_t>(iw * s);
      const auto sh = static_cast<std::uint32_t>(ih * s);
      self->cache_->outer_size = {self->cache_->outer_size.width + sw - self->cache_->inner_size.width,
                                  self->cache_->outer_size.height + sh - self->cache_->inner_size.height};
      self->cache_->inner_size = {sw, sh};
    }
    return {};
  });
}

ShellResult GtkShellWindow::set_always_on_top(bool on) {
  return on_main(*main_, [self = shared_from_this(), on]() -> ShellResult {
    if (!self->window_) return std::unexpected(kGone);
    gtk_window_set_keep_above(self->window_, on);
    return {};
  });
}

ShellResult GtkShellWindow::set_ignore_cursor_events(bool ignore) {
  return on_main(*main_, [self = shared_from_this(), ignore]() -> ShellResult {
    if (!self->window_) return std::unexpected(kGone);
    if (ignore) {
      cairo_region_t* empty = cairo_region_create();
      gtk_widget_input_shape_combine_region(GTK_WIDGET(self->window_), empty);
      cairo_region_destroy(empty);
    } else {
      gtk_widget_input_shape_combine_region(GTK_WIDGET(self->window_), nullptr);
    }
    return {};
  });
}

ShellResult GtkShellWindow::start_dragging() {
  return on_main(*main_, [self = shared_from_this()]() -> ShellResult {
    if (!self->window_) return std::unexpected(kGone);
    GdkDevice* pointer = pointer_device();
    if (!pointer) return std::unexpected(std::string("no pointer device"));
    int x = 0;
    int y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(self->window_, 1, x, y, GDK_CURRENT_TIME);
    return {};
  });
}

ShellResult GtkShellWindow::toggle_maximize() {
  return on_main(*main_, [self = shared_from_this()]() -> ShellResult {
    if (!self->window_) return std::unexpected(kGone);
    if (!gtk_window_get_resizable(self->window_)) return {};
    if (gtk_window_is_maximized(self->window_)) {
      gtk_window_unmaximize(self->window_);
    } else {
      gtk_window_maximize(self->window_);
    }
    return {};
  });
}

void GtkShellWindow::on_event(WindowEventHandler handler) {
  (void)on_main(*main_, [self = shared_from_this(), handler = std::move(handler)]() mutable -> ShellResult {
    self->handlers_.push_back(std::move(handler));
    return {};
  });
}

GtkWindowSystem::GtkWindowSystem(std::shared_ptr<GtkMainThread> main) : main_(std::move(main)) {}

GtkWindowSystem::~GtkWindowSystem() {
  std::lock_guard lock(pointer_mu_);
  if (pointer_display_) XCloseDisplay(static_cast<Display*>(pointer_display_));
}

void GtkWindowSystem::start(GtkApplication* app, WebKitWebContext* context, std::weak_ptr<AppCore> core) {
  std::lock_guard lock(mu_);
  app_ = app;
  context_ = context;
  core_ = std::move(core);
  if (GdkScreen* screen = gdk_screen_get_default()) {
    g_signal_connect(screen, "monitors-changed", G_CALLBACK(on_monitors_changed), this);
  }
  monitors_.reset();
}

void GtkWindowSystem::on_monitors_changed(GdkScreen*, gpointer self) {
  static_cast<GtkWindowSystem*>(self)->refresh_monitors();
}

void GtkWindowSystem::refresh_monitors() {
  auto list = monitors();
  auto primary = primary_monitor();
  std::vector<std::shared_ptr<GtkShellWindow>> windows;
  {
    std::lock_guard lock(mu_);
    if (list) monitors_ = *list; else monitors_.reset();
    if (primary) primary_ = *primary; else primary_.reset();
    for (const auto& [label, window] : windows_) windows.push_back(window);
  }
  for (auto& window : windows) window->refresh_cache();
}

bool GtkWindowSystem::query_pointer(PhysicalPosition* position, bool* button1) const {
  std::lock_guard lock(pointer_mu_);
  if (!pointer_tried_) {
    pointer_tried_ = true;
    pointer_display_ = XOpenDisplay(nullptr);
  }
  auto* x = static_cast<Display*>(pointer_display_);
  if (!x) return false;
  ::Window root = 0;
  ::Window child = 0;
  int rx = 0;
  int ry = 0;
  int wx = 0;
  int wy = 0;
  unsigned int mask = 0;
  if (!XQueryPointer(x, DefaultRootWindow(x), &root, &child, &rx, &ry, &wx, &wy, &mask)) return false;
  if (position) *position = {rx, ry};
  if (button1) *button1 = (mask & Button1Mask) != 0;
  return true;
}

ShellValue<WindowPtr> GtkWindowSystem::create(const WindowSpec& desc) {
  return on_main(*main_, [this, desc]() -> ShellValue<WindowPtr> {
    std::unique_lock lock(mu_);
    if (!context_) return std::unexpected(std::string("the desktop is not ready yet"));
    auto it = windows_.find(desc.label);
    if (it != windows_.end() && it->second->native()) {
      return std::unexpected(fmt::format("a window with the label `{}` already exists", desc.label));
    }
    auto window = std::make_shared<GtkShellWindow>(main_, core_, desc);
    windows_[desc.label] = window;
    bool taskbar = taskbar_entries_;
    auto* app = app_;
    auto* context = context_;
    lock.unlock();
    window->build(app, context, taskbar);
    return WindowPtr(window);
  });
}

WindowPtr GtkWindowSystem::find(std::string_view label) const {
  std::lock_guard lock(mu_);
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second;
}

std::vector<WindowPtr> GtkWindowSystem::all() const {
  std::lock_guard lock(mu_);
  std::vector<WindowPtr> out;
  for (const auto& [label, window] : windows_) out.push_back(window);
  return out;
}

ShellValue<std::vector<Monitor>> GtkWindowSystem::monitors() const {
  if (!main_->is_main()) {
    std::lock_guard lock(mu_);
    if (monitors_) return *monitors_;
  }
  return on_main(*main_, []() -> ShellValue<std::vector<Monitor>> {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return std::unexpected(std::string("no display"));
    std::vector<Monitor> out;
    int n = gdk_display_get_n_monitors(display);
    for (int i = 0; i < n; ++i) {
      if (GdkMonitor* m = gdk_display_get_monitor(display, i)) out.push_back(monitor_of(m, i));
    }
    return out;
  });
}

ShellValue<std::optional<Monitor>> GtkWindowSystem::primary_monitor() const {
  if (!main_->is_main()) {
    std::lock_guard lock(mu_);
    if (primary_) return *primary_;
  }
  return on_main(*main_, []() -> ShellValue<std::optional<Monitor>> {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return std::unexpected(std::string("no display"));
    GdkMonitor* primary = gdk_display_get_primary_monitor(display);
    int n = gdk_display_get_n_monitors(display);
    for (int i = 0; i < n; ++i) {
      GdkMonitor* m = gdk_display_get_monitor(display, i);
      if (m == primary || (!primary && i == 0)) return std::optional<Monitor>(monitor_of(m, i));
    }
    return std::optional<Monitor>();
  });
}

ShellValue<PhysicalPosition> GtkWindowSystem::cursor_position() const {
  PhysicalPosition at;
  if (query_pointer(&at, nullptr)) return at;
  return on_main(*main_, []() -> ShellValue<PhysicalPosition> {
    GdkDevice* pointer = pointer_device();
    if (!pointer) return std::unexpected(std::string("no pointer device"));
    GdkScreen* screen = nullptr;
    int x = 0;
    int y = 0;
    gdk_device_get_position(pointer, &screen, &x, &y);
    GdkMonitor* monitor = gdk_display_get_monitor_at_point(gdk_display_get_default(), x, y);
    int s = monitor ? std::max(1, gdk_monitor_get_scale_factor(monitor)) : 1;
    return PhysicalPosition{x * s, y * s};
  });
}

bool GtkWindowSystem::primary_button_pressed() const {
  bool held = false;
  if (query_pointer(nullptr, &held)) return held;
  auto pressed = on_main(*main_, []() -> ShellValue<bool> {
    GdkDevice* pointer = pointer_device();
    GdkWindow* root = gdk_get_default_root_window();
    if (!pointer || !root) return false;
    GdkModifierType mask{};
    gdk_device_get_state(pointer, root, nullptr, &mask);
    return (mask & GDK_BUTTON1_MASK) != 0;
  });
  return pressed && *pressed;
}

ShellResult GtkWindowSystem::set_taskbar_entries(bool shown) {
  return on_main(*main_, [this, shown]() -> ShellResult {
    std::vector<std::shared_ptr<GtkShellWindow>> windows;
    {
      std::lock_guard lock(mu_);
      taskbar_entries_ = shown;
      for (const auto& [label, window] : windows_) windows.push_back(window);
    }
    for (auto& window : windows) window->set_taskbar_entry(shown);
    return {};
  });
}

}  // namespace bv
