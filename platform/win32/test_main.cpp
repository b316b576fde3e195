// main() for in-process window tests on Windows: the common controls, the UI
// thread on the main thread (as AfxWinMain sets it up) and Winsock, as the
// programs start them. Single-instance names need no separation: under
// tests/wine-run every test executable has its own prefix and wineserver,
// so the named events of parallel tests never meet, and the cases of one
// executable run one after another.
#include <gtest/gtest.h>

#include <cstdio>

#include "app.h"
#include "test_exit_guard.h"
#include "ui_thread.h"
#include "windows_sdk.h"

namespace {

// The first of the layer's exit clean-ups, so it runs last, after the
// program's own; they run from exit() and from AfxExitProcess alike.
void FailUnfinishedExit() {
  if (test_exit_guard::EndedInsideATest()) ::ExitProcess(1);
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
  test_exit_guard::Finished();
  ui_thread_detail::Uninstall();
  return result;
}
