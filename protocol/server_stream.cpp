/*
 * Cuts a buffered byte stream into messages. Feed() stores bytes and Next() parses them by state:
 * it drops a skipped payload, fills a started one, or reads a header. The state lives in members,
 * so Next() can return false at a shortage and resume after more input.
 */
#include "server_stream.h"

#include <algorithm>
#include <new>
#include <utility>

#include "wire.h"

void ServerStreamParser::Feed(const std::uint8_t* data, std::size_t length) {
  if (!broken_) {
    buffer_.Append(data, length);
  }
}

bool ServerStreamParser::Next(ServerMessage& message) {
  while (!broken_) {
    // Comes before the header is read: leftover payload bytes would otherwise be taken for a kind.
    if (skipping_ > 0) {
      const auto n = static_cast<std::size_t>(
          std::min<std::int64_t>(skipping_, static_cast<std::int64_t>(buffer_.Readable())));
      buffer_.Retrieve(n);
      skipping_ -= static_cast<std::int64_t>(n);
      if (skipping_ > 0) {
        return false;
      }
    }
    if (inPayload_) {
      if (!TakePayloadBytes()) {
        return false;
      }
      message = std::exchange(pending_, ServerMessage{});
      inPayload_ = false;
      return true;
    }
    if (buffer_.Readable() < 4) {
      return false;
    }
    const std::int32_t kind = buffer_.PeekInt32();
    if (kind != MSG_ITEM_LIST && kind != MSG_RESULTS) {
      buffer_.Retrieve(4);
      message = ServerMessage{};
      message.kind = kind;
      return true;
    }
    // The kind is still in the buffer, so a header cut after 4 to 7 bytes is read again from its
    // start.
    if (buffer_.Readable() < 8) {
      return false;
    }
    const std::int32_t size = buffer_.PeekInt32(4);
    // A list counts code units, results count bytes.
    const std::int64_t bytes = kind == MSG_ITEM_LIST ? 2 * std::int64_t{size} : size;
    if (size < 0 || bytes > kMaxPayloadBytes) {
      broken_ = true;
      buffer_.RetrieveAll();
      return false;
    }
    buffer_.Retrieve(8);
    pending_ = ServerMessage{};
    pending_.kind = kind;
    remaining_ = bytes;
    inPayload_ = true;
  }
  return false;
}

bool ServerStreamParser::TakePayloadBytes() {
  auto& payload = pending_.payload;
  const auto n = static_cast<std::size_t>(
      std::min<std::int64_t>(remaining_, static_cast<std::int64_t>(buffer_.Readable())));
  try {
    // Grow with what has arrived, never beyond the announced size: a header
    // alone must not make us hold its whole claim.
    const std::size_t need = payload.size() + n;
    if (need > payload.capacity()) {
      const auto total = payload.size() + static_cast<std::size_t>(remaining_);
      // With 10 bytes announced, 3 held at capacity 3 and 1 arriving, this reserves min(max(4, 6),
      // 10) = 6.
      payload.reserve(std::min(std::max(need, 2 * payload.capacity()), total));
    }
    payload.insert(payload.end(), buffer_.Peek(), buffer_.Peek() + n);
  } catch (const std::bad_alloc&) {
    // The swap frees the memory, where clear() would keep the capacity. The arrived bytes are
    // still in buffer_, so skipping_ counts them too.
    std::vector<std::uint8_t>().swap(payload);
    pending_.outOfMemory = true;
    skipping_ = remaining_;
    remaining_ = 0;
    return true;
  }
  buffer_.Retrieve(n);
  remaining_ -= static_cast<std::int64_t>(n);
  return remaining_ == 0;
}
