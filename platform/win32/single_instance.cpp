#include "single_instance.h"

#include "windows_sdk.h"

// A named event in the session's namespace: the second instance opens the
// existing one (ERROR_ALREADY_EXISTS); the system drops it with its last
// handle, also when the process dies. It is made signalled and waited on
// once, so another program that waits on the name finds it as it expects.
SingleInstanceGuard::~SingleInstanceGuard() { Release(); }

SingleInstanceGuard::Result SingleInstanceGuard::Acquire(const std::string& name) {
  Release();
  const std::wstring wide(name.begin(), name.end());  // our names are ASCII
  HANDLE event = ::CreateEventW(nullptr, TRUE, TRUE, wide.c_str());
  if (event == nullptr) return Result::Failed;
  const bool existed = ::GetLastError() == ERROR_ALREADY_EXISTS;
  // Signalled, so it returns at once; no wait at all if another program reset it.
  ::WaitForSingleObject(event, 0);
  if (existed) {
    ::CloseHandle(event);
    return Result::AlreadyExists;
  }
  handle_ = event;
  return Result::Created;
}

void SingleInstanceGuard::Release() {
  if (handle_ != nullptr) {
    ::CloseHandle(handle_);
    handle_ = nullptr;
  }
}
