#include "socket_test_ops.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace sockets {
namespace {

using Clock = std::chrono::steady_clock;

// The offset of the steady clock from the system clock, read between two
// steady readings: a thread preempted between the two clocks' readings
// would put every stamp off by as long, so the closest of a few brackets
// counts.
std::chrono::nanoseconds SteadyMinusSystem() {
  std::chrono::nanoseconds best{};
  std::chrono::nanoseconds narrowest = std::chrono::nanoseconds::max();
  for (int i = 0; i < 16; ++i) {
    const auto before = Clock::now().time_since_epoch();
    const auto system = std::chrono::system_clock::now().time_since_epoch();
    const auto after = Clock::now().time_since_epoch();
    if (after - before < narrowest) {
      narrowest = after - before;
      best = before + (after - before) / 2 - system;
    }
  }
  return best;
}

// The kernel stamps arrivals on the system clock. One offset, taken once,
// moves them onto the steady clock, so their differences stay the kernel's.
Clock::time_point SteadyFromSystem(const timespec& stamp) {
  static const auto kOffset = SteadyMinusSystem();
  const auto since = std::chrono::seconds(stamp.tv_sec) + std::chrono::nanoseconds(stamp.tv_nsec);
  return Clock::time_point(std::chrono::duration_cast<Clock::duration>(since + kOffset));
}

// The arrival stamp a receive came with; now when there is none.
Clock::time_point ArrivalStamp(msghdr& message) {
  for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
    if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
      timespec stamp{};
      std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
      return SteadyFromSystem(stamp);
    }
  }
  return Clock::now();
}

}  // namespace

bool SetReceiveBuffer(SocketFd fd, int bytes) {
  return ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) == 0;
}

std::uint16_t LocalPort(SocketFd fd) {
  sockaddr_in local{};
  socklen_t length = sizeof local;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) return 0;
  return ntohs(local.sin_port);
}

void CloseWithReset(SocketFd fd) {
  if (fd == kNoSocket) return;
  const linger hard{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  Close(fd);
}

bool StampArrivals(SocketFd fd) {
  const int on = 1;
  return ::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) == 0;
}

std::ptrdiff_t RecvStamped(SocketFd fd, void* data, std::size_t length, Clock::time_point* at) {
  iovec buffer{data, length};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
  msghdr message{};
  message.msg_iov = &buffer;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  for (;;) {
    const ssize_t n = ::recvmsg(fd, &message, 0);
    if (n > 0) *at = ArrivalStamp(message);
    if (n >= 0 || errno != EINTR) return n;
  }
}

}  // namespace sockets
