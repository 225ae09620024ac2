// Test entry point. Tasks on the process-wide runtime (heartbeats, report threads)
// outlive the tests that start them, so the process ends without running static
// destructors that such a task could still be using.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/program_end.hpp"

namespace bv::testing {
namespace {

std::vector<std::function<void()>>& end_work() {
  static std::vector<std::function<void()>> work;
  return work;
}

}  // namespace

void at_program_end(std::function<void()> work) { end_work().push_back(std::move(work)); }

}  // namespace bv::testing

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  int rc = RUN_ALL_TESTS();
  auto& work = bv::testing::end_work();
  for (auto it = work.rbegin(); it != work.rend(); ++it) (*it)();
  std::fflush(nullptr);
  std::_Exit(rc);
}
