#include "thread_stop.h"

#include "message_box_win32.h"
#include "windows_sdk.h"

namespace thread_detail {

namespace {
HANDLE EventOf(std::intptr_t native) { return reinterpret_cast<HANDLE>(native); }
}  // namespace

StopSignal::~StopSignal() {
  if (native_ != -1) ::CloseHandle(EventOf(native_));
}

bool StopSignal::Open() {
  const HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (event == nullptr) return false;
  native_ = reinterpret_cast<std::intptr_t>(event);
  return true;
}

void StopSignal::Started() { threadId_.store(::GetCurrentThreadId()); }

void StopSignal::Raise() {
  ::SetEvent(EventOf(native_));
  // A box the worker shows waits in its own loop: it goes with the stop.
  if (const DWORD id = threadId_.load()) CloseThreadMessageBoxes(id);
}

bool StopSignal::Wait(unsigned ms) {
  return ::WaitForSingleObject(EventOf(native_), ms) == WAIT_OBJECT_0;
}

}  // namespace thread_detail
