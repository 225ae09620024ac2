// The program's entry: the panic hook, the application context built on a thread of its
// own, the desktop shell with the command dispatcher and the setup step, the taskbar
// choice, and the event loop until the application exits.
#pragma once
#include "app/later_steps.hpp"

namespace bv {

// Returns the exit status once the event loop has ended; fatal start-up faults end the
// process with status 101.
int run_app(int argc, char** argv);
int run_app(int argc, char** argv, const LaterSteps& steps);

}  // namespace bv
