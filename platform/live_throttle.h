// The pace of a polite live text (ControlTemplate::politeIntervalMs): a
// screen reader hears its first change at once, then at most one change per
// interval, the latest, told when the interval ends; and it waits an interval
// after any other live text of its window was told, so that it never cuts
// that one short. Bookkeeping only, over times the caller gives: each system
// runs the timer and tells the control's text as it is then.
#pragma once

#include <chrono>
#include <optional>

class LiveThrottle {
 public:
  using Clock = std::chrono::steady_clock;

  explicit LiveThrottle(std::chrono::milliseconds interval) : interval_(interval) {}

  // The text changed at `now`. True: tell it now. False: it is pending and
  // is told at Due().
  bool Changed(Clock::time_point now);
  // Another live text of the window was told at `now`.
  void OtherTold(Clock::time_point now);
  // When the pending text is to be told; none when nothing is pending.
  std::optional<Clock::time_point> Due() const;
  // The timer fired at `now`: true when the pending text is to be told now
  // (false when nothing is pending or it was put off meanwhile).
  bool Elapsed(Clock::time_point now);

 private:
  std::chrono::milliseconds interval_;
  std::optional<Clock::time_point> quietUntil_;  // nothing of this text before
  bool pending_ = false;
};
