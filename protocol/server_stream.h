// The client's reader of what the server sends: a stream of messages, framed
// by their sizes whatever way TCP splits or joins them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "byte_buffer.h"

// Larger size fields mean the peer does not speak this protocol.
inline constexpr std::int64_t kMaxPayloadBytes = 64LL * 1024 * 1024;

struct ServerMessage {
  std::int32_t kind = 0;
  // For MSG_ITEM_LIST and MSG_RESULTS the payload exactly as received
  // (still scrambled): 2N bytes for a list, L bytes for results. Empty otherwise.
  std::vector<std::uint8_t> payload;
  // True when the payload could not be allocated; the message was skipped.
  bool outOfMemory = false;
};

class ServerStreamParser {
 public:
  // Appends received bytes; complete messages become available from Next().
  void Feed(const std::uint8_t* data, std::size_t length);
  // The next complete message, in stream order; false when none is complete
  // yet or the stream is broken.
  bool Next(ServerMessage& message);
  // A size field was negative or above kMaxPayloadBytes: the connection must be dropped.
  bool Broken() const { return broken_; }

 private:
  // Moves arrived payload bytes into the message being read; true once it is whole.
  bool TakePayloadBytes();

  ByteBuffer buffer_;
  bool broken_ = false;
  // The message whose payload is being read, and how many of its bytes are still to come.
  bool inPayload_ = false;
  ServerMessage pending_;
  std::int64_t remaining_ = 0;
  // Payload bytes of a message that could not be allocated, still to be dropped.
  std::int64_t skipping_ = 0;
};
