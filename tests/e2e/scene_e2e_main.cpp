// The real program for the scene's end-to-end test: start-up as built, with a visible
// "popover" window showing the scene test page. It sits beside the engine library.
#include <cstdio>
#include <cstdlib>

#include "app/run_app.hpp"

int main(int argc, char** argv) {
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "brimvane_scene_e2e: DISPLAY is not set\n");
    return 1;
  }
  bv::LaterSteps steps = bv::wired_later_steps();
  steps.create_panel_window = [](const bv::AppHandle& app) -> bv::ShellResult {
    auto made = app.windows().create({.label = "popover",
                                      .page = "scene.html",
                                      .title = "Brimvane scene e2e",
                                      .inner_size = {400, 80},
                                      .visible = true});
    if (!made) return std::unexpected(made.error());
    return {};
  };
  return bv::run_app(argc, argv, steps);
}
