// The server's framing of one connection's ballots: a ballot is the bytes up
// to and including its zero code unit (a scrambled name never holds a whole
// zero unit), at most kMaxBallotBytes. A longer one is discarded up to its
// zero unit and never reported.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "byte_buffer.h"

class BallotFramer {
 public:
  // Appends received bytes and returns the unscrambled names of the ballots
  // they complete, in order.
  std::vector<std::u16string> Feed(const std::uint8_t* data, std::size_t length);
  // Forgets everything received so far (stale input between rounds).
  void Reset();

 private:
  ByteBuffer buffer_;
  bool discarding_ = false;
};
