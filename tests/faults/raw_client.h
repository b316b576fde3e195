// One hand-driven client connection for the fault tests: reads the server's
// stream message by message, so that it can stop at any byte (between a
// header and its payload, say), and sends whatever bytes a test wants.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "socket_ops.h"

using namespace std::chrono_literals;

class RawClient {
 public:
  RawClient() = default;
  ~RawClient();
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  // Connects to 127.0.0.1:8888; `receiveBuffer` > 0 sets SO_RCVBUF first.
  bool Connect(int receiveBuffer = 0);
  // Reads until a message of `kind` has begun: for MSG_ITEM_LIST and
  // MSG_RESULTS the 8-byte header is read and its payload is not. Messages
  // before it are read whole and skipped.
  bool ReadUntil(std::int32_t kind, std::chrono::milliseconds wait = 15s);
  // Sends all of `bytes` (blocking); false if the connection failed.
  bool Send(const std::vector<std::uint8_t>& bytes);
  // With `reset` the server's next send to it fails at once.
  void Close(bool reset);

 private:
  bool ReadExact(std::uint8_t* data, std::size_t length,
                 std::chrono::steady_clock::time_point deadline);

  sockets::SocketFd fd_ = sockets::kNoSocket;
};
