// A stand-in for TesselServer on 127.0.0.1:8888 (inside the test's own
// network namespace): accepts one client, writes raw bytes in whatever split
// a test wants, and reads what the client sends.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "socket_ops.h"

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

class FakeServer {
 public:
  FakeServer();  // listening; a failure is reported to the running test
  ~FakeServer();
  FakeServer(const FakeServer&) = delete;
  FakeServer& operator=(const FakeServer&) = delete;

  bool AcceptClient(std::chrono::milliseconds wait = 5s);
  // One write call per Send.
  void Send(const Bytes& bytes);
  void SendByteByByte(const Bytes& bytes);
  // Up to `count` bytes: fewer when the deadline passes or the client closes.
  Bytes Read(std::size_t count, std::chrono::milliseconds wait = 5s);
  // True once the client has closed its end (everything it sent is dropped).
  bool WaitClientClosed(std::chrono::milliseconds wait = 5s);
  void CloseClient();

 private:
  sockets::SocketFd listener_ = sockets::kNoSocket;
  sockets::SocketFd client_ = sockets::kNoSocket;
};

// Wire pieces, built here independently of the client's own code.
Bytes Int32(std::int32_t value);
Bytes Concat(std::initializer_list<Bytes> parts);
// `units` plus the zero unit as UTF-16LE, all but the last two bytes scrambled.
Bytes TextPayload(std::u16string_view units);
Bytes ItemListMessage(std::u16string_view units);  // header (N units) and payload
Bytes ResultsMessage(std::u16string_view units);   // header (L bytes) and payload
