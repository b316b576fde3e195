// The words a screen reader gets for a label, a heading or a caption: the
// text without a colon that ends a phrase (at the end, or before a closing
// parenthesis), which speech would read out as the word "colon"
// («服务器IP地址：» is «服务器IP地址»). Other colons («票数:1») stay; the text
// on screen is not changed.
#pragma once

#include <string>
#include <string_view>

std::u16string SpokenName(std::u16string_view text);
