/*
 * Builds the spoken form of a text in up to two passes and keeps no state between calls.
 * SpokenText starts from what SpokenName returns, so colons that end a phrase are gone before the
 * colons left over are turned into blanks. Each pass writes a new string and never changes its
 * input.
 */
#include "spoken_name.h"

namespace {

bool IsColon(char16_t c) { return c == u':' || c == u'：'; }
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'　'; }
bool IsClosing(char16_t c) { return c == u')' || c == u'）'; }
bool IsBracket(char16_t c) {
  return c == u'(' || c == u'（' || IsClosing(c) || c == u'[' || c == u']' || c == u'【' ||
         c == u'】';
}
bool IsQuote(char16_t c) { return c == u'"' || c == u'“' || c == u'”' || c == u'「' || c == u'」'; }
bool IsDot(char16_t c) { return c == u'.' || c == u'。'; }

}  // namespace

std::u16string SpokenName(std::u16string_view text) {
  std::u16string name;
  name.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (IsColon(text[i])) {
      std::size_t next = i + 1;
      while (next < text.size() && IsBlank(text[next])) ++next;
      // With «IP： ）» the blanks before and after the colon go with it, which leaves «IP）».
      if (next == text.size() || IsClosing(text[next])) {
        while (!name.empty() && IsBlank(name.back())) name.pop_back();
        i = next - 1;  // the blanks after it go too
        continue;
      }
    }
    name += text[i];
  }
  return name;
}

std::u16string SpokenText(std::u16string_view text) {
  const std::u16string name = SpokenName(text);
  std::u16string spoken;
  spoken.reserve(name.size());
  bool gap = false;  // words to part before the next one
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char16_t c = name[i];
    // Looks at the neighbours in `name`, not in `spoken`, so the last dot of a run still sees the
    // one before it and goes too.
    if (c == u'…' || (IsDot(c) && ((i + 1 < name.size() && IsDot(name[i + 1])) ||
                                   (i > 0 && IsDot(name[i - 1]))))) {
      continue;
    }
    if (IsQuote(c)) continue;
    if (c == u'\n') {  // a line ends its words
      gap = false;
      spoken += c;
      continue;
    }
    if (IsBracket(c) || IsColon(c) || IsBlank(c)) {
      gap = true;
      continue;
    }
    // The blank waits for the next word, so « (» gives one blank and a closing bracket at the end
    // gives none.
    if (gap && !spoken.empty()) spoken += u' ';
    gap = false;
    spoken += c;
  }
  return spoken;
}
