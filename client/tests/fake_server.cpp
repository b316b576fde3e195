/*
 * Listens on a loopback port, keeps at most one accepted client at a time and exchanges raw bytes
 * with it. AcceptClient must succeed before the sending and reading methods have a connection to
 * work on. A wait becomes one fixed deadline, so several short receives share a single time
 * budget. The free functions at the end build the byte sequences that tests send or compare
 * against.
 */
#include "fake_server.h"

#include <gtest/gtest.h>

#include <thread>

#include "wire.h"

namespace {

// Clamps a passed deadline to 0 so that no negative timeout reaches the wait; 0.9 ms left also
// gives 0.
int MillisLeft(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

bool WaitReadable(sockets::SocketFd fd, std::chrono::steady_clock::time_point deadline) {
  std::vector<bool> ready;
  return sockets::WaitReadable({&fd, 1}, ready, MillisLeft(deadline)) == sockets::WaitResult::Ready;
}

}  // namespace

FakeServer::FakeServer() {
  listener_ = sockets::CreateTcp();
  if (listener_ == sockets::kNoSocket || !sockets::Bind(listener_, "127.0.0.1", SERVER_PORT) ||
      !sockets::Listen(listener_, 4)) {
    ADD_FAILURE() << "fake server cannot listen on 127.0.0.1:8888";
  }
}

FakeServer::~FakeServer() {
  CloseClient();
  sockets::Close(listener_);
}

bool FakeServer::AcceptClient(std::chrono::milliseconds wait) {
  if (!WaitReadable(listener_, std::chrono::steady_clock::now() + wait)) return false;
  // The previous client is dropped only once a new one is waiting, so a timeout leaves the current
  // connection as it was.
  CloseClient();
  sockets::Peer peer;
  client_ = sockets::Accept(listener_, &peer);
  return client_ != sockets::kNoSocket;
}

void FakeServer::Send(const Bytes& bytes) {
  ASSERT_EQ(sockets::Send(client_, bytes.data(), bytes.size()),
            static_cast<std::ptrdiff_t>(bytes.size()));
}

void FakeServer::SendByteByByte(const Bytes& bytes) {
  for (std::uint8_t byte : bytes) {
    ASSERT_EQ(sockets::Send(client_, &byte, 1), 1);
    // Lets the client see each byte in a receive of its own.
    std::this_thread::sleep_for(1ms);
  }
}

Bytes FakeServer::Read(std::size_t count, std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  Bytes bytes(count);
  std::size_t got = 0;
  while (got < count && WaitReadable(client_, deadline)) {
    // Asks only for what is still missing, so later bytes stay in the stream for the next Read.
    const std::ptrdiff_t n = sockets::Recv(client_, bytes.data() + got, count - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

bool FakeServer::WaitClientClosed(std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  std::uint8_t scratch[256];
  while (WaitReadable(client_, deadline)) {
    if (sockets::Recv(client_, scratch, sizeof scratch) <= 0) return true;
  }
  return false;
}

void FakeServer::CloseClient() {
  sockets::Close(client_);
  client_ = sockets::kNoSocket;
}

Bytes Int32(std::int32_t value) {
  // Low byte first: 0x1234 becomes 34 12 00 00, and -1 becomes four FF bytes.
  const auto v = static_cast<std::uint32_t>(value);
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
          static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

Bytes TextPayload(std::u16string_view units) {
  Bytes bytes;
  for (char16_t unit : units) {
    // The cast keeps the low eight bits, so a negative intermediate wraps modulo 256.
    bytes.push_back(static_cast<std::uint8_t>(~(unit & 0xFF) - kScrambleConstant));
    bytes.push_back(static_cast<std::uint8_t>(~(unit >> 8) - kScrambleConstant));
  }
  bytes.insert(bytes.end(), {0, 0});
  return bytes;
}

Bytes ItemListMessage(std::u16string_view units) {
  // The size counts UTF-16 units with the zero unit: "A^B^" announces 5, and 10 payload bytes
  // follow.
  return Concat({Int32(MSG_ITEM_LIST), Int32(static_cast<std::int32_t>(units.size() + 1)),
                 TextPayload(units)});
}

Bytes ResultsMessage(std::u16string_view units) {
  const Bytes payload = TextPayload(units);
  // Here the size is in bytes: "A^" announces 6.
  return Concat({Int32(MSG_RESULTS), Int32(static_cast<std::int32_t>(payload.size())), payload});
}
