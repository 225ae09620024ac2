// The real program for the stage's end-to-end test: start-up as built, with a visible
// "popover" window tall enough for the birds, showing the stage test page.
#include "popover_program.hpp"

int main(int argc, char** argv) {
  return bv::e2e::run_with_popover(argc, argv, "brimvane_stage_e2e",
                                   {.label = "popover",
                                    .page = "stage.html",
                                    .title = "Brimvane stage e2e",
                                    .inner_size = {440, 320},
                                    .visible = true});
}
