// The main thread owns windows, the status item and the engine; other threads reach
// them by posting work to it.
#pragma once
#include <functional>

namespace bv {

class MainThread {
 public:
  virtual ~MainThread() = default;
  // Queues the work to run on the main thread; false when it can no longer run there.
  virtual bool post(std::function<void()> work) = 0;
  virtual bool is_main() const = 0;
};

}  // namespace bv
