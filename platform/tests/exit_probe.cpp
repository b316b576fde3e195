// Deliberately fatal: each case ends the program with exit code 0 before
// GoogleTest has judged it, in one of the ways a program can end. ctest runs
// the cases one at a time and expects the exit hook's message from each.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <thread>

#include "app.h"

namespace {

struct WayOut {
  const char* name;
  void (*leave)();
};

void PrintTo(const WayOut& c, std::ostream* os) { *os << c.name; }

class UnfinishedExit : public testing::TestWithParam<WayOut> {};

TEST_P(UnfinishedExit, FailsTheTestItEnds) { GetParam().leave(); }

INSTANTIATE_TEST_SUITE_P(
    Ways, UnfinishedExit,
    testing::Values(
        // A fatal path: clean-ups, then quick_exit.
        WayOut{"AfxExitProcessFromAWorker", [] { std::thread([] { AfxExitProcess(0); }).join(); }},
        WayOut{"ExitFromTheTestBody", [] { std::exit(0); }},
        WayOut{"ExitFromAWorker", [] { std::thread([] { std::exit(0); }).join(); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
