// The asynchronous runtime: coroutine tasks on a worker pool, a pool for blocking
// work, timers and time-outs, a first-come-first-served lock, named threads, and the
// panic sink that every task boundary reports escaping exceptions to.
#pragma once
#ifndef ASIO_STANDALONE
#define ASIO_STANDALONE
#endif
#include <chrono>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <source_location>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <asio.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/experimental/concurrent_channel.hpp>

namespace bv {

template <class T = void>
using Task = asio::awaitable<T>;

// void tasks carry std::monostate where a value is needed.
template <class T>
using ValueOf = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

// ---- panics ----

// An exception that remembers where it was thrown; its report carries the place.
class Panic : public std::runtime_error {
 public:
  explicit Panic(const std::string& message,
                 std::source_location where = std::source_location::current())
      : std::runtime_error(message), where_(where) {}
  const std::source_location& where() const noexcept { return where_; }

 private:
  std::source_location where_;
};

// Receives every exception that escapes a task or a named thread, and the one that
// ends the process through std::terminate. Called on the failing thread.
//   message: what() of the exception, else "panic"
//   location: "at file:line:column" for a Panic, else "at unknown"
//   thread: current_thread_name() of the failing thread
using PanicSink = std::function<void(const std::string& message, const std::string& location,
                                     const std::string& thread)>;
// Replaces the sink (an empty function removes it) and installs the terminate hook.
void set_panic_sink(PanicSink sink);
// The terminate hook: reports the current exception (if any) through the sink, then
// aborts. set_panic_sink installs it; safe to call more than once.
void install_terminate_hook();
// Reports an exception through the sink, from the calling thread.
void report_exception(std::exception_ptr e) noexcept;
// The message and location texts that a report of `e` carries.
std::pair<std::string, std::string> describe_exception(std::exception_ptr e);
std::string location_text(const std::source_location& where);

// ---- threads ----

// Starts a thread with the given name (the OS name is cut to 15 bytes). An exception
// escaping `body` is reported through the sink and ends only that thread.
std::thread spawn_named_thread(std::string name, std::function<void()> body);
// The calling thread's name: set by spawn_named_thread or set_current_thread_name;
// otherwise "main" on the main thread and "unnamed" elsewhere.
std::string current_thread_name();
void set_current_thread_name(std::string name);

// ---- runtime ----

// The worker pool that runs tasks (threads named "runtime-worker"); started on first
// use, never stopped.
asio::any_io_executor runtime_executor();
// The pool for work that blocks: files, keychain, child processes ("blocking-worker").
asio::any_io_executor blocking_executor();

// Runs the task on the runtime and returns at once. An exception escaping the task is
// reported through the sink. The name labels the task for readers; the runtime keeps none.
void spawn(std::string name, Task<void> task);

// Runs the task on the runtime and waits for it on this thread; rethrows its exception.
// For tests and start-up; never call it from a runtime worker.
template <class T>
T block_on(Task<T> task);

// Runs f on the blocking pool and resumes on the runtime with its result; an exception
// thrown by f is rethrown in the awaiting task.
// g++ 12 destroys a temporary lambda or aggregate twice when it is created inside a
// co_await expression and owns memory (a capture or member with a destructor), so
// name such a job first: `auto job = [s] {...}; co_await run_blocking(std::move(job));`.
// Lambdas that capture nothing, references or pointers are safe inline.
template <class F>
auto run_blocking(F f) -> Task<std::invoke_result_t<F>>;

Task<void> sleep_for(std::chrono::milliseconds duration);

// ---- waiting with time-outs ----

// How a wait for a started task ended.
template <class T>
struct Waited {
  bool timed_out = false;           // the time-out came first; the task goes on
  std::optional<ValueOf<T>> value;  // the task's result when it finished in time
  std::exception_ptr error;         // its exception when it failed in time
};

namespace detail {
template <class T>
struct TaskState {
  explicit TaskState(const asio::any_io_executor& ex) : signal(ex, 1) {}
  std::mutex mu;
  bool done = false;
  bool abandoned = false;  // nobody will collect the outcome
  std::optional<ValueOf<T>> value;
  std::exception_ptr error;
  asio::experimental::concurrent_channel<void(asio::error_code, bool)> signal;

  // Called once when the task ends.
  void finish(std::optional<ValueOf<T>> v, std::exception_ptr e) {
    bool report = false;
    {
      std::lock_guard lock(mu);
      done = true;
      value = std::move(v);
      error = e;
      report = e && abandoned;
    }
    if (report) report_exception(e);
    signal.try_send(asio::error_code{}, true);
  }
};
}  // namespace detail

// A started task whose end can be awaited under a deadline. Dropping every copy of the
// handle leaves the task running; its exception then goes to the panic sink.
template <class T>
class TaskHandle {
 public:
  bool finished() const {
    std::lock_guard lock(state_->mu);
    return state_->done;
  }
  // Waits until the task ends or the deadline passes, whichever comes first. The result
  // (or exception) goes to the first wait that sees the end.
  Task<Waited<T>> wait_until(std::chrono::steady_clock::time_point deadline) const;
  Task<Waited<T>> wait_for(std::chrono::milliseconds timeout) const {
    return wait_until(std::chrono::steady_clock::now() + timeout);
  }

 private:
  template <class U>
  friend TaskHandle<U> start_task(std::string name, Task<U> task);
  struct Owner {
    std::shared_ptr<detail::TaskState<T>> state;
    ~Owner() {
      if (!state) return;
      std::exception_ptr e;
      {
        std::lock_guard lock(state->mu);
        state->abandoned = true;
        if (state->done) std::swap(e, state->error);
      }
      if (e) report_exception(e);
    }
  };
  std::shared_ptr<detail::TaskState<T>> state_;
  std::shared_ptr<Owner> owner_;
};

// Starts the task on the runtime and returns a handle to its end.
template <class T>
TaskHandle<T> start_task(std::string name, Task<T> task);

// One entry of a side-by-side wait.
template <class T>
struct TimedWait {
  TaskHandle<T> handle;
  std::chrono::milliseconds timeout;
};

// Waits for all entries at once: each wait ends when its task ends or when its own
// time-out has passed since this call began. Results are in entry order.
template <class T>
Task<std::vector<Waited<T>>> wait_all(std::vector<TimedWait<T>> entries);

// The task's result, or none when the time-out passes first (the task then keeps
// running and its result is dropped). An exception of a task that ends in time is
// rethrown here.
template <class T>
Task<std::optional<ValueOf<T>>> with_timeout(Task<T> task, std::chrono::milliseconds timeout);

// ---- first-come-first-served lock ----

// One permit; waiters are served strictly in the order they asked.
class FifoSemaphore {
 public:
  class Permit {
   public:
    Permit() = default;
    Permit(Permit&& other) noexcept : sem_(std::exchange(other.sem_, nullptr)) {}
    Permit& operator=(Permit&& other) noexcept {
      if (this != &other) {
        release();
        sem_ = std::exchange(other.sem_, nullptr);
      }
      return *this;
    }
    ~Permit() { release(); }
    explicit operator bool() const { return sem_ != nullptr; }

   private:
    friend class FifoSemaphore;
    explicit Permit(FifoSemaphore* sem) : sem_(sem) {}
    void release() {
      if (sem_) std::exchange(sem_, nullptr)->release();
    }
    FifoSemaphore* sem_ = nullptr;
  };

  FifoSemaphore() = default;
  FifoSemaphore(const FifoSemaphore&) = delete;
  FifoSemaphore& operator=(const FifoSemaphore&) = delete;

  // Must outlive its permits and waiters.
  Task<Permit> acquire();
  // Tasks waiting for the permit now.
  size_t waiting() const;

 private:
  struct Waiter {
    virtual ~Waiter() = default;
    virtual void grant() = 0;  // resumes the waiting task
  };
  template <class H>
  struct WaiterOf;
  void enqueue(std::unique_ptr<Waiter> waiter);
  void release();

  mutable std::mutex mu_;
  bool held_ = false;
  std::deque<std::unique_ptr<Waiter>> waiters_;
};

// ======== implementation of the templates ========

namespace detail {
template <class T>
Task<void> run_into(std::shared_ptr<TaskState<T>> state, Task<T> task) {
  std::optional<ValueOf<T>> value;
  std::exception_ptr error;
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
      value.emplace();
    } else {
      value.emplace(co_await std::move(task));
    }
  } catch (...) {
    error = std::current_exception();
  }
  state->finish(std::move(value), error);
}
}  // namespace detail

template <class T>
TaskHandle<T> start_task(std::string /*name*/, Task<T> task) {
  auto ex = runtime_executor();
  auto state = std::make_shared<detail::TaskState<T>>(ex);
  TaskHandle<T> handle;
  handle.state_ = state;
  handle.owner_ = std::make_shared<typename TaskHandle<T>::Owner>();
  handle.owner_->state = state;
  asio::co_spawn(ex, detail::run_into<T>(state, std::move(task)), [](std::exception_ptr e) {
    if (e) report_exception(e);
  });
  return handle;
}

template <class T>
Task<Waited<T>> TaskHandle<T>::wait_until(std::chrono::steady_clock::time_point deadline) const {
  auto state = state_;
  auto take = [&state]() {
    Waited<T> out;
    std::lock_guard lock(state->mu);
    if (state->done) {
      if (state->value) out.value = std::move(state->value);
      std::swap(out.error, state->error);
    } else {
      out.timed_out = true;
    }
    return out;
  };
  for (;;) {
    {
      std::lock_guard lock(state->mu);
      if (state->done) break;
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
    using namespace asio::experimental::awaitable_operators;
    asio::steady_timer timer(co_await asio::this_coro::executor, deadline);
    auto woke = co_await (state->signal.async_receive(asio::experimental::as_tuple(asio::use_awaitable)) ||
                          timer.async_wait(asio::experimental::as_tuple(asio::use_awaitable)));
    if (woke.index() == 1) break;  // deadline
    state->signal.try_send(asio::error_code{}, true);  // leave the wake-up for other waiters
  }
  co_return take();
}

template <class T>
Task<std::vector<Waited<T>>> wait_all(std::vector<TimedWait<T>> entries) {
  // Deadlines count from the start of this call, so waiting for the entries one after
  // the other ends each wait at the same moment as waiting for all at once.
  const auto begun = std::chrono::steady_clock::now();
  std::vector<Waited<T>> out;
  out.reserve(entries.size());
  for (auto& entry : entries) out.push_back(co_await entry.handle.wait_until(begun + entry.timeout));
  co_return out;
}

template <class T>
Task<std::optional<ValueOf<T>>> with_timeout(Task<T> task, std::chrono::milliseconds timeout) {
  auto handle = start_task<T>("with_timeout", std::move(task));
  auto waited = co_await handle.wait_for(timeout);
  if (waited.error) std::rethrow_exception(waited.error);
  co_return std::move(waited.value);
}

template <class F>
auto run_blocking(F f) -> Task<std::invoke_result_t<F>> {
  using R = std::invoke_result_t<F>;
  using V = ValueOf<R>;
  auto result = co_await asio::async_initiate<decltype(asio::use_awaitable),
                                              void(std::exception_ptr, std::optional<V>)>(
      [](auto handler, F fn) {
        auto job = [handler = std::move(handler), fn = std::move(fn)]() mutable {
          std::optional<V> v;
          std::exception_ptr e;
          try {
            if constexpr (std::is_void_v<R>) {
              fn();
              v.emplace();
            } else {
              v.emplace(fn());
            }
          } catch (...) {
            e = std::current_exception();
          }
          auto ex = asio::get_associated_executor(handler, runtime_executor());
          asio::post(ex, [handler = std::move(handler), e, v = std::move(v)]() mutable {
            std::move(handler)(e, std::move(v));
          });
        };
        asio::post(blocking_executor(), std::move(job));
      },
      asio::use_awaitable, std::move(f));
  if constexpr (!std::is_void_v<R>) co_return std::move(*result);
}

template <class T>
T block_on(Task<T> task) {
  std::promise<ValueOf<T>> promise;
  auto future = promise.get_future();
  asio::co_spawn(runtime_executor(), std::move(task),
                 [&promise](std::exception_ptr e, auto... v) {
                   if (e) {
                     promise.set_exception(e);
                   } else if constexpr (sizeof...(v) == 0) {
                     promise.set_value(std::monostate{});
                   } else {
                     promise.set_value(std::move(v)...);
                   }
                 });
  if constexpr (std::is_void_v<T>) {
    future.get();
  } else {
    return future.get();
  }
}

}  // namespace bv
