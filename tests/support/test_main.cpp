// Test entry point. Tasks on the process-wide runtime (heartbeats, report threads)
// outlive the tests that start them, so the process ends without running static
// destructors that such a task could still be using.
#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  int rc = RUN_ALL_TESTS();
  std::fflush(nullptr);
  std::_Exit(rc);
}
