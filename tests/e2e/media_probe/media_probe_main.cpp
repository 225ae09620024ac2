// The real program for the media probe: start-up as built, with a visible "popover"
// window showing the probe page instead of the panel.
#include <cstdio>
#include <cstdlib>

#include "app/run_app.hpp"

int main(int argc, char** argv) {
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "brimvane_media_probe: DISPLAY is not set\n");
    return 1;
  }
  bv::LaterSteps steps = bv::wired_later_steps();
  steps.create_panel_window = [](const bv::AppHandle& app) -> bv::ShellResult {
    auto made = app.windows().create({.label = "popover",
                                      .page = "probe.html",
                                      .title = "Brimvane media probe",
                                      .inner_size = {240, 80},
                                      .visible = true});
    if (!made) return std::unexpected(made.error());
    return {};
  };
  return bv::run_app(argc, argv, steps);
}
