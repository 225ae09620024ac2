// GTK windows with one WebKitGTK web view each, and the window system that builds
// them, reports displays and the pointer, and keeps windows by label.
#pragma once
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/app.hpp"
#include "shell/web_page.hpp"
#include "shell/window.hpp"

namespace bv {

class GtkMainThread;

class GtkShellWindow final : public Window,
                             public WebPage,
                             public std::enable_shared_from_this<GtkShellWindow> {
 public:
  GtkShellWindow(std::shared_ptr<GtkMainThread> main, std::weak_ptr<AppCore> core, WindowSpec desc);
  ~GtkShellWindow() override;

  // Main thread: builds the widgets and loads the page.
  void build(GtkApplication* app, WebKitWebContext* context, bool taskbar_entry);

  const std::string& label() const override { return spec_.label; }
  ShellResult show() override;
  ShellResult hide() override;
  ShellValue<bool> is_visible() const override;
  ShellResult set_focus() override;
  ShellValue<PhysicalPosition> outer_position() const override;
  ShellValue<PhysicalPosition> inner_position() const override;
  ShellValue<PhysicalSize> outer_size() const override;
  ShellValue<PhysicalSize> inner_size() const override;
  ShellValue<double> scale_factor() const override;
  ShellValue<std::optional<Monitor>> current_monitor() const override;
  ShellResult set_position(Position outer_top_left) override;
  ShellResult set_size(Size inner) override;
  ShellResult set_always_on_top(bool on) override;
  ShellResult set_ignore_cursor_events(bool ignore) override;
  ShellResult start_dragging() override;
  ShellResult toggle_maximize() override;
  void on_event(WindowEventHandler handler) override;

  void deliver_event(std::string_view event, std::string_view payload_json) override;
  void deliver_answer(std::uint64_t call_id, bool ok, std::string_view value_json) override;

  // Main thread only; null once the window is destroyed.
  GtkWindow* native() const { return window_; }
  ShellValue<void*> native_handle() const override { return static_cast<void*>(window_); }
  WebKitWebView* view() const { return view_; }
  void set_taskbar_entry(bool shown);
  // Main thread: a panel never shows in the task bar, whatever the windows' setting.
  void keep_out_of_taskbar();
  // Main thread: reads the geometry again for the other threads.
  void refresh_cache();

 private:
  static void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer self);
  static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer self);
  static void on_scale(GObject*, GParamSpec*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);

  // What other threads read without waiting for the main thread: written there from
  // the configure, map, unmap and scale signals and after each change we make.
  struct Geometry {
    bool visible = false;
    PhysicalPosition outer;
    PhysicalPosition inner;
    PhysicalSize outer_size;
    PhysicalSize inner_size;
    double scale = 1;
    std::optional<Monitor> monitor;
  };
  std::optional<Geometry> cached() const;
  static void on_map_change(GtkWidget*, gpointer self);

  void fire(const WindowEvent& event);
  void run_script(const std::string& script);
  int scale() const;

  std::shared_ptr<GtkMainThread> main_;
  std::weak_ptr<AppCore> core_;
  WindowSpec spec_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  std::vector<WindowEventHandler> handlers_;
  PhysicalPosition last_position_{INT32_MIN, INT32_MIN};
  PhysicalSize last_size_;
  int last_scale_ = 1;
  bool taskbar_exempt_ = false;
  mutable std::mutex cache_mu_;
  std::optional<Geometry> cache_;
};

class GtkWindowSystem final : public WindowSystem {
 public:
  explicit GtkWindowSystem(std::shared_ptr<GtkMainThread> main);
  ~GtkWindowSystem() override;

  // Main thread, once GTK is up: where windows go and which pages they load.
  void start(GtkApplication* app, WebKitWebContext* context, std::weak_ptr<AppCore> core);

  ShellValue<WindowPtr> create(const WindowSpec& desc) override;
  WindowPtr find(std::string_view label) const override;
  std::vector<WindowPtr> all() const override;
  ShellValue<std::vector<Monitor>> monitors() const override;
  ShellValue<std::optional<Monitor>> primary_monitor() const override;
  ShellValue<PhysicalPosition> cursor_position() const override;
  bool primary_button_pressed() const override;
  ShellResult set_taskbar_entries(bool shown) override;

  // Main thread: reads the displays again (start-up and the screen's monitors-changed).
  void refresh_monitors();

 private:
  static void on_monitors_changed(GdkScreen*, gpointer self);
  std::shared_ptr<GtkMainThread> main_;
  GtkApplication* app_ = nullptr;
  WebKitWebContext* context_ = nullptr;
  std::weak_ptr<AppCore> core_;
  mutable std::mutex mu_;
  std::map<std::string, std::shared_ptr<GtkShellWindow>, std::less<>> windows_;
  bool taskbar_entries_ = true;
  std::optional<std::vector<Monitor>> monitors_;
  std::optional<std::optional<Monitor>> primary_;
  // The pointer is asked on a connection of our own, so asking costs the main thread nothing.
  mutable std::mutex pointer_mu_;
  mutable void* pointer_display_ = nullptr;
  mutable bool pointer_tried_ = false;
  bool query_pointer(PhysicalPosition* position, bool* button1) const;
};

// A display as the shell reports it, in physical pixels.
Monitor monitor_of(GdkMonitor* monitor, int index);

}  // namespace bv
