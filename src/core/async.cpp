// The runtime's pools, thread names, the panic sink and the terminate hook.
#include "core/async.hpp"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

namespace bv {

// ---- thread names ----

namespace {
// Stays empty until the thread is named, which lets current_thread_name choose a fallback. It
// holds the full name, while the OS copy may be cut.
thread_local std::optional<std::string> t_name;

// Example: in a 16-byte name ending in a two-byte character, byte 15 is a continuation byte, so n
// steps from 15 to 14 and the whole character is dropped.
void set_os_thread_name(const std::string& name) {
  // The kernel keeps 15 bytes; cut at a character boundary.
  size_t n = std::min<size_t>(name.size(), 15);
  while (n > 0 && n < name.size() && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
  pthread_setname_np(pthread_self(), name.substr(0, n).c_str());
}
}  // namespace

std::string current_thread_name() {
  if (t_name) return *t_name;
  // On Linux the main thread's id equals the process id.
  return ::gettid() == ::getpid() ? "main" : "unnamed";
}

void set_current_thread_name(std::string name) {
  set_os_thread_name(name);
  t_name = std::move(name);
}

std::thread spawn_named_thread(std::string name, std::function<void()> body) {
  return std::thread([name = std::move(name), body = std::move(body)]() mutable {
    // Runs inside the new thread because both the thread-local name and pthread_self refer to the
    // calling thread.
    set_current_thread_name(std::move(name));
    try {
      body();
    } catch (...) {
      // An exception leaving a thread's function would call std::terminate and end the whole
      // process.
      report_exception(std::current_exception());
    }
  });
}

// ---- panics ----

namespace {
std::mutex g_sink_mu;
std::shared_ptr<const PanicSink> g_sink;
std::once_flag g_terminate_once;

[[noreturn]] void on_terminate() noexcept {
  static thread_local bool inside = false;
  // If reporting itself ends in std::terminate, the second entry on this thread goes straight to
  // abort instead of recursing.
  if (!inside) {
    inside = true;
    report_exception(std::current_exception());
  }
  std::abort();
}
}  // namespace

std::string location_text(const std::source_location& where) {
  return fmt::format("at {}:{}:{}", where.file_name(), where.line(), where.column());
}

std::pair<std::string, std::string> describe_exception(std::exception_ptr e) {
  // A null pointer arrives when std::terminate is called with no exception in flight; rethrowing
  // it would be undefined.
  if (!e) return {"panic", "at unknown"};
  try {
    // Panic is caught before std::exception, its base; the other way round its location would be
    // lost.
    std::rethrow_exception(e);
  } catch (const Panic& p) {
    return {p.what(), location_text(p.where())};
  } catch (const std::exception& x) {
    return {x.what(), "at unknown"};
  } catch (...) {
    return {"panic", "at unknown"};
  }
}

void report_exception(std::exception_ptr e) noexcept {
  try {
    auto [message, location] = describe_exception(e);
    const std::string thread = current_thread_name();
    std::shared_ptr<const PanicSink> sink;
    {
      // Only the pointer is copied under the lock. The sink then runs unlocked, so it may call
      // set_panic_sink itself, and the copy keeps it alive if another thread replaces it
      // meanwhile.
      std::lock_guard lock(g_sink_mu);
      sink = g_sink;
    }
    if (sink && *sink) {
      (*sink)(message, location, thread);
    } else {
      std::fprintf(stderr, "thread '%s' panicked %s: %s\n", thread.c_str(), location.c_str(),
                   message.c_str());
    }
  } catch (...) {
    // A failing sink must not take the reporting thread down with it.
  }
}

void install_terminate_hook() {
  std::call_once(g_terminate_once, [] { std::set_terminate(on_terminate); });
}

void set_panic_sink(PanicSink sink) {
  // An empty function becomes a null pointer, which sends later reports to stderr.
  auto next = sink ? std::make_shared<const PanicSink>(std::move(sink)) : nullptr;
  {
    std::lock_guard lock(g_sink_mu);
    g_sink = std::move(next);
  }
  install_terminate_hook();
}

// ---- pools ----

namespace {
// A pool of named threads running one io_context; it lives for the whole process, so
// it is never destroyed while a thread may still touch it.
struct Pool {
  asio::io_context ctx;
  // Without this guard, run() would return as soon as no work is queued and the pool's threads
  // would end.
  asio::executor_work_guard<asio::io_context::executor_type> guard{ctx.get_executor()};

  Pool(const char* name, unsigned threads) {
    for (unsigned i = 0; i < threads; ++i) {
      spawn_named_thread(name, [this] {
        for (;;) {
          try {
            ctx.run();
            return;
          } catch (...) {
            // An exception from a handler leaves run() but does not stop the context, so the loop
            // reports it and enters run() again, keeping the thread in the pool.
            report_exception(std::current_exception());
          }
        }
      }).detach();
    }
  }
};

unsigned worker_count() {
  // hardware_concurrency may give 0 when unknown, which becomes 2; 12 becomes 8.
  return std::clamp(std::thread::hardware_concurrency(), 2u, 8u);
}

Pool& runtime_pool() {
  static Pool* pool = new Pool("runtime-worker", worker_count());
  return *pool;
}

Pool& blocking_pool() {
  static Pool* pool = new Pool("blocking-worker", 16);
  return *pool;
}

Task<void> guarded(Task<void> task) {
  try {
    co_await std::move(task);
  } catch (...) {
    report_exception(std::current_exception());
  }
}
}  // namespace

asio::any_io_executor runtime_executor() { return runtime_pool().ctx.get_executor(); }
asio::any_io_executor blocking_executor() { return blocking_pool().ctx.get_executor(); }

void spawn(std::string /*name*/, Task<void> task) {
  asio::co_spawn(runtime_executor(), guarded(std::move(task)), [](std::exception_ptr e) {
    if (e) report_exception(e);
  });
}

Task<void> sleep_for(std::chrono::milliseconds duration) {
  asio::steady_timer timer(co_await asio::this_coro::executor, duration);
  co_await timer.async_wait(asio::use_awaitable);
}

// ---- first-come-first-served lock ----

template <class H>
struct FifoSemaphore::WaiterOf final : FifoSemaphore::Waiter {
  explicit WaiterOf(H&& h) : handler(std::move(h)) {}
  void grant() override {
    // Posting resumes the waiter on its own executor rather than inside the releasing caller's
    // stack.
    auto ex = asio::get_associated_executor(handler, runtime_executor());
    asio::post(ex, std::move(handler));
  }
  H handler;
};

Task<FifoSemaphore::Permit> FifoSemaphore::acquire() {
  {
    std::lock_guard lock(mu_);
    // Succeeds only with an empty queue, so a newcomer cannot overtake waiting tasks.
    if (!held_ && waiters_.empty()) {
      held_ = true;
      co_return Permit(this);
    }
  }
  co_await asio::async_initiate<decltype(asio::use_awaitable), void()>(
      [this](auto handler) {
        enqueue(std::make_unique<WaiterOf<decltype(handler)>>(std::move(handler)));
      },
      asio::use_awaitable);
  // held_ is already true for this task, set by enqueue or left set by release, so only the Permit
  // is made here.
  co_return Permit(this);
}

size_t FifoSemaphore::waiting() const {
  std::lock_guard lock(mu_);
  return waiters_.size();
}

// Checks held_ again under the lock: a release after acquire's first look would have found no
// waiter to wake, and this one would sleep on.
void FifoSemaphore::enqueue(std::unique_ptr<Waiter> waiter) {
  {
    std::lock_guard lock(mu_);
    if (held_) {
      waiters_.push_back(std::move(waiter));
      return;
    }
    held_ = true;  // released between the first look and now
  }
  waiter->grant();
}

void FifoSemaphore::release() {
  std::unique_ptr<Waiter> next;
  {
    std::lock_guard lock(mu_);
    if (waiters_.empty()) {
      held_ = false;
      return;
    }
    // The permit passes straight to the oldest waiter; nobody can slip in between.
    next = std::move(waiters_.front());
    waiters_.pop_front();
  }
  // Granted after the lock is dropped; held_ stays true throughout the handover.
  next->grant();
}

}  // namespace bv
