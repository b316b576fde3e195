#include "load_clients.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "socket_ops.h"

namespace {

// The server listens with a backlog of 100; stay well below it so that no
// SYN is dropped (a dropped SYN costs a one-second retransmission).
constexpr std::size_t kMaxUnaccepted = 50;
constexpr int kMaxEvents = 256;

int ToMs(Clock::duration d) {
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(d).count();
  return static_cast<int>(std::clamp<long long>(ms, 0, 100));
}

}  // namespace

LoadClients::LoadClients(std::string address, std::uint16_t port)
    : address_(std::move(address)), port_(port), epoll_(::epoll_create1(EPOLL_CLOEXEC)) {}

LoadClients::~LoadClients() {
  for (Peer& peer : peers_) {
    if (peer.fd >= 0) ::close(peer.fd);
  }
  if (epoll_ >= 0) ::close(epoll_);
}

bool LoadClients::RaiseDescriptorLimit(std::size_t connections) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  if (limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  }
  return limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= connections + 64;
}

bool LoadClients::OpenOne(std::size_t slot) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // As a real client does, before connecting so that the window fits them.
  sockets::SetBufferSizes(fd);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port_);
  if (::inet_pton(AF_INET, address_.c_str(), &to.sin_addr) != 1 ||
      (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0 &&
       errno != EINPROGRESS)) {
    ::close(fd);
    return false;
  }
  epoll_event event{};
  event.events = EPOLLIN | EPOLLRDHUP;
  event.data.u64 = slot;
  if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event) != 0) {
    ::close(fd);
    return false;
  }
  peers_[slot] = Peer{};
  peers_[slot].fd = fd;
  return true;
}

bool LoadClients::Connect(std::size_t count, Clock::duration wait) {
  const auto deadline = Clock::now() + wait;
  const std::size_t last = peers_.size() + count;
  std::size_t listed = peers_.size();  // peers before this one are all listed
  while (listed < last) {
    while (peers_.size() < last && peers_.size() - listed < kMaxUnaccepted) {
      peers_.emplace_back();
      if (!OpenOne(peers_.size() - 1)) return false;
    }
    const bool progress = PumpUntil(
        [&] {
          while (listed < peers_.size() && peers_[listed].listed) ++listed;
          return listed == peers_.size() ||
                 std::any_of(peers_.begin() + static_cast<std::ptrdiff_t>(listed), peers_.end(),
                             [](const Peer& p) { return p.fd < 0; });
        },
        deadline - Clock::now());
    if (!progress) return false;
    for (std::size_t i = listed; i < peers_.size(); ++i) {
      if (peers_[i].fd >= 0) continue;
      // Not listening yet (the window is still starting): try again shortly.
      if (!peers_[i].refused || Clock::now() >= deadline) return false;
      ::usleep(20000);
      if (!OpenOne(i)) return false;
    }
  }
  return true;
}

bool LoadClients::PumpUntil(const std::function<bool()>& done, Clock::duration wait) {
  const auto deadline = Clock::now() + wait;
  std::array<epoll_event, kMaxEvents> events;
  for (;;) {
    if (done()) return true;
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return false;
    const int n = ::epoll_wait(epoll_, events.data(), kMaxEvents, ToMs(left));
    if (n < 0 && errno != EINTR) return done();
    for (int k = 0; k < n; ++k) ReadPeer(static_cast<std::size_t>(events[k].data.u64));
  }
}

void LoadClients::PumpFor(Clock::duration span) {
  PumpUntil([] { return false; }, span);
}

void LoadClients::ReadPeer(std::size_t i) {
  Peer& peer = peers_[i];
  if (peer.fd < 0 || !peer.reading) return;
  const ssize_t got = ::recv(peer.fd, buffer_.data(), buffer_.size(), MSG_DONTWAIT);
  if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
  if (got <= 0) {
    peer.refused = got < 0 && errno == ECONNREFUSED;
    Drop(i, true);
    return;
  }
  const auto now = Clock::now();
  peer.parser.Feed(buffer_.data(), static_cast<std::size_t>(got));
  ServerMessage message;
  while (peer.parser.Next(message)) {
    Arrival arrival{message.kind, {}, now};
    if (message.kind == MSG_ITEM_LIST || message.kind == MSG_RESULTS) {
      arrival.text = DecodeTextPayload(message.payload.data(), message.payload.size());
    }
    if (message.kind == MSG_ITEM_LIST || message.kind == MSG_ITEM_LIST_EMPTY) peer.listed = true;
    if (observer_) observer_(i, arrival);
    if (message.kind == MSG_KEEPALIVE) {
      peer.listed = true;
      ++peer.keepAlives;
      peer.lastKeepAlive = now;
    } else {
      peer.messages.push_back(std::move(arrival));
    }
  }
  if (peer.parser.Broken()) Drop(i, true);
}

void LoadClients::Drop(std::size_t i, bool byServer) {
  Peer& peer = peers_[i];
  if (peer.fd < 0) return;
  ::epoll_ctl(epoll_, EPOLL_CTL_DEL, peer.fd, nullptr);
  ::close(peer.fd);
  peer.fd = -1;
  peer.closedByServer = byServer;
  peer.closedAt = Clock::now();
}

void LoadClients::MarkAll() {
  for (Peer& peer : peers_) peer.mark = peer.messages.size();
}

const Arrival* LoadClients::FirstSince(std::size_t i, std::int32_t kind) const {
  const Peer& peer = peers_[i];
  for (std::size_t m = peer.mark; m < peer.messages.size(); ++m) {
    if (peer.messages[m].kind == kind) return &peer.messages[m];
  }
  return nullptr;
}

bool LoadClients::AllHave(std::int32_t kind, std::size_t first, std::size_t last) const {
  last = std::min(last, peers_.size());
  for (std::size_t i = first; i < last; ++i) {
    if (peers_[i].fd >= 0 && FirstSince(i, kind) == nullptr) return false;
  }
  return true;
}

std::size_t LoadClients::OpenCount() const {
  return static_cast<std::size_t>(
      std::count_if(peers_.begin(), peers_.end(), [](const Peer& p) { return p.fd >= 0; }));
}

bool LoadClients::SendBallot(std::size_t i, std::u16string_view name) {
  const std::vector<std::uint8_t> ballot = BuildBallot(name);
  if (peers_[i].fd < 0) return false;
  const ssize_t sent = ::send(peers_[i].fd, ballot.data(), ballot.size(), MSG_NOSIGNAL);
  return sent == static_cast<ssize_t>(ballot.size());
}

std::size_t LoadClients::SendRaw(std::size_t i, const std::vector<std::uint8_t>& bytes,
                                 Clock::duration wait) {
  const auto deadline = Clock::now() + wait;
  std::size_t sent = 0;
  while (sent < bytes.size() && peers_[i].fd >= 0) {
    const ssize_t n = ::send(peers_[i].fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) break;
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) break;
    pollfd out{peers_[i].fd, POLLOUT, 0};
    ::poll(&out, 1, ToMs(left));
  }
  return sent;
}

void LoadClients::StopReading(std::size_t i) {
  Peer& peer = peers_[i];
  if (peer.fd < 0 || !peer.reading) return;
  peer.reading = false;
  ::epoll_ctl(epoll_, EPOLL_CTL_DEL, peer.fd, nullptr);
}

void LoadClients::Close(std::size_t i, bool reset) {
  Peer& peer = peers_[i];
  if (peer.fd < 0) return;
  if (reset) {
    const linger abort{1, 0};
    ::setsockopt(peer.fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  }
  Drop(i, false);
}
