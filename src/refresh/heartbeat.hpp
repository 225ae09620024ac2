// The refresh that the heartbeat runs, in the form start-up's heartbeat task takes it:
// one cycle, awaited; a cycle already running makes it return at once.
#pragma once
#include <functional>

#include "core/async.hpp"
#include "shell/app.hpp"

namespace bv {

std::function<Task<void>(AppHandle)> heartbeat_refresh();

}  // namespace bv
