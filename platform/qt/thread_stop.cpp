/*
 * Carries a stop request through an eventfd, so that a thread can wait for it with poll. Raise
 * writes to the counter and nothing here reads it back, so later waits return at once too.
 */
#include "thread_stop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>

namespace thread_detail {

StopSignal::~StopSignal() {
  if (native_ >= 0) ::close(static_cast<int>(native_));
}

bool StopSignal::Open() {
  native_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  return native_ >= 0;
}

void StopSignal::Started() {}

void StopSignal::Raise() {
  const std::uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(static_cast<int>(native_), &one, sizeof one);
}

bool StopSignal::Wait(unsigned ms) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  pollfd readiness{static_cast<int>(native_), POLLIN, 0};
  for (;;) {
    // Recomputed after each interrupted poll: 100 ms broken off after 30 waits 70 more. Clamped at
    // zero, since poll takes a negative time as no limit.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    const int n = ::poll(&readiness, 1, static_cast<int>(left > 0 ? left : 0));
    if (n > 0) return true;
    if (n == 0 || errno != EINTR) return false;
  }
}

}  // namespace thread_detail
