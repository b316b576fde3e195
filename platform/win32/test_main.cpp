// main() for in-process window tests on Windows: the common controls, the UI
// thread on the main thread (as AfxWinMain sets it up) and Winsock, as the
// programs start them. Single-instance names need no separation: under
// tests/wine-run every test executable has its own prefix and wineserver,
// so the named events of parallel tests never meet, and the cases of one
// executable run one after another.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "app.h"
#include "ui_thread.h"
#include "windows_sdk.h"

namespace {

std::atomic<bool> gTestsFinished{false};

// A fatal path ends the program with exit code 0 (AfxExitProcess), which
// would count as a pass although GoogleTest never judged the test. The first
// of the layer's exit clean-ups, so it runs last, after the program's own;
// they run from exit() and from AfxExitProcess alike.
void FailUnfinishedExit() {
  if (gTestsFinished.load()) return;
  std::fflush(nullptr);
  std::fputs(
      "\nThe program ended inside a test, before GoogleTest finished: FAILED.\n"
      "A test that means to reach a fatal path says so with EXPECT_EXIT.\n",
      stderr);
  std::fflush(stderr);
  ::ExitProcess(1);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // The child of a death test (the executable started afresh) is meant to
  // end inside the test: its parent judges it.
  if (GTEST_FLAG_GET(internal_run_death_test).empty()) {
    AfxRegisterExitCleanup(&FailUnfinishedExit);
  }
  INITCOMMONCONTROLSEX controls{sizeof controls,
                                ICC_LISTVIEW_CLASSES | ICC_INTERNET_CLASSES | ICC_STANDARD_CLASSES};
  ::InitCommonControlsEx(&controls);
  if (!NetworkStartup()) {
    std::fputs("Winsock 2.2 did not start\n", stderr);
    return 1;
  }
  ui_thread_detail::Install();
  const int result = RUN_ALL_TESTS();
  gTestsFinished = true;
  ui_thread_detail::Uninstall();
  return result;
}
