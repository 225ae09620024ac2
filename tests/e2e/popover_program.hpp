// The real programs of the end-to-end tests: start-up as built, with the panel's step
// replaced by a "popover" window that shows the test's own page.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <utility>

#include "app/run_app.hpp"

namespace bv::e2e {

// Runs the program with `popover` made in place of the panel; `wire` sets the test's
// other start-up steps. Without DISPLAY there is nothing to show, so it fails early.
inline int run_with_popover(int argc, char** argv, const char* program, WindowSpec popover,
                            const std::function<void(LaterSteps&)>& wire = {}) {
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "%s: DISPLAY is not set\n", program);
    return 1;
  }
  LaterSteps steps = wired_later_steps();
  steps.create_panel_window = [popover = std::move(popover)](const AppHandle& app) -> ShellResult {
    auto made = app.windows().create(popover);
    if (!made) return std::unexpected(made.error());
    return {};
  };
  if (wire) wire(steps);
  return run_app(argc, argv, steps);
}

}  // namespace bv::e2e
