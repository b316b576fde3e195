#include "connection.h"

#include <charconv>
#include <new>

#include "host_address.h"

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
  const std::optional<std::string> host = HostAddressString();
  if (!host || !sockets::Bind(fd, *host, 0)) return nullptr;
  if (!sockets::Connect(fd, address, port)) return nullptr;
  return socket;
}

std::optional<std::uint16_t> ParsePort(std::string_view text) {
  unsigned long long value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return static_cast<std::uint16_t>(value & 0xFFFF);
}
