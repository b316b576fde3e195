// A lock served in the order it was asked for. std::mutex lets a thread that
// has just released it take it straight back: the accept thread, listing
// newcomers and then broadcasting to them, could keep timer 0's keep-alive
// pass (the UI thread) waiting through one broadcast after another. Here
// every waiter gets a ticket, so nobody waits longer than the holders that
// asked before it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

class FairMutex {
 public:
  FairMutex() = default;
  FairMutex(const FairMutex&) = delete;
  FairMutex& operator=(const FairMutex&) = delete;

  void lock();
  void unlock();

 private:
  std::mutex mutex_;
  std::condition_variable turn_;
  std::uint64_t nextTicket_ = 0;
  std::uint64_t serving_ = 0;
};
