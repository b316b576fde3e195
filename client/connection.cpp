#include "connection.h"

#include <charconv>
#include <new>

#include "host_address.h"

namespace {

// An unanswered attempt gives up after this; Linux alone would take two
// minutes, the window frozen all along.
constexpr unsigned kConnectTimeLimitMs = 21000;
// A server whose machine vanished (no reset ever comes) is noticed within
// about 25 s. Its kernel answers the probes however busy the program is.
constexpr int kKeepAliveIdleS = 10;
constexpr int kKeepAliveIntervalS = 5;
constexpr int kKeepAliveProbes = 3;
// While sent data (a ballot) stays unacknowledged Linux sends no probes, and
// retransmission alone gives up only after about 15 minutes: the connection
// fails once sent data stays unacknowledged this long. A busy server's kernel
// still acknowledges. Linux then also ends a probed connection at this time
// rather than after the count: 25 s either way.
constexpr unsigned kUnacknowledgedLimitMs = 25000;

}  // namespace

SocketPtr ConnectToServer(const std::string& address, std::uint16_t port) {
  if (address.empty() || port == 0) return nullptr;
  const int fd = sockets::CreateTcp();
  if (fd < 0) return nullptr;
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
  return socket;
}

std::optional<std::uint16_t> ParsePort(std::string_view text) {
  unsigned long long value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return static_cast<std::uint16_t>(value & 0xFFFF);
}
