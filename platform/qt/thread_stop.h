// The POSIX side of a stop request, for the layer's own waits.
#pragma once

namespace thread_detail {

// An eventfd that becomes readable once the thread is asked to stop.
class StopSignal {
 public:
  StopSignal() = default;
  ~StopSignal();
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;

  bool Open();  // false if the descriptor cannot be made
  void Started() {}
  void Raise();            // from any thread
  bool Wait(unsigned ms);  // true once raised, false when `ms` passed first
  int Fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// Of the calling worker thread; nullptr elsewhere.
const StopSignal* CurrentStopSignal();

}  // namespace thread_detail

// A descriptor that becomes readable when the calling worker thread is asked
// to stop (for poll); -1 outside a WorkerThread.
inline int CurrentStopFd() {
  const thread_detail::StopSignal* signal = thread_detail::CurrentStopSignal();
  return signal != nullptr ? signal->Fd() : -1;
}
