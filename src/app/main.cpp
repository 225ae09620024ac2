// Entry point of the tray application.
#include <cstdio>
#include <cstdlib>

#include "app/run_app.hpp"

int main(int argc, char** argv) {
  // The shell draws on X11 (XWayland under a Wayland desktop); without a display there
  // is nothing to show the status item on.
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) {
    std::fprintf(stderr, "brimvane: no X display to run on (DISPLAY is not set)\n");
    return 1;
  }
  int code = bv::run_app(argc, argv);
  // Tasks on the runtime live for the whole process; end it without destroying the
  // globals they may still be using.
  std::fflush(nullptr);
  std::_Exit(code);
}
