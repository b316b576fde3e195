// The executable's own poll(): the layer's waits, linked into the executable,
// call it; a poll that watches a socket of the failing peer port fails.
// Everything else goes on to the system's poll (or a sanitizer's).
#include <dlfcn.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>

#include "socket_test_ops.h"

namespace {

std::atomic<std::uint16_t> gFailingPeerPort{0};

bool HasPeerPort(int fd, std::uint16_t port) {
  sockaddr_in peer{};
  socklen_t length = sizeof peer;
  return ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0 &&
         peer.sin_family == AF_INET && ntohs(peer.sin_port) == port;
}

}  // namespace

extern "C" int poll(pollfd* fds, nfds_t count, int timeoutMs) {
  using Poll = int (*)(pollfd*, nfds_t, int);
  static const auto systemPoll = reinterpret_cast<Poll>(::dlsym(RTLD_NEXT, "poll"));
  if (const std::uint16_t port = gFailingPeerPort.load()) {
    for (nfds_t i = 0; i < count; ++i) {
      if (fds[i].fd >= 0 && HasPeerPort(fds[i].fd, port)) {
        errno = ENOMEM;
        return -1;
      }
    }
  }
  return systemPoll(fds, count, timeoutMs);
}

bool sockets::FailWaitsOnPeerPort(std::uint16_t port) {
  gFailingPeerPort = port;
  return true;
}
