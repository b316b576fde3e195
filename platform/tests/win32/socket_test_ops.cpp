/*
 * Windows versions of the fake peers' socket helpers, thin layers over Winsock calls and the
 * layer's own Recv and Close.
 */
#include "socket_test_ops.h"

#include "windows_sdk.h"

namespace sockets {

bool SetReceiveBuffer(SocketFd fd, int bytes) {
  return ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&bytes),
                      sizeof bytes) == 0;
}

std::uint16_t LocalPort(SocketFd fd) {
  sockaddr_in local{};
  int length = sizeof local;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) return 0;
  return ::ntohs(local.sin_port);
}

void CloseWithReset(SocketFd fd) {
  if (fd == kNoSocket) return;
  // Linger on with a time of 0 makes the close drop unsent data and send a reset, so it must be
  // set before Close.
  const linger hard{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&hard), sizeof hard);
  Close(fd);
}

bool StampArrivals(SocketFd) { return true; }

std::ptrdiff_t RecvStamped(SocketFd fd, void* data, std::size_t length,
                           std::chrono::steady_clock::time_point* at) {
  const std::ptrdiff_t n = Recv(fd, data, length);
  // At the end of the connection or on an error, *at keeps its old value.
  if (n > 0) *at = std::chrono::steady_clock::now();
  return n;
}

}  // namespace sockets
