// The real program for the end-to-end test: start-up, the dispatcher, the context and
// its permissions as built, with the test page in its asset table and three start-up
// steps wired for the test: a hidden window "popover" showing the page, a status item
// click that shows it and tells the page where, and a relaunch that tells the page.
#include "popover_program.hpp"

int main(int argc, char** argv) {
  return bv::e2e::run_with_popover(
      argc, argv, "brimvane_e2e",
      {.label = "popover", .page = "e2e.html", .title = "Brimvane e2e", .inner_size = {400, 80}, .visible = false},
      [](bv::LaterSteps& steps) {
        steps.on_tray_icon_event = [](const bv::AppHandle& app, const bv::StatusClick& click) {
          if (auto window = app.window("popover")) (void)window->show();
          app.emit_to("popover", "e2e-clicked", {{"x", click.position.x}, {"y", click.position.y}});
        };
        steps.position_popover = [](const bv::AppHandle& app, std::optional<bv::PhysicalRect>) {
          app.emit_to("popover", "e2e-reopened");
        };
      });
}
