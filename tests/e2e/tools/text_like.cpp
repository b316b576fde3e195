// Judges a text read from the screen by OCR against the text expected there.
// Usage: tessel_e2e_text_like <expected> <read> [minimum share, default 0.8]
//
// Blanks are ignored (the recogniser puts them between Chinese glyphs). When
// the expected text holds numbers (runs of digits and dots), the read text must
// hold the same numbers in the same order: the recogniser reads digits
// reliably, so a wrong count or address fails. (A text without numbers is not
// held to this: "!" is often read as "1!".) For the
// rest, the longest common subsequence of characters must cover at least the
// given share of the expected text, which tolerates a misread glyph or two.
// Exit status 0 when the texts match, 1 otherwise (with the reason on stderr).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Code points of a UTF-8 text without its blanks; a broken sequence counts
// one byte as one character, which only lowers the match.
std::vector<char32_t> Characters(const std::string& text) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    int length = lead < 0x80           ? 1
                 : (lead >> 5) == 0x6  ? 2
                 : (lead >> 4) == 0xE  ? 3
                 : (lead >> 3) == 0x1E ? 4
                                       : 1;
    if (i + length > text.size()) length = 1;
    char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length; ++k)
      cp = cp << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += length;
    if (cp != U' ' && cp != U'\t' && cp != U'\n' && cp != U'\r' && cp != U'\f') out.push_back(cp);
  }
  return out;
}

std::vector<std::string> Numbers(const std::vector<char32_t>& text) {
  std::vector<std::string> numbers;
  std::string run;
  auto flush = [&] {
    while (!run.empty() && run.back() == '.') run.pop_back();
    while (!run.empty() && run.front() == '.') run.erase(run.begin());
    if (!run.empty()) numbers.push_back(run);
    run.clear();
  };
  for (char32_t c : text) {
    if ((c >= U'0' && c <= U'9') || c == U'.') {
      run += static_cast<char>(c);
    } else {
      flush();
    }
  }
  flush();
  return numbers;
}

std::size_t CommonSubsequence(const std::vector<char32_t>& a, const std::vector<char32_t>& b) {
  std::vector<std::size_t> row(b.size() + 1, 0);
  for (char32_t x : a) {
    std::size_t diagonal = 0;
    for (std::size_t j = 0; j < b.size(); ++j) {
      const std::size_t above = row[j + 1];
      row[j + 1] = x == b[j] ? diagonal + 1 : std::max(row[j + 1], row[j]);
      diagonal = above;
    }
  }
  return row.back();
}

std::string Join(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : " ") + p;
  return "[" + out + "]";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: %s <expected> <read> [minimum share]\n", argv[0]);
    return 2;
  }
  const std::vector<char32_t> expected = Characters(argv[1]);
  const std::vector<char32_t> read = Characters(argv[2]);
  const double minimum = argc == 4 ? std::atof(argv[3]) : 0.8;
  if (!Numbers(expected).empty() && Numbers(expected) != Numbers(read)) {
    std::fprintf(stderr, "numbers differ: expected %s, read %s\n", Join(Numbers(expected)).c_str(),
                 Join(Numbers(read)).c_str());
    return 1;
  }
  const double share = expected.empty()
                           ? (read.empty() ? 1.0 : 0.0)
                           : double(CommonSubsequence(expected, read)) / expected.size();
  // Extra characters count against the match as well.
  const double extra = read.size() > expected.size() && !expected.empty()
                           ? double(read.size() - expected.size()) / expected.size()
                           : 0.0;
  if (share - extra < minimum) {
    std::fprintf(stderr, "texts differ: %.2f of the expected text read, %.2f extra\n", share,
                 extra);
    return 1;
  }
  return 0;
}
