/*
 * Decides whether a changed text is told now or later, using one deadline that each telling moves
 * on by an interval.
 */
#include "live_throttle.h"

#include <algorithm>

bool LiveThrottle::Changed(Clock::time_point now) {
  if (!pending_ && (!quietUntil_ || now >= *quietUntil_)) {
    quietUntil_ = now + interval_;
    return true;
  }
  pending_ = true;
  return false;
}

void LiveThrottle::OtherTold(Clock::time_point now) {
  quietUntil_ = quietUntil_ ? std::max(*quietUntil_, now + interval_) : now + interval_;
}

std::optional<LiveThrottle::Clock::time_point> LiveThrottle::Due() const {
  if (!pending_) return std::nullopt;
  return quietUntil_;
}

bool LiveThrottle::Elapsed(Clock::time_point now) {
  // The dereference holds because Changed sets pending_ only once quietUntil_ has a value.
  if (!pending_ || now < *quietUntil_) return false;
  pending_ = false;
  quietUntil_ = now + interval_;
  return true;
}
