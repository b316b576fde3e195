#include "fake_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <thread>

#include "wire.h"

namespace {

std::u16string Unscrambled(std::vector<std::uint8_t> bytes) {
  if (bytes.size() >= 2) ScrambleBytes(bytes.data(), bytes.size() - 2);
  std::u16string units;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    units += static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
  }
  return units;
}

// The kernel stamps arrivals on the system clock. One offset, taken once,
// moves them onto the steady clock, so their differences stay the kernel's.
Clock::time_point SteadyFromSystem(const timespec& stamp) {
  static const auto kOffset =
      Clock::now().time_since_epoch() - std::chrono::system_clock::now().time_since_epoch();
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

FakeClient::~FakeClient() { Close(); }

bool FakeClient::Open(int receiveBuffer) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  if (fd_ >= 0 && ::setsockopt(fd_, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) != 0) Close();
  if (fd_ >= 0 && receiveBuffer > 0) {
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  }
  return fd_ >= 0;
}

bool FakeClient::Connect(std::chrono::milliseconds wait) {
  const auto deadline = Clock::now() + wait;
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(SERVER_PORT);
  server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  while (Clock::now() < deadline) {
    if (fd_ < 0 && !Open()) return false;
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&server), sizeof server) == 0) {
      return true;
    }
    Close();
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

std::uint16_t FakeClient::LocalPort() const {
  sockaddr_in local{};
  socklen_t length = sizeof local;
  ::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length);
  return ntohs(local.sin_port);
}

int FakeClient::ReceiveSome(Clock::time_point deadline) {
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return -1;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) > 0) return ReceiveReady();
  }
}

int FakeClient::ReceiveReady() {
  std::uint8_t chunk[65536];
  iovec data{chunk, sizeof chunk};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  const ssize_t n = ::recvmsg(fd_, &message, 0);
  if (n <= 0) return 0;
  buffer_.Append(chunk, static_cast<std::size_t>(n));
  chunks_.push_back({static_cast<std::size_t>(n), ArrivalStamp(message)});
  return 1;
}

Clock::time_point FakeClient::ArrivalOf(std::size_t offset) const {
  for (const Chunk& chunk : chunks_) {
    if (offset < chunk.bytes) return chunk.at;
    offset -= chunk.bytes;
  }
  return Clock::now();  // not reached: the byte is readable
}

std::optional<ReceivedMessage> FakeClient::TakeMessage() {
  if (buffer_.Readable() < 4) return std::nullopt;
  ReceivedMessage m;
  m.kind = buffer_.PeekInt32();
  std::size_t headerBytes = 4;
  std::size_t payloadBytes = 0;
  if (m.kind == MSG_ITEM_LIST || m.kind == MSG_RESULTS) {
    if (buffer_.Readable() < 8) return std::nullopt;
    m.size = buffer_.PeekInt32(4);
    headerBytes = 8;
    payloadBytes = static_cast<std::size_t>(m.kind == MSG_ITEM_LIST ? 2 * m.size : m.size);
  }
  const std::size_t length = headerBytes + payloadBytes;
  if (buffer_.Readable() < length) return std::nullopt;
  m.headerAt = ArrivalOf(headerBytes - 1);
  m.payloadAt = ArrivalOf(length - 1);
  const std::uint8_t* payload = buffer_.Peek() + headerBytes;
  m.units = Unscrambled({payload, payload + payloadBytes});
  buffer_.Retrieve(length);
  for (std::size_t left = length; left > 0;) {
    const std::size_t taken = std::min(left, chunks_.front().bytes);
    chunks_.front().bytes -= taken;
    left -= taken;
    if (chunks_.front().bytes == 0) chunks_.pop_front();
  }
  return m;
}

std::optional<ReceivedMessage> FakeClient::Next(std::chrono::milliseconds wait) {
  const auto deadline = Clock::now() + wait;
  for (;;) {
    if (auto m = TakeMessage()) return m;
    if (ReceiveSome(deadline) <= 0) return std::nullopt;
  }
}

std::optional<ReceivedMessage> FakeClient::NextSkippingKeepAlives(std::chrono::milliseconds wait) {
  const auto deadline = Clock::now() + wait;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    auto m = Next(std::max(left, 0ms));
    if (!m || m->kind != MSG_KEEPALIVE) return m;
  }
}

std::vector<std::optional<ReceivedMessage>> FakeClient::NextOfEachSkippingKeepAlives(
    const std::vector<FakeClient*>& clients, std::chrono::milliseconds wait) {
  const auto deadline = Clock::now() + wait;
  std::vector<std::optional<ReceivedMessage>> got(clients.size());
  std::vector<bool> ended(clients.size(), false);
  for (;;) {
    std::vector<pollfd> fds;
    std::vector<std::size_t> waiting;
    for (std::size_t i = 0; i < clients.size(); ++i) {
      while (!got[i]) {
        auto m = clients[i]->TakeMessage();
        if (!m) break;
        if (m->kind != MSG_KEEPALIVE) got[i] = std::move(m);
      }
      if (!got[i] && !ended[i] && clients[i]->fd_ >= 0) {
        fds.push_back({clients[i]->fd_, POLLIN, 0});
        waiting.push_back(i);
      }
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (fds.empty() || left.count() <= 0) return got;
    if (::poll(fds.data(), fds.size(), static_cast<int>(left.count())) <= 0) continue;
    for (std::size_t k = 0; k < fds.size(); ++k) {
      if (fds[k].revents != 0 && clients[waiting[k]]->ReceiveReady() == 0) ended[waiting[k]] = true;
    }
  }
}

bool FakeClient::WaitClosed(std::size_t* bytes, std::chrono::milliseconds wait) {
  const auto deadline = Clock::now() + wait;
  int got;
  while ((got = ReceiveSome(deadline)) > 0) {
  }
  *bytes = buffer_.Readable();
  return got == 0;
}

void FakeClient::SendBallot(std::u16string_view name) { SendRaw(BuildBallot(name)); }

void FakeClient::SendRaw(const std::vector<std::uint8_t>& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

void FakeClient::Abort() {
  linger hard{1, 0};
  ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  Close();
}

void FakeClient::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::u16string ItemListUnits(const std::vector<std::u16string>& names) {
  std::u16string units;
  for (const auto& name : names) units += name + u'^';
  units += u'\0';
  return units;
}
