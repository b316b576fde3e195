/*
 * Starts connections without waiting for the handshake and uses one epoll set to tell which slots
 * to read. A descriptor from Open may still be connecting; once it is added to Readiness, a later
 * receive shows through errno whether it was refused. That errno must be read before another
 * system call changes it.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "load_sockets.h"

namespace load_sockets {
namespace {

// Bounds one wait, not the set: with 1000 sockets ready, the others are reported by later calls.
constexpr int kMaxEvents = 256;

}  // namespace

bool RaiseDescriptorLimit(std::size_t connections) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  if (limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  }
  // 1000 connections need a limit of at least 1064, which leaves room for other descriptors.
  return limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= connections + 64;
}

sockets::SocketFd Open(const std::string& address, std::uint16_t port, bool* refused) {
  *refused = false;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return sockets::kNoSocket;
  sockets::SetBufferSizes(fd);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  if (::inet_pton(AF_INET, address.c_str(), &to.sin_addr) != 1 ||
      (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0 &&
       errno != EINPROGRESS)) {
    *refused = errno == ECONNREFUSED;
    ::close(fd);
    return sockets::kNoSocket;
  }
  return fd;
}

bool ReceiveRefused() { return errno == ECONNREFUSED; }

void WaitWritable(sockets::SocketFd fd, int ms) {
  pollfd out{fd, POLLOUT, 0};
  ::poll(&out, 1, ms);
}

void CloseWithReset(sockets::SocketFd fd) {
  // Lingering on with a zero timeout makes close discard unsent data and send RST instead of FIN.
  const linger abort{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  ::close(fd);
}

struct Readiness::State {
  int epoll = ::epoll_create1(EPOLL_CLOEXEC);
  std::array<epoll_event, kMaxEvents> events;
};

Readiness::Readiness() : state_(std::make_unique<State>()) {}

Readiness::~Readiness() {
  if (state_->epoll >= 0) ::close(state_->epoll);
}

bool Readiness::Add(sockets::SocketFd fd, std::size_t slot) {
  epoll_event event{};
  // Without EPOLLET, input left after one receive is reported again, so the reader need not drain
  // the socket.
  event.events = EPOLLIN | EPOLLRDHUP;
  event.data.u64 = slot;
  return ::epoll_ctl(state_->epoll, EPOLL_CTL_ADD, fd, &event) == 0;
}

void Readiness::Remove(sockets::SocketFd fd) {
  ::epoll_ctl(state_->epoll, EPOLL_CTL_DEL, fd, nullptr);
}

bool Readiness::Wait(int ms, std::vector<std::size_t>& slots) {
  slots.clear();
  const int n = ::epoll_wait(state_->epoll, state_->events.data(), kMaxEvents, ms);
  // A signal counts as a wait that found nothing; slots is already empty.
  if (n < 0) return errno == EINTR;
  for (int k = 0; k < n; ++k) slots.push_back(static_cast<std::size_t>(state_->events[k].data.u64));
  return true;
}

}  // namespace load_sockets
