#include "thread_stop.h"

#include "message_box_win32.h"

namespace thread_detail {

StopSignal::~StopSignal() {
  if (event_ != nullptr) ::CloseHandle(event_);
}

bool StopSignal::Open() {
  event_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return event_ != nullptr;
}

void StopSignal::Started() { threadId_.store(::GetCurrentThreadId()); }

void StopSignal::Raise() {
  ::SetEvent(event_);
  // A box the worker shows waits in its own loop: it goes with the stop.
  if (const DWORD id = threadId_.load()) CloseThreadMessageBoxes(id);
}

bool StopSignal::Wait(unsigned ms) { return ::WaitForSingleObject(event_, ms) == WAIT_OBJECT_0; }

}  // namespace thread_detail
