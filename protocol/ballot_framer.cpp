#include "ballot_framer.h"

#include <algorithm>

#include "wire.h"

std::vector<std::u16string> BallotFramer::Feed(const std::uint8_t* data, std::size_t length) {
  std::vector<std::u16string> names;
  while (length > 0) {
    // Never hold more than one ballot's worth, however much arrives at once.
    const std::size_t take = std::min(length, kMaxBallotBytes - buffer_.Readable());
    buffer_.Append(data, take);
    data += take;
    length -= take;
    TakeBallots(names);
    if (buffer_.Readable() == kMaxBallotBytes) {
      // A full buffer without a zero unit: the ballot is too long. Dropping an
      // even number of bytes keeps the search aligned to its code units.
      discarding_ = true;
      buffer_.RetrieveAll();
      scanned_ = 0;
    }
  }
  return names;
}

void BallotFramer::Reset() {
  buffer_.RetrieveAll();
  scanned_ = 0;
  discarding_ = false;
}

void BallotFramer::TakeBallots(std::vector<std::u16string>& names) {
  for (;;) {
    const std::uint8_t* bytes = buffer_.Peek();
    const std::size_t readable = buffer_.Readable();
    std::size_t at = scanned_;
    while (at + 1 < readable && (bytes[at] != 0 || bytes[at + 1] != 0)) {
      at += 2;
    }
    if (at + 1 >= readable) {
      scanned_ = at;
      return;
    }
    const std::size_t ballotBytes = at + 2;
    if (!discarding_) {
      names.push_back(DecodeTextPayload(bytes, ballotBytes));
    }
    discarding_ = false;
    buffer_.Retrieve(ballotBytes);
    scanned_ = 0;
  }
}
