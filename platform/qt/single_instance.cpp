#include "single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>

namespace {

// A directory only this user can write, reached without following a link.
bool IsPrivateDirectory(const std::string& path) {
  struct stat st;
  if (path.empty() || path[0] != '/' || ::lstat(path.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::optional<std::string> RuntimeDirectory() {
  if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg != nullptr && IsPrivateDirectory(xdg)) {
    return std::string(xdg);
  }
  // Fallback: a 0700 directory of our own; refused if someone else made it first.
  std::string dir = "/tmp/tessel-" + std::to_string(::getuid());
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  if (!IsPrivateDirectory(dir)) return std::nullopt;
  return dir;
}

}  // namespace

SingleInstanceGuard::~SingleInstanceGuard() { Release(); }

SingleInstanceGuard::Result SingleInstanceGuard::Acquire(const std::string& name) {
  Release();
  std::optional<std::string> dir = RuntimeDirectory();
  if (!dir) return Result::Failed;
  const std::string path = *dir + "/" + name + ".lock";
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return Result::Failed;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const bool held = errno == EWOULDBLOCK;
    ::close(fd);
    return held ? Result::AlreadyExists : Result::Failed;
  }
  fd_ = fd;
  return Result::Created;
}

void SingleInstanceGuard::Release() {
  if (fd_ >= 0) {
    ::close(fd_);  // releases the lock; the file stays for the next start
    fd_ = -1;
  }
}
