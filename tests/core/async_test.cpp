/*
 * Exercises the coroutine runtime from the outside: block_on() runs a task to its end from the
 * test thread, while spawn() and start_task() let one go on by itself. Timing is controlled with a
 * FifoSemaphore whose permit the test holds: a task that awaits it stays suspended until the
 * permit is given back by assigning an empty one. Exceptions that no caller can receive go to the
 * process-wide panic sink, which Sink captures for the length of a test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <numeric>

#include "core/async.hpp"

using namespace bv;
using namespace std::chrono_literals;

namespace {
struct Report {
  std::string message, location, thread;
};

// Collects what reaches the panic sink.
class Sink {
 public:
  Sink() {
    // The callback keeps a pointer to this object and runs on whichever thread failed, hence the
    // lock.
    set_panic_sink([this](const std::string& m, const std::string& l, const std::string& t) {
      std::lock_guard lock(mu_);
      reports_.push_back({m, l, t});
      cv_.notify_all();
    });
  }
  // Unhooks the callback before the members it uses are destroyed.
  ~Sink() { set_panic_sink(nullptr); }
  // Does not fail by itself: after 60 seconds it returns what has arrived, so callers check the
  // size before reading entries. The result is a copy, so later reports do not change it.
  std::vector<Report> wait_for(size_t n) {
    std::unique_lock lock(mu_);
    cv_.wait_for(lock, 60s, [&] { return reports_.size() >= n; });
    return reports_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Report> reports_;
};

// A task that waits until the test opens the gate.
Task<int> gated(FifoSemaphore& gate, int value, std::atomic<bool>& done) {
  auto permit = co_await gate.acquire();
  done = true;
  co_return value;
}

Task<int> ready(int value) { co_return value; }

// Polls about once a millisecond, 60000 times at most, and then checks the condition one last
// time.
void wait_until(const std::function<bool()>& cond) {
  for (int i = 0; i < 60000 && !cond(); ++i) std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(cond());
}
}  // namespace

TEST(Async, TasksAndBlockingWorkRunOnTheirPools) {
  auto names = block_on([]() -> Task<std::vector<std::string>> {
    std::vector<std::string> out{current_thread_name()};
    out.push_back(co_await run_blocking([] { return current_thread_name(); }));
    co_await run_blocking([] {});
    co_await sleep_for(1ms);
    // After a blocking job and a sleep the coroutine must be back on a runtime worker, not left on
    // the thread that woke it.
    out.push_back(current_thread_name());
    co_return out;
  }());
  EXPECT_EQ(names, (std::vector<std::string>{"runtime-worker", "blocking-worker", "runtime-worker"}));

  // An exception from the blocking pool travels through the task back to the caller of block_on().
  EXPECT_THROW(block_on(run_blocking([]() -> int { throw std::runtime_error("job failed"); })),
               std::runtime_error);
}

TEST(Async, ThreadNames) {
  EXPECT_EQ(current_thread_name(), "main");
  std::string plain, named;
  std::thread([&] { plain = current_thread_name(); }).join();
  spawn_named_thread("errreport", [&] { named = current_thread_name(); }).join();
  EXPECT_EQ(plain, "unnamed");
  EXPECT_EQ(named, "errreport");
}

TEST(Async, EscapingExceptionsReachThePanicSink) {
  Sink sink;
  spawn("thrower", []() -> Task<void> {
    co_await sleep_for(1ms);
    throw Panic("boom");
  }());
  auto reports = sink.wait_for(1);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].message, "boom");
  EXPECT_TRUE(reports[0].location.starts_with("at ")) << reports[0].location;
  EXPECT_NE(reports[0].location.find("async_test.cpp:"), std::string::npos) << reports[0].location;
  EXPECT_EQ(reports[0].thread, "runtime-worker");

  // The unreachable co_return makes the lambda a coroutine. Without it the lambda would be a plain
  // function and throw in the test itself, before spawn() is called.
  spawn("plain", []() -> Task<void> { throw std::runtime_error("plain error"); co_return; }());
  // A thrown value that is not a std::exception has no text to report, so the message becomes
  // "panic".
  spawn_named_thread("reader-x", [] { throw 42; }).join();
  reports = sink.wait_for(3);
  ASSERT_EQ(reports.size(), 3u);
  // The last two failures come from different threads and may arrive in either order. Sorting by
  // message fixes it, "panic" before "plain error", while the first report stays in place.
  std::sort(reports.begin() + 1, reports.end(), [](auto& a, auto& b) { return a.message < b.message; });
  EXPECT_EQ(reports[1].message, "panic");
  EXPECT_EQ(reports[1].location, "at unknown");
  EXPECT_EQ(reports[1].thread, "reader-x");
  EXPECT_EQ(reports[2].message, "plain error");
  EXPECT_EQ(reports[2].location, "at unknown");
}

TEST(Async, WithTimeoutStopsWaitingButTheTaskGoesOn) {
  FifoSemaphore gate;
  // The semaphore has a single permit, so holding it here blocks the next task that asks.
  auto hold = block_on(gate.acquire());
  std::atomic<bool> done{false};

  EXPECT_EQ(block_on(with_timeout(ready(7), 60s)), 7);
  EXPECT_EQ(block_on(with_timeout(gated(gate, 1, done), 20ms)), std::nullopt);
  EXPECT_FALSE(done);
  hold = {};  // open the gate: the abandoned task still finishes
  wait_until([&] { return done.load(); });

  auto failing = []() -> Task<int> { throw std::runtime_error("inner"); co_return 0; };
  // An exception inside the time limit is passed on, not turned into an empty result.
  EXPECT_THROW(block_on(with_timeout(failing(), 60s)), std::runtime_error);
}

TEST(Async, SideBySideTimeouts) {
  FifoSemaphore gate;
  auto hold = block_on(gate.acquire());
  std::atomic<bool> slow_done{false};

  // The handle is kept outside the list, so the task can still be followed after its wait has
  // timed out.
  auto slow = start_task("slow", gated(gate, 2, slow_done));
  auto waited = block_on([&]() -> Task<std::vector<Waited<int>>> {
    std::vector<TimedWait<int>> entries;
    entries.push_back({start_task("fast", ready(1)), 60s});
    entries.push_back({slow, 20ms});
    entries.push_back({start_task("fast2", ready(3)), 60s});
    co_return co_await wait_all(std::move(entries));
  }());

  // Results stand in the order of the entries, and the slow one in the middle does not cost the
  // third its value.
  ASSERT_EQ(waited.size(), 3u);
  EXPECT_FALSE(waited[0].timed_out);
  EXPECT_EQ(waited[0].value, 1);
  EXPECT_TRUE(waited[1].timed_out);
  EXPECT_FALSE(waited[1].value);
  EXPECT_EQ(waited[2].value, 3);
  EXPECT_FALSE(slow.finished());

  hold = {};
  wait_until([&] { return slow.finished(); });
  EXPECT_TRUE(slow_done);
  // With the task finished, even a wait of 0 ms delivers the value that the earlier wait missed.
  auto late = block_on(slow.wait_for(0ms));
  EXPECT_FALSE(late.timed_out);
  EXPECT_EQ(late.value, 2);
}

TEST(Async, LateFailureOfAnAbandonedTaskIsReported) {
  Sink sink;
  FifoSemaphore gate;
  auto hold = block_on(gate.acquire());
  // The semaphore comes in as a parameter, so its reference is kept with the coroutine. By the
  // time of the throw nobody waits for the result, which leaves the sink as the one place for the
  // error.
  auto late_throw = [](FifoSemaphore& g) -> Task<int> {
    auto permit = co_await g.acquire();
    throw Panic("late");
  };
  EXPECT_EQ(block_on(with_timeout(late_throw(gate), 20ms)), std::nullopt);
  hold = {};
  auto reports = sink.wait_for(1);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].message, "late");
}

TEST(Async, FifoSemaphoreServesInArrivalOrder) {
  FifoSemaphore sem;
  auto hold = block_on(sem.acquire());
  std::mutex mu;
  std::vector<int> order;
  std::atomic<int> finished{0};
  constexpr int kWaiters = 12;
  for (int i = 0; i < kWaiters; ++i) {
    // The lambda object is gone at the end of this statement while its coroutine runs on. Captures
    // would go with it, so everything is passed as a parameter.
    spawn("waiter", [](FifoSemaphore& s, std::mutex& m, std::vector<int>& o, std::atomic<int>& f,
                       int id) -> Task<void> {
      auto permit = co_await s.acquire();
      {
        // The inner block frees the mutex before the sleep, after which the coroutine may continue
        // on another thread.
        std::lock_guard lock(m);
        o.push_back(id);
      }
      co_await sleep_for(1ms);  // hold it across a suspension
      ++f;
    }(sem, mu, order, finished, i));
    // Starts the next waiter when this one is in the queue, which makes the arrival order certain:
    // 0 to 11.
    wait_until([&] { return sem.waiting() == static_cast<size_t>(i + 1); });
  }
  hold = {};
  wait_until([&] { return finished.load() == kWaiters; });
  std::vector<int> want(kWaiters);
  std::iota(want.begin(), want.end(), 0);
  EXPECT_EQ(order, want);
  EXPECT_EQ(sem.waiting(), 0u);
  EXPECT_TRUE(block_on(sem.acquire()));  // free again
}

TEST(AsyncDeathTest, TerminateReportsThroughTheSinkThenAborts) {
  // Other threads are already running, and this style starts the test program afresh for the death
  // test instead of just forking it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The sink prints to stderr because that is the text the pattern is matched against; the abort
  // that follows is the expected death.
  EXPECT_DEATH(
      {
        set_panic_sink([](const std::string& m, const std::string& l, const std::string& t) {
          std::fprintf(stderr, "SINK[%s|%s|%s]\n", m.c_str(), l.c_str(), t.c_str());
        });
        std::thread([] { throw std::runtime_error("fatal"); }).join();
      },
      R"(SINK\[fatal\|at unknown\|unnamed\])");
}
