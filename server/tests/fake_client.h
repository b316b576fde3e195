// A small fake TesselClient on loopback for the server's in-process tests:
// connects to 127.0.0.1:8888, reads the server's messages with deadlines
// (unscrambling their payloads) and sends ballots or raw bytes.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "byte_buffer.h"
#include "socket_ops.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct ReceivedMessage {
  std::int32_t kind = 0;
  std::int32_t size = 0;  // second header field (MSG_ITEM_LIST, MSG_RESULTS)
  // The payload's code units unscrambled, its final zero unit included.
  std::u16string units;
  // When the header's and the payload's last byte arrived: on Linux the
  // kernel's receive time, so a reader that wakes late cannot shorten a gap
  // (unless it is later than the whole gap, and both come in one receive);
  // on Windows the time the receive returned.
  Clock::time_point headerAt;
  Clock::time_point payloadAt;
};

// A gap between two stamps of at least `least`, where the stamps can show it:
// on Windows a busy machine delays a receive by any amount, so a pause is
// judged there by its bytes and their order only.
testing::AssertionResult PausedFor(Clock::duration gap, std::chrono::milliseconds least);

class FakeClient {
 public:
  FakeClient() = default;
  ~FakeClient();
  FakeClient(const FakeClient&) = delete;
  FakeClient& operator=(const FakeClient&) = delete;

  // Creates the socket without connecting, arrival stamps on; `receiveBuffer`
  // > 0 sets SO_RCVBUF (a client that should fill up quickly).
  bool Open(int receiveBuffer = 0);
  // Connects (opening first if needed), retrying until the server listens.
  bool Connect(std::chrono::milliseconds wait = 5s);
  std::uint16_t LocalPort() const;

  // The next message, keep-alives included.
  std::optional<ReceivedMessage> Next(std::chrono::milliseconds wait = 5s);
  // The next message that is not a keep-alive.
  std::optional<ReceivedMessage> NextSkippingKeepAlives(std::chrono::milliseconds wait = 5s);
  // The same for several clients at once: each one's bytes are received as
  // they arrive, whatever the others wait for, so the arrival times hold for
  // all. Empty for a client that got no such message within `wait`.
  static std::vector<std::optional<ReceivedMessage>> NextOfEachSkippingKeepAlives(
      const std::vector<FakeClient*>& clients, std::chrono::milliseconds wait);
  // True when the server closes the connection within `wait`; `bytes` gets
  // the number of bytes that came before the end.
  bool WaitClosed(std::size_t* bytes, std::chrono::milliseconds wait = 5s);

  void SendBallot(std::u16string_view name);
  void SendRaw(const std::vector<std::uint8_t>& bytes);
  // Closes with a reset, so the server's next send to it fails at once.
  void Abort();
  void Close();

 private:
  // Waits for bytes, then ReceiveReady(); -1 when the deadline passed first
  // (or the wait failed).
  int ReceiveSome(Clock::time_point deadline);
  // One receive into buffer_, stamped with the arrival time of its newest
  // bytes: 1 when bytes came, 0 when the connection ended.
  int ReceiveReady();
  // The complete message at the front of buffer_, taken out; none yet if incomplete.
  std::optional<ReceivedMessage> TakeMessage();
  Clock::time_point ArrivalOf(std::size_t offset) const;  // of a readable byte

  struct Chunk {
    std::size_t bytes;  // still readable in buffer_
    Clock::time_point at;
  };

  sockets::SocketFd fd_ = sockets::kNoSocket;
  ByteBuffer buffer_;
  std::deque<Chunk> chunks_;  // the readable bytes of buffer_, by receive
};

// The unscrambled units of an item-list payload for `names` (as a client sees it).
std::u16string ItemListUnits(const std::vector<std::u16string>& names);
