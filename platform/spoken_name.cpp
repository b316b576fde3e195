#include "spoken_name.h"

namespace {

bool IsColon(char16_t c) { return c == u':' || c == u'：'; }
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'　'; }
bool IsClosing(char16_t c) { return c == u')' || c == u'）'; }

}  // namespace

std::u16string SpokenName(std::u16string_view text) {
  std::u16string name;
  name.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (IsColon(text[i])) {
      std::size_t next = i + 1;
      while (next < text.size() && IsBlank(text[next])) ++next;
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
