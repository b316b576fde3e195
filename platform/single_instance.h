// One instance per logon session, held while the object lives and released by
// the system when the process dies. POSIX: a lock file in the user's own
// runtime directory ($XDG_RUNTIME_DIR when it is a private directory of this
// user, else a private directory of our own under /tmp). Windows: a named
// event of that name in the session's namespace.
#pragma once

#include <string>

class SingleInstanceGuard {
 public:
  enum class Result { Created, AlreadyExists, Failed };

  SingleInstanceGuard() = default;
  ~SingleInstanceGuard();
  SingleInstanceGuard(const SingleInstanceGuard&) = delete;
  SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

  Result Acquire(const std::string& name);
  void Release();

 private:
#ifdef _WIN32
  void* handle_ = nullptr;  // the event
#else
  int fd_ = -1;  // the locked file
#endif
};
