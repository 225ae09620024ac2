// The shared library's own start: the desktop's stage windows become the current ones.
#include "engine/platform/gtk/gtk_stage_window.hpp"

namespace {
const bool installed = [] {
    zephrane::platform::installGtkStageWindows();
    return true;
}();
}  // namespace
