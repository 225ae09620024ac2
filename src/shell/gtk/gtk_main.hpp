// The GLib main loop as the shell's main thread: posting work to it, and running a
// call there from another thread while the caller waits for its result.
#pragma once
#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <type_traits>

#include "shell/main_thread.hpp"
#include "shell/result.hpp"

namespace bv {

class GtkMainThread final : public MainThread {
 public:
  GtkMainThread() : main_id_(std::this_thread::get_id()) {}
  bool post(std::function<void()> work) override;
  bool is_main() const override { return std::this_thread::get_id() == main_id_; }
  // After the loop has ended, posted work would never run.
  void stop() { stopped_ = true; }

 private:
  std::thread::id main_id_;
  std::atomic<bool> stopped_{false};
};

// Runs `f` on the main thread and returns its result; `f` returns a ShellResult or a
// ShellValue, so a loop that has ended gives an error instead of a wait forever.
template <class F>
auto on_main(MainThread& main, F f) -> std::invoke_result_t<F> {
  using R = std::invoke_result_t<F>;
  if (main.is_main()) return f();
  auto promise = std::make_shared<std::promise<R>>();
  auto future = promise->get_future();
  if (!main.post([promise, f = std::move(f)]() mutable { promise->set_value(f()); })) {
    return R(std::unexpected(std::string("the main loop has ended")));
  }
  return future.get();
}

}  // namespace bv
