/*
 * A flag that only ever goes from false to true decides whether the program's end is reported as a
 * failure.
 */
#include "test_exit_guard.h"

#include <atomic>
#include <cstdio>

namespace {
std::atomic<bool> gTestsFinished{false};
}

void test_exit_guard::Finished() { gTestsFinished = true; }

bool test_exit_guard::EndedInsideATest() {
  if (gTestsFinished.load()) return false;
  // Flushes all output streams first.
  std::fflush(nullptr);
  std::fputs(
      "\nThe program ended inside a test, before GoogleTest finished: FAILED.\n"
      "A test that means to reach a fatal path says so with EXPECT_EXIT.\n",
      stderr);
  std::fflush(stderr);
  return true;
}
