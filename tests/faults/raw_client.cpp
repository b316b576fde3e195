/*
 * Drives one blocking client socket by hand. Connect must succeed before reads or sends; ReadUntil
 * then parses the stream through ReadExact, with one deadline covering the whole search. The
 * stream position is the only parsing state, so stopping at a header leaves its payload as the
 * next bytes on the socket.
 */
#include "raw_client.h"

#include <thread>

#include "socket_test_ops.h"
#include "wire.h"

RawClient::~RawClient() { Close(false); }

bool RawClient::Connect(int receiveBuffer) {
  // The window may still be starting: a refused connection is tried again.
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  for (;;) {
    // Each attempt starts on a fresh socket, which also drops any earlier connection.
    Close(false);
    fd_ = sockets::CreateTcp();
    if (fd_ == sockets::kNoSocket) return false;
    if (receiveBuffer > 0) sockets::SetReceiveBuffer(fd_, receiveBuffer);
    // A send that cannot go on (the server stopped reading) gives up.
    sockets::SetSendTimeout(fd_, 10'000);
    if (sockets::Connect(fd_, "127.0.0.1", SERVER_PORT, 5000)) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
}

bool RawClient::ReadExact(std::uint8_t* data, std::size_t length,
                          std::chrono::steady_clock::time_point deadline) {
  std::vector<bool> ready;
  std::size_t got = 0;
  while (got < length) {
    // Rounds down: with 0.9 ms left this is 0 and the read fails, even if part of the data has
    // arrived.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    const auto waited = sockets::WaitReadable({&fd_, 1}, ready, static_cast<int>(left.count()));
    if (waited == sockets::WaitResult::TimedOut) continue;
    if (waited != sockets::WaitResult::Ready) return false;
    const std::ptrdiff_t n = sockets::Recv(fd_, data + got, length - got);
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
    // Tested only after the size field is consumed. Another ReadUntil after this return would take
    // payload bytes for a kind.
    if (got == kind) return true;
    const std::int32_t size = ReadInt32LE(field);
    // A list's size counts two-byte units, a results size counts bytes: 5 means 10 bytes or 5.
    std::vector<std::uint8_t> payload(
        static_cast<std::size_t>(got == MSG_ITEM_LIST ? 2 * size : size));
    if (!ReadExact(payload.data(), payload.size(), deadline)) return false;
  }
}

bool RawClient::Send(const std::vector<std::uint8_t>& bytes) {
  return sockets::SendAll(fd_, bytes.data(), bytes.size());
}

void RawClient::Close(bool reset) {
  if (reset) {
    sockets::CloseWithReset(fd_);
  } else {
    sockets::Close(fd_);
  }
  // Forgetting the descriptor keeps a later Close or the destructor from closing a reused number.
  fd_ = sockets::kNoSocket;
}
