// The server's ballot framing must take any bytes, never report a ballot over
// the limit, and find the same ballots whatever the receive boundaries.
#include <string>
#include <vector>

#include "ballot_framer.h"
#include "fuzz_input.h"
#include "wire.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  BallotFramer inPieces;
  std::vector<std::u16string> piecewise;
  for (const Piece& piece : PiecesOf(data, size)) {
    for (auto& name : inPieces.Feed(piece.data, piece.length)) {
      Require(name.size() < kMaxBallotBytes / 2 && name.find(u'\0') == std::u16string::npos);
      piecewise.push_back(std::move(name));
    }
  }
  BallotFramer atOnce;
  Require(atOnce.Feed(data + 1, size - 1) == piecewise);
  return 0;
}
