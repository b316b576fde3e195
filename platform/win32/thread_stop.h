// The Windows side of a stop request, for the layer's own waits.
#pragma once

#include <atomic>

#include "windows_sdk.h"

namespace thread_detail {

// A manual-reset event, set once the thread is asked to stop.
class StopSignal {
 public:
  StopSignal() = default;
  ~StopSignal();
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;

  bool Open();             // false if the event cannot be made
  void Started();          // on the worker, first
  void Raise();            // from any thread; also closes the boxes the worker shows
  bool Wait(unsigned ms);  // true once raised, false when `ms` passed first
  HANDLE Event() const { return event_; }

 private:
  HANDLE event_ = nullptr;
  std::atomic<DWORD> threadId_{0};
};

// Of the calling worker thread; nullptr elsewhere.
const StopSignal* CurrentStopSignal();

}  // namespace thread_detail

// The stop event of the calling worker thread; nullptr outside a WorkerThread.
inline HANDLE CurrentStopEvent() {
  const thread_detail::StopSignal* signal = thread_detail::CurrentStopSignal();
  return signal != nullptr ? signal->Event() : nullptr;
}
