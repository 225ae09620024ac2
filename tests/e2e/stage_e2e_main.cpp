// The real program for the stage's end-to-end test: start-up as built, with a visible
// "popover" window tall enough for the birds, showing the stage test page.
#include <cstdio>
#include <cstdlib>

#include "app/run_app.hpp"

int main(int argc, char** argv) {
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "brimvane_stage_e2e: DISPLAY is not set\n");
    return 1;
  }
  bv::LaterSteps steps = bv::wired_later_steps();
  steps.create_panel_window = [](const bv::AppHandle& app) -> bv::ShellResult {
    auto made = app.windows().create({.label = "popover",
                                      .page = "stage.html",
                                      .title = "Brimvane stage e2e",
                                      .inner_size = {440, 320},
                                      .visible = true});
    if (!made) return std::unexpected(made.error());
    return {};
  };
  return bv::run_app(argc, argv, steps);
}
