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
  // Moves every ballot completed in buffer_ into `names` (unless discarding).
  void TakeBallots(std::vector<std::u16string>& names);

  // The current ballot's bytes so far (never more than kMaxBallotBytes).
  ByteBuffer buffer_;
  // Readable bytes already searched for the zero unit; always even.
  std::size_t scanned_ = 0;
  // The current ballot is too long: drop it up to its zero unit.
  bool discarding_ = false;
};
