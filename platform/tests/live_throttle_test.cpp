// The pace of a polite live text, on a fake clock.
#include "live_throttle.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = LiveThrottle::Clock;

// `value` is not read when `other` is true, so such steps leave it out.
struct Step {
  int atMs;
  bool other;  // another live text of the window told, else a new value
  int value = 0;
};

struct PaceCase {
  const char* label;
  std::vector<Step> steps;
  std::vector<std::pair<int, int>> heard;  // (ms, value) as a screen reader is told
};

void PrintTo(const PaceCase& c, std::ostream* os) { *os << c.label; }

// Runs the steps with a timer that fires exactly at Due(); a text told is
// the control's value at that moment.
std::vector<std::pair<int, int>> Heard(const std::vector<Step>& steps) {
  // The clock's epoch serves as time zero; no real time is read, so the test neither sleeps nor
  // varies.
  const Clock::time_point start{};
  auto ms = [&](Clock::time_point t) {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(t - start).count());
  };
  LiveThrottle pace(2000ms);
  std::vector<std::pair<int, int>> heard;
  int value = 0;
  // Due() is asked again in each round because Elapsed may move or clear it. The loop ends when
  // nothing is pending or the next time lies after `t`.
  auto fireUntil = [&](Clock::time_point t) {
    while (pace.Due() && *pace.Due() <= t) {
      const Clock::time_point due = *pace.Due();
      if (pace.Elapsed(due)) heard.emplace_back(ms(due), value);
    }
  };
  for (const Step& step : steps) {
    const Clock::time_point at = start + std::chrono::milliseconds(step.atMs);
    // Timers due up to this moment fire first and so still tell the old value.
    fireUntil(at);
    if (step.other) {
      pace.OtherTold(at);
    } else {
      // Stored even when Changed holds the text back, so that a later timer tells the newest
      // value.
      value = step.value;
      if (pace.Changed(at)) heard.emplace_back(step.atMs, value);
    }
  }
  // No steps are left, so this lets whatever is still pending fire.
  fireUntil(Clock::time_point::max());
  return heard;
}

class LivePace : public testing::TestWithParam<PaceCase> {};

// The times must match as well as the values, so a text told late fails like a wrong one.
TEST_P(LivePace, TellsTheLatestAtMostOncePerInterval) {
  EXPECT_EQ(Heard(GetParam().steps), GetParam().heard);
}

// In the first case 1 is told at 0 ms, 2 to 4 are held and only 4 is heard at 2000; 5 gives way to
// 6, heard at 4000. In the fourth, 2 would be due at 2000, but the other text at 1500 moves it to
// 1500 + 2000 = 3500.
INSTANTIATE_TEST_SUITE_P(
    Cases, LivePace,
    testing::Values(PaceCase{"FastChangesFirstAtOnceThenTheLatestEachInterval",
                             {{0, false, 1},
                              {100, false, 2},
                              {300, false, 3},
                              {1000, false, 4},
                              {2500, false, 5},
                              {2600, false, 6}},
                             {{0, 1}, {2000, 4}, {4000, 6}}},
                    PaceCase{"ChangesFarApartAtOnce",
                             {{0, false, 1}, {2500, false, 2}, {5000, false, 3}},
                             {{0, 1}, {2500, 2}, {5000, 3}}},
                    PaceCase{"WaitsAnIntervalAfterAnotherText",
                             {{0, true}, {100, false, 1}, {4500, true}, {5000, false, 2}},
                             {{2000, 1}, {6500, 2}}},
                    PaceCase{"AnotherTextPutsAPendingOneOff",
                             {{0, false, 1}, {500, false, 2}, {1500, true}},
                             {{0, 1}, {3500, 2}}},
                    PaceCase{"AnotherTextJustAfterOneTold",
                             {{0, false, 1}, {100, true}, {200, false, 2}},
                             {{0, 1}, {2100, 2}}}),
    [](const testing::TestParamInfo<PaceCase>& info) { return std::string(info.param.label); });

}  // namespace
