// The stop request of a worker thread, as the layer's own waits see it. One
// declaration; each implementation defines it over its system's signal.
#pragma once

#include <atomic>
#include <cstdint>

namespace thread_detail {

class StopSignal {
 public:
  StopSignal() = default;
  ~StopSignal();
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;

  bool Open();             // false if the signal cannot be made
  void Started();          // on the worker, before its procedure
  void Raise();            // from any thread; Windows also closes the worker's boxes
  bool Wait(unsigned ms);  // true once raised, false when `ms` passed first
  // What a wait watches beside its sockets: an eventfd that becomes readable
  // (POSIX), a manual-reset event that is set (Windows).
  std::intptr_t Native() const { return native_; }

 private:
  std::intptr_t native_ = -1;
  std::atomic<unsigned long> threadId_{0};
};

// Of the calling worker thread; nullptr elsewhere.
const StopSignal* CurrentStopSignal();

}  // namespace thread_detail
