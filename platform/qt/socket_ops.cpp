/*
 * Wraps Linux's IPv4 socket calls, from making and connecting a socket to tuning it and waiting on
 * it. Failures come back as false, a negative value, an empty optional or a WaitResult. Transfers
 * and waits that a signal interrupts are started again. The waits also watch the calling thread's
 * stop signal, so a thread can leave them before a socket is ready. Socket closes the descriptor
 * it holds when destroyed.
 */
#include "socket_ops.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "thread_stop.h"

namespace sockets {
namespace {

bool ToSockaddr(const std::string& address, std::uint16_t port, sockaddr_in* out) {
  std::memset(out, 0, sizeof *out);
  out->sin_family = AF_INET;
  out->sin_port = htons(port);
  return ::inet_pton(AF_INET, address.c_str(), &out->sin_addr) == 1;
}

}  // namespace

SocketFd CreateTcp() { return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP); }

bool Bind(SocketFd fd, const std::string& address, std::uint16_t port) {
  sockaddr_in addr;
  if (!ToSockaddr(address, port, &addr)) return false;
  // A server started again right after closing with clients connected must
  // not be refused for the minute its old connections linger in TIME_WAIT;
  // a port that another socket listens on stays refused.
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  return ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
}

bool Listen(SocketFd fd, int backlog) { return ::listen(fd, backlog) == 0; }

SocketFd Accept(SocketFd fd, Peer* peer) {
  for (;;) {
    sockaddr_in from{};
    socklen_t length = sizeof from;
    int client = ::accept4(fd, reinterpret_cast<sockaddr*>(&from), &length, SOCK_CLOEXEC);
    if (client >= 0) *peer = {ntohl(from.sin_addr.s_addr), ntohs(from.sin_port)};
    if (client >= 0 || errno != EINTR) return client;
  }
}

bool Connect(SocketFd fd, const std::string& address, std::uint16_t port) {
  sockaddr_in addr;
  if (!ToSockaddr(address, port, &addr)) return false;
  for (;;) {
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) return true;
    if (errno != EINTR) return false;
  }
}

bool Connect(SocketFd fd, const std::string& address, std::uint16_t port, unsigned ms) {
  // Linux bounds a blocking connect by the send time-out.
  timeval before{};
  socklen_t length = sizeof before;
  if (::getsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &before, &length) != 0 || !SetSendTimeout(fd, ms)) {
    return false;
  }
  // Time running out makes connect fail with EINPROGRESS, which is not retried; an ms of 0 sets no
  // limit. The old time-out is put back whether or not this succeeds, else later sends would
  // inherit the new one.
  const bool connected = Connect(fd, address, port);
  return ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &before, sizeof before) == 0 && connected;
}

std::optional<std::string> RouteSourceAddress(const std::string& address, std::uint16_t port) {
  sockaddr_in remote;
  if (!ToSockaddr(address, port, &remote)) return std::nullopt;
  // Connecting a datagram socket sends no packet; it only makes the kernel choose a route and with
  // it the local address, which getsockname then reads.
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  sockaddr_in local{};
  socklen_t length = sizeof local;
  const bool found =
      ::connect(fd, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0 &&
      local.sin_family == AF_INET && local.sin_addr.s_addr != htonl(INADDR_ANY);
  ::close(fd);
  if (!found) return std::nullopt;
  char text[INET_ADDRSTRLEN] = {};
  if (::inet_ntop(AF_INET, &local.sin_addr, text, sizeof text) == nullptr) return std::nullopt;
  return std::string(text);
}

std::ptrdiff_t Send(SocketFd fd, const void* data, std::size_t length, bool dontWait) {
  // Without MSG_NOSIGNAL, sending on a broken connection would raise SIGPIPE, which by default
  // ends the process; with it the call fails with EPIPE. MSG_DONTWAIT holds for this call alone.
  const int flags = MSG_NOSIGNAL | (dontWait ? MSG_DONTWAIT : 0);
  for (;;) {
    ssize_t n = ::send(fd, data, length, flags);
    if (n >= 0 || errno != EINTR) return n;
  }
}

// False can come after part of the data has gone out, and the amount is not reported, so the same
// block cannot simply be sent again on that connection.
bool SendAll(SocketFd fd, const void* data, std::size_t length) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (length > 0) {
    ssize_t n = Send(fd, bytes, length);
    if (n <= 0) return false;
    bytes += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

std::ptrdiff_t Recv(SocketFd fd, void* data, std::size_t length, bool dontWait) {
  for (;;) {
    ssize_t n = ::recv(fd, data, length, dontWait ? MSG_DONTWAIT : 0);
    if (n >= 0 || errno != EINTR) return n;
  }
}

bool SetSendTimeout(SocketFd fd, unsigned ms) {
  timeval tv{};
  // 1500 ms becomes 1 s and 500000 µs; the kernel refuses a tv_usec of a million or more.
  tv.tv_sec = ms / 1000;
  tv.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
  return ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) == 0;
}

bool SetUserTimeout(SocketFd fd, unsigned ms) {
  return ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &ms, sizeof ms) == 0;
}

bool SetRetransmitCeiling(SocketFd fd, unsigned ms) {
  // TCP_RTO_MAX_MS, which the headers of systems before Linux 6.15 lack;
  // those kernels refuse it (ENOPROTOOPT).
  constexpr int kTcpRtoMaxMs = 44;
  const int value = static_cast<int>(ms);
  return ::setsockopt(fd, IPPROTO_TCP, kTcpRtoMaxMs, &value, sizeof value) == 0;
}

bool SetNoDelay(SocketFd fd) {
  const int on = 1;
  return ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0;
}

bool SetKeepAlive(SocketFd fd, int idleS, int intervalS, int count) {
  const int on = 1;
  // The chain stops at the first refusal, leaving earlier options set. With 30, 5 and 3, a silent
  // peer on an idle connection is given up after about 30 + 3 * 5 = 45 s.
  return ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) == 0 &&
         ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idleS, sizeof idleS) == 0 &&
         ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &intervalS, sizeof intervalS) == 0 &&
         ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count) == 0;
}

// Call it straight after the failed call, before anything else can change errno.
bool WouldBlock() { return errno == EAGAIN || errno == EWOULDBLOCK; }

bool SetBufferSizes(SocketFd fd) {
  const int size = kSocketBufferBytes;
  return ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size) == 0 &&
         ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size) == 0;
}

namespace {

WaitResult Wait(std::span<const SocketFd> fds, short events, std::vector<bool>& ready,
                int timeoutMs) {
  ready.assign(fds.size(), false);
  std::vector<pollfd> readiness;
  readiness.reserve(fds.size() + 1);
  for (const SocketFd fd : fds) readiness.push_back({fd, events, 0});
  const thread_detail::StopSignal* stop = thread_detail::CurrentStopSignal();
  // The stop descriptor goes last, so that indexes still match fds. poll ignores a descriptor of
  // -1, which serves threads without a stop signal.
  readiness.push_back({stop != nullptr ? static_cast<int>(stop->Native()) : -1, POLLIN, 0});
  int n = 0;
  while ((n = ::poll(readiness.data(), readiness.size(), timeoutMs)) < 0 && errno == EINTR) {
  }
  if (n < 0) return WaitResult::Failed;
  // Tested before the sockets, so a stop wins over data that arrived together with it; ready then
  // stays all false.
  if (readiness.back().revents != 0) return WaitResult::Stopped;
  if (n == 0) return WaitResult::TimedOut;
  // poll also reports errors and hang-ups unasked; they count as ready, so that the next call on
  // the socket can bring out the failure.
  for (std::size_t i = 0; i < fds.size(); ++i) ready[i] = readiness[i].revents != 0;
  return WaitResult::Ready;
}

}  // namespace

WaitResult WaitReadable(std::span<const SocketFd> fds, std::vector<bool>& ready, int timeoutMs) {
  return Wait(fds, POLLIN, ready, timeoutMs);
}

WaitResult WaitWritable(std::span<const SocketFd> fds, std::vector<bool>& ready, int timeoutMs) {
  return Wait(fds, POLLOUT, ready, timeoutMs);
}

// Wakes a thread blocked on the connection while the descriptor stays open, so its number cannot
// be reused under that thread.
void ShutdownBoth(SocketFd fd) {
  if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
}

void Close(SocketFd fd) {
  if (fd >= 0) ::close(fd);
}

}  // namespace sockets

Socket::~Socket() { sockets::Close(fd_); }

// fd_ is kept: the destructor still has to close it.
void Socket::Shutdown() { sockets::ShutdownBoth(fd_); }
