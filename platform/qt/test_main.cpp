// main() for in-process GUI tests: the Qt application on the offscreen
// platform, on the main thread, and a private runtime directory per process
// so that the single-instance locks of parallel tests never meet.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>

#include "test_exit_guard.h"
#include "ui_thread.h"

namespace {

// Registered first, so it runs after the program's own clean-ups.
void FailUnfinishedExit() {
  if (test_exit_guard::EndedInsideATest()) std::_Exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  char runtimeDir[] = "/tmp/tessel-test-XXXXXX";
  if (::mkdtemp(runtimeDir) != nullptr) ::setenv("XDG_RUNTIME_DIR", runtimeDir, 1);
  ::testing::InitGoogleTest(&argc, argv);
  // Death tests start the program afresh instead of forking a threaded process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child of a death test is meant to end inside the test: its parent judges it.
  if (GTEST_FLAG_GET(internal_run_death_test).empty()) {
    std::at_quick_exit(FailUnfinishedExit);
    std::atexit(FailUnfinishedExit);
  }
  int result;
  {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    ui_thread_detail::Install();
    result = RUN_ALL_TESTS();
    test_exit_guard::Finished();
    ui_thread_detail::Uninstall();
  }
  std::error_code ignored;
  std::filesystem::remove_all(runtimeDir, ignored);
  return result;
}
