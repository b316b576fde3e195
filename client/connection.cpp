#include "connection.h"

#include <charconv>
#include <new>

#include "host_address.h"

namespace {

// An unanswered attempt gives up after this; Linux alone would take two
// minutes, the window frozen all along.
constexpr unsigned kConnectTimeLimitMs = 21000;
// A server whose machine vanished (no reset ever comes) is noticed within
// about 40 s. Its kernel answers the probes however busy the program is. A
// probe every 2 s gets an answer soon after a stalled link is back; Windows
// ends the connection after the count (10 + 2 x 15 = 40 s), Linux at the
// unacknowledged-data limit below.
constexpr int kKeepAliveIdleS = 10;
constexpr int kKeepAliveIntervalS = 2;
constexpr int kKeepAliveProbes = 15;
// While sent data (a ballot) stays unacknowledged Linux sends no probes, and
// retransmission alone gives up only after about 15 minutes: the connection
// fails once sent data stays unacknowledged this long. A busy server's kernel
// still acknowledges. Retransmissions back off, doubling, so where they
// cannot be capped a ballot sent into a 20 s stall is retried only up to
// about 40 s after it was sent. Linux also ends a probed connection at this
// time rather than after the count.
constexpr unsigned kUnacknowledgedLimitMs = 40000;
// Where the system allows, a retry at least every 5 s (as the server's).
constexpr unsigned kRetransmitCeilingMs = 5000;

}  // namespace

SocketPtr ConnectToServer(const std::string& address, std::uint16_t port) {
  if (address.empty() || port == 0) return nullptr;
  const sockets::SocketFd fd = sockets::CreateTcp();
  if (fd == sockets::kNoSocket) return nullptr;
  SocketPtr socket;  // closes the descriptor on every failure below
  try {
    socket = std::make_shared<Socket>(fd);
  } catch (const std::bad_alloc&) {
    sockets::Close(fd);
    return nullptr;
  }
  // The address of the interface that leads to the server: on a machine with
  // two networks the default route's address may be one the server cannot
  // answer.
  std::optional<std::string> host = sockets::RouteSourceAddress(address, port);
  if (!host) host = HostAddressString();
  if (!host || !sockets::Bind(fd, *host, 0)) return nullptr;
  if (!sockets::Connect(fd, address, port, kConnectTimeLimitMs)) return nullptr;
  // Best effort: without these a vanished server is only noticed late.
  sockets::SetKeepAlive(fd, kKeepAliveIdleS, kKeepAliveIntervalS, kKeepAliveProbes);
  sockets::SetUserTimeout(fd, kUnacknowledgedLimitMs);
  sockets::SetRetransmitCeiling(fd, kRetransmitCeilingMs);
  // A ballot leaves at once even behind an unacknowledged one.
  sockets::SetNoDelay(fd);
  return socket;
}

std::optional<std::uint16_t> ParsePort(std::string_view text) {
  unsigned long long value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return static_cast<std::uint16_t>(value & 0xFFFF);
}
