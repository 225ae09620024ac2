// The stage's child window on GTK: a transparent popup over a host GtkWindow that takes
// no input, stays above its parent and holds the engine's view.
#pragma once

#include "engine/platform/stage_window.hpp"

namespace zephrane::platform {

// Makes the GTK window maker current (the shared library does this as it loads).
void installGtkStageWindows();

}  // namespace zephrane::platform
