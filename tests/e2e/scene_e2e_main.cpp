// The real program for the scene's end-to-end test: start-up as built, with a visible
// "popover" window showing the scene test page. It sits beside the engine library.
#include "popover_program.hpp"

int main(int argc, char** argv) {
  return bv::e2e::run_with_popover(argc, argv, "brimvane_scene_e2e",
                                   {.label = "popover",
                                    .page = "scene.html",
                                    .title = "Brimvane scene e2e",
                                    .inner_size = {400, 80},
                                    .visible = true});
}
