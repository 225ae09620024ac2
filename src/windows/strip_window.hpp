// The strip window "strip": switching it on and off, its first place and saved place,
// the events "strip-shown" and "strip-room", moving it back onto its display, and its
// page-driven size.
#pragma once
#include <optional>

#include "shell/app.hpp"
#include "windows/panel_window.hpp"
#include "windows/placement.hpp"

namespace bv {

// Shows or hides the strip, building it hidden at its place on the first show; the
// answer is the shell's error text when building, showing or hiding failed.
ShellResult strip_set(const AppHandle& app, bool on);

void emit_strip_shown(const AppHandle& app, bool shown);
// Measures the strip on its display: emits "strip-room" when it is wider than the
// display, and moves it back when it sticks out. `size` and `position` are what the
// caller has just given it.
void emit_strip_room(const AppHandle& app, std::optional<PixelSizeF> size = std::nullopt,
                     std::optional<PhysicalPosition> position = std::nullopt);
// Measures again about 0.2, 1.5, 4, 8 and 13 s from now, from a thread of its own.
void remeasure_strip_room(const AppHandle& app, const ThreadSleep& sleep = thread_sleep());

// Sizes the strip to its content, keeping its bottom edge where a layout change asks.
void strip_resize(const AppHandle& app, double width, std::optional<double> height,
                  std::optional<double> shift, const ThreadSleep& sleep = thread_sleep());

}  // namespace bv
