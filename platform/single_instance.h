// One instance per logon session: a lock file in the user's own runtime
// directory ($XDG_RUNTIME_DIR when it is a private directory of this user,
// else a private directory of our own under /tmp), held while the object
// lives and released by the system when the process dies.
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
  int fd_ = -1;
};
