// The words a screen reader gets for what is on screen; the text on screen is
// not changed.
#pragma once

#include <string>
#include <string_view>

// A label, a heading or a caption: the text without a colon that ends a
// phrase (at the end, or before a closing parenthesis), which speech would
// read out as the word "colon" («服务器IP地址：» is «服务器IP地址»). Other
// colons («票数:1») stay.
std::u16string SpokenName(std::u16string_view text);

// A text made for the ear: also without the marks speech reads out as words
// and a listener does not need. Brackets and colons part words with a blank,
// dots that trail off and quotation marks go: «Tea (票数:1)» is «Tea 票数 1»,
// «投票进行中..» is «投票进行中». One dot stays («v1.2», «Tea.»).
std::u16string SpokenText(std::u16string_view text);
