/*
 * Release wakes every waiter, since notify_one might pick a thread whose ticket is not due.
 */
#include "fair_mutex.h"

void FairMutex::lock() {
  std::unique_lock guard(mutex_);
  const std::uint64_t ticket = nextTicket_++;
  turn_.wait(guard, [&] { return serving_ == ticket; });
}

void FairMutex::unlock() {
  {
    std::lock_guard guard(mutex_);
    ++serving_;
  }
  turn_.notify_all();
}
