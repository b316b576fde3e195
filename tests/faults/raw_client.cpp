#include "raw_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "wire.h"

RawClient::~RawClient() { Close(false); }

bool RawClient::Connect(int receiveBuffer) {
  // The window may still be starting: a refused connection is tried again.
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  for (;;) {
    Close(false);
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return false;
    if (receiveBuffer > 0) {
      ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    }
    // A send that cannot go on (the server stopped reading) gives up.
    const timeval limit{10, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(SERVER_PORT);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) return true;
    if (errno != ECONNREFUSED || std::chrono::steady_clock::now() >= deadline) return false;
    ::usleep(20000);
  }
}

bool RawClient::ReadExact(std::uint8_t* data, std::size_t length,
                          std::chrono::steady_clock::time_point deadline) {
  std::size_t got = 0;
  while (got < length) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd in{fd_, POLLIN, 0};
    if (::poll(&in, 1, static_cast<int>(left.count())) <= 0) continue;
    const ssize_t n = ::recv(fd_, data + got, length - got, 0);
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

bool RawClient::ReadUntil(std::int32_t kind, std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    std::uint8_t field[4];
    if (!ReadExact(field, 4, deadline)) return false;
    const std::int32_t got = ReadInt32LE(field);
    if (got != MSG_ITEM_LIST && got != MSG_RESULTS) {
      if (got == kind) return true;
      continue;
    }
    if (!ReadExact(field, 4, deadline)) return false;
    if (got == kind) return true;
    const std::int32_t size = ReadInt32LE(field);
    std::vector<std::uint8_t> payload(
        static_cast<std::size_t>(got == MSG_ITEM_LIST ? 2 * size : size));
    if (!ReadExact(payload.data(), payload.size(), deadline)) return false;
  }
}

bool RawClient::Send(const std::vector<std::uint8_t>& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

void RawClient::Close(bool reset) {
  if (fd_ < 0) return;
  if (reset) {
    const linger abort{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  }
  ::close(fd_);
  fd_ = -1;
}
