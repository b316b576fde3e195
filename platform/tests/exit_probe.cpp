// Deliberately fatal: the one test here ends the program with exit code 0
// from a worker, as a fatal path does. ctest must see it fail (WILL_FAIL).
#include <gtest/gtest.h>

#include <thread>

#include "app.h"

TEST(UnfinishedExit, AFatalPathInsideATestFailsIt) {
  std::thread([] { AfxExitProcess(0); }).join();
}
