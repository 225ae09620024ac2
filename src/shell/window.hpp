// Windows that show one embedded page each: how they are built, what they report, and
// the operations the application drives them with. Any thread may call these; the
// real shell carries changes out on the main thread.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shell/geometry.hpp"
#include "shell/result.hpp"

namespace bv {

struct WindowSpec {
  std::string label{};
  std::string page{};  // asset path of the page, e.g. "index.html"
  std::string title{};
  LogicalSize inner_size{800, 600};
  bool resizable = true;
  bool visible = true;
  bool transparent = false;
  bool decorations = true;
  bool always_on_top = false;
  bool focused = true;
  bool all_workspaces = false;
  bool shadow = true;
};

struct WindowMoved {
  PhysicalPosition position;  // outer top-left
};
struct WindowResized {
  PhysicalSize size;  // inner size
};
struct WindowFocus {
  bool focused = false;
};
struct WindowScaleChanged {
  double scale_factor = 1.0;
};
using WindowEvent = std::variant<WindowMoved, WindowResized, WindowFocus, WindowScaleChanged>;
using WindowEventHandler = std::function<void(const WindowEvent&)>;

class Window {
 public:
  virtual ~Window() = default;
  virtual const std::string& label() const = 0;

  virtual ShellResult show() = 0;
  virtual ShellResult hide() = 0;
  virtual ShellValue<bool> is_visible() const = 0;
  virtual ShellResult set_focus() = 0;

  virtual ShellValue<PhysicalPosition> outer_position() const = 0;
  virtual ShellValue<PhysicalPosition> inner_position() const = 0;
  virtual ShellValue<PhysicalSize> outer_size() const = 0;
  virtual ShellValue<PhysicalSize> inner_size() const = 0;
  virtual ShellValue<double> scale_factor() const = 0;
  // The display that holds most of the window; none when it is on no display.
  virtual ShellValue<std::optional<Monitor>> current_monitor() const = 0;

  virtual ShellResult set_position(Position outer_top_left) = 0;
  virtual ShellResult set_size(Size inner) = 0;
  virtual ShellResult set_always_on_top(bool on) = 0;
  // Lets pointer events pass through the window to whatever lies below.
  virtual ShellResult set_ignore_cursor_events(bool ignore) = 0;

  // Moves the window with the pointer while the primary button is held.
  virtual ShellResult start_dragging() = 0;
  // Maximizes or restores a resizable window; a fixed-size one stays as it is.
  virtual ShellResult toggle_maximize() = 0;

  // Handlers run on the main thread, in the order they were added.
  virtual void on_event(WindowEventHandler handler) = 0;

  // The platform's own window object (the GtkWindow* on the desktop), for code that
  // lays its own windows over this one; not owned.
  virtual ShellValue<void*> native_handle() const { return std::unexpected("no native window"); }
};

using WindowPtr = std::shared_ptr<Window>;

class WindowSystem {
 public:
  virtual ~WindowSystem() = default;
  // Fails when the label is taken or the platform cannot build the window.
  virtual ShellValue<WindowPtr> create(const WindowSpec& desc) = 0;
  virtual WindowPtr find(std::string_view label) const = 0;
  virtual std::vector<WindowPtr> all() const = 0;

  // Displays in the order the platform lists them.
  virtual ShellValue<std::vector<Monitor>> monitors() const = 0;
  virtual ShellValue<std::optional<Monitor>> primary_monitor() const = 0;
  virtual ShellValue<PhysicalPosition> cursor_position() const = 0;
  virtual bool primary_button_pressed() const = 0;

  // Whether windows get an entry in the desktop's task bar (the application shows
  // there) or none (only the status item and the windows themselves). Fails when the
  // main thread cannot take the work (the event loop is gone).
  virtual ShellResult set_taskbar_entries(bool shown) = 0;
};

}  // namespace bv
