// The process end of a fatal failure.
#include "app.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

void SayCleanedUp() { std::fputs("cleaned up\n", stderr); }

// A fatal path is reached only where a test says so; the exit code is the
// one given, after the registered clean-ups.
TEST(AfxExitProcess, EndsWithItsCodeAfterTheCleanUps) {
  EXPECT_EXIT(
      {
        AfxRegisterExitCleanup(&SayCleanedUp);
        AfxExitProcess(0);
      },
      testing::ExitedWithCode(0), "cleaned up");
}

}  // namespace
