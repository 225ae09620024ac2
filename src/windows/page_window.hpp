// The panel and the strip are both clear, frameless page windows that float on every
// workspace, built hidden and following the on-top setting.
#pragma once
#include <memory>
#include <string>

#include "shell/window.hpp"
#include "windows/window_values.hpp"

namespace bv {

inline WindowSpec floating_page_window(std::string label, std::string page, std::string title,
                                       LogicalSize inner_size) {
  WindowSpec window;
  window.label = std::move(label);
  window.page = std::move(page);
  window.title = std::move(title);
  window.inner_size = inner_size;
  window.resizable = false;
  window.visible = false;
  window.transparent = true;
  window.decorations = false;
  window.always_on_top = on_top_setting.load(std::memory_order_relaxed);
  window.focused = false;
  window.all_workspaces = true;
  window.shadow = false;
  return window;
}

}  // namespace bv
