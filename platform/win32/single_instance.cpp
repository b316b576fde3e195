#include "single_instance.h"

#include "windows_sdk.h"

// A named event in the session's namespace: the second instance opens the
// existing one (ERROR_ALREADY_EXISTS); the system drops it with its last
// handle, also when the process dies.
SingleInstanceGuard::~SingleInstanceGuard() { Release(); }

SingleInstanceGuard::Result SingleInstanceGuard::Acquire(const std::string& name) {
  Release();
  const std::wstring wide(name.begin(), name.end());  // our names are ASCII
  HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, wide.c_str());
  if (event == nullptr) return Result::Failed;
  if (::GetLastError() == ERROR_ALREADY_EXISTS) {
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
