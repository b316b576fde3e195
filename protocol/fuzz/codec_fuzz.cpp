// The client's text decoding must take any bytes, and what the server builds
// must decode to exactly the names it was built from.
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "wire.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::u16string text = DecodeTextPayload(data, size);
  Require(text.size() <= size / 2 && text.find(u'\0') == std::u16string::npos);
  const std::vector<std::u16string> segments = SplitSegments(text);
  if (size >= 4) {
    ReadInt32LE(data);
  }

  // The input as code units, cut into item names at every separator or zero.
  std::vector<std::u16string> names(1);
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    const auto unit = static_cast<char16_t>(data[i] | data[i + 1] << 8);
    if (unit == kSeparator || unit == 0) {
      names.emplace_back();
    } else {
      names.back() += unit;
    }
  }
  std::erase_if(names, [](const std::u16string& name) { return name.empty(); });
  const std::vector<std::uint8_t> list = BuildItemListPayload(names);
  Require(SplitSegments(DecodeTextPayload(list.data(), list.size())) == names);
  if (!names.empty()) {
    const std::vector<std::uint8_t> ballot = BuildBallot(names.front());
    Require(DecodeTextPayload(ballot.data(), ballot.size()) == names.front());
  }
  return 0;
}
