// The program as the start-up benchmark runs it: the real start-up with one visible
// window showing the panel page, and one line on stdout from the first main-loop
// iteration: "first-iteration <CLOCK_MONOTONIC nanoseconds>".
#include <time.h>

#include <cstdio>
#include <cstdlib>

#include "app/run_app.hpp"

namespace {

long long monotonic_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1'000'000'000LL + ts.tv_nsec;
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "brimvane_bench_app: DISPLAY is not set\n");
    return 1;
  }
  bv::LaterSteps steps = bv::wired_later_steps();
  steps.create_panel_window = [](const bv::AppHandle& app) -> bv::ShellResult {
    auto made = app.windows().create(
        {.label = "popover", .page = "index.html", .title = "Brimvane", .inner_size = {380, 400}});
    if (!made) return std::unexpected(made.error());
    // Work posted during setup runs in the loop's first iteration.
    app.post_main([] {
      std::printf("first-iteration %lld\n", monotonic_ns());
      std::fflush(stdout);
    });
    return {};
  };
  return bv::run_app(argc, argv, steps);
}
