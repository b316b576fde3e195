/*
 * Tables of input and expected output for SpokenName and SpokenText, which turn on-screen text
 * into what speech should say. Each row is compared whole, and a failure names the row by its
 * index from 0.
 */
#include "spoken_name.h"

#include <gtest/gtest.h>

TEST(SpokenName, DropsOnlyTheColonThatEndsAPhrase) {
  const struct {
    std::u16string_view text, spoken;
  } cases[] = {
      {u"服务器IP地址：", u"服务器IP地址"},
      {u"输入新投票的项目名称：", u"输入新投票的项目名称"},
      {u"结果如下:", u"结果如下"},
      {u"投票项目列表(投票已全部结束,结果如下:)", u"投票项目列表(投票已全部结束,结果如下)"},
      {u"Name : ", u"Name"},
      {u"当前在线人数:0", u"当前在线人数:0"},
      {u"Tea (票数:1)", u"Tea (票数:1)"},
      {u"投票项目列表(准备开始,倒数5秒)", u"投票项目列表(准备开始,倒数5秒)"},
      {u":", u""},
      {u"", u""},
  };
  for (const auto& c : cases) EXPECT_TRUE(SpokenName(c.text) == c.spoken) << &c - cases;
}

// Brackets and colons turn into spaces or vanish at the ends, so Tea (票数:1) gives Tea 票数 1, while
// commas, exclamation marks and the single full stops in v1.2 Tea. stay.
TEST(SpokenText, LeavesOutTheMarksSpeechReadsOut) {
  const struct {
    std::u16string_view text, spoken;
  } cases[] = {
      {u"Tea (票数:1)", u"Tea 票数 1"},
      {u"投票进行中..", u"投票进行中"},
      {u"当前在线人数:1", u"当前在线人数 1"},
      {u"投票项目列表(已连接,正在等待服务端设置投票项目中..)",
       u"投票项目列表 已连接,正在等待服务端设置投票项目中"},
      {u"投票项目列表(投票已全部结束,结果如下:)", u"投票项目列表 投票已全部结束,结果如下"},
      {u"再点击“投票”!", u"再点击投票!"},
      {u"投票已结束,结果已发往客户端!", u"投票已结束,结果已发往客户端!"},
      {u"v1.2 Tea.", u"v1.2 Tea."},
      {u"等待…", u"等待"},
      {u"（全角）：", u"全角"},
      {u" ( ) ", u""},
      {u"Coffee (票数:0)\nTea (票数:1)\n", u"Coffee 票数 0\nTea 票数 1\n"},  // a box's lines
  };
  for (const auto& c : cases) EXPECT_TRUE(SpokenText(c.text) == c.spoken) << &c - cases;
}
