// Floating panels: windows that float over other applications, show on every
// workspace, stay out of window cycling and do not take the focus when shown.
#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "shell/result.hpp"
#include "shell/window.hpp"

namespace bv {

class Panel {
 public:
  virtual ~Panel() = default;
  virtual const std::string& label() const = 0;
  // Floating keeps the panel above normal windows; off puts it at the normal level.
  virtual ShellResult set_floating(bool floating) = 0;
  virtual ShellValue<bool> is_floating() const = 0;
  // Shows the panel in front without activating the application.
  virtual ShellResult order_front_regardless() = 0;
};

using PanelPtr = std::shared_ptr<Panel>;

class PanelHost {
 public:
  virtual ~PanelHost() = default;
  // Turns the window into a panel (floating as given) and keeps it under the window's
  // label; a second conversion of the same label replaces the first.
  virtual ShellValue<PanelPtr> make_panel(const WindowPtr& window, bool floating) = 0;
  virtual PanelPtr find(std::string_view label) const = 0;
};

}  // namespace bv
