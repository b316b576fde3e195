// Shared steps of the client window tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "client_dlg.h"
#include "client_template.h"
#include "fake_server.h"
#include "test_driver.h"

inline constexpr std::u16string_view kNotConnected = u"投票项目列表(未连接)";
inline constexpr std::u16string_view kConnected =
    u"投票项目列表(已连接,正在等待服务端设置投票项目中..)";
inline constexpr std::u16string_view kVotingOpen =
    u"投票项目列表(投票已经开始，开始选择，再点击“投票”!)";
inline constexpr std::u16string_view kResults = u"投票项目列表(投票已全部结束,结果如下:)";
inline constexpr std::u16string_view kLost = u"服务器已断开连接!";
inline constexpr UINT kSimpleBeep = 0xFFFFFFFF;
// A countdown takes five seconds.
inline constexpr std::chrono::milliseconds kCountdownWait = 10s;
// Timer 2 makes 1004 follow the connected flag every 500 ms: a few periods.
inline constexpr std::chrono::milliseconds kButtonTimerWait = 3s;

// Waits for the oldest open box and checks its text; answers it.
inline bool AnswerBox(TestDriver& d, std::u16string_view text,
                      std::chrono::milliseconds wait = TestDriver::kDefaultWait) {
  const auto box = d.WaitMessageBox(wait);
  if (!box) {
    ADD_FAILURE() << "no message box";
    return false;
  }
  EXPECT_EQ(box->text, text);
  d.Answer(*box);
  return box->text == text;
}

// Types the fake server's address and presses "连接". A reconnect finds the
// address still there, as a user does: typed again into full fields, the
// keys would go on from wherever each field's cursor was left.
inline void ClickConnect(TestDriver& d) {
  if (d.Text(IDC_SERVER_ADDRESS) != u"127.0.0.1") d.TypeKeys(IDC_SERVER_ADDRESS, u"127.0.0.1");
  d.Click(IDC_CONNECT);
}

// Connects the window to `server` and answers "连接成功!".
inline bool ConnectTo(TestDriver& d, FakeServer& server) {
  ClickConnect(d);
  if (!AnswerBox(d, u"连接成功!")) return false;
  const bool accepted = server.AcceptClient();
  EXPECT_TRUE(accepted);
  return accepted;
}

// Timer 2 lights "断开" within one period of a connect. A test that ends a
// connection waits for this first: "断开" is grey until then whatever the
// flag, so its greying would tell nothing.
inline bool WaitDisconnectLit(TestDriver& d) {
  return d.WaitUntil([&] { return d.Enabled(IDC_DISCONNECT); }, kButtonTimerWait);
}

// Once the loss box has gone, the receive thread clears the connected flag,
// and "断开" greys at the next tick of its timer: "连接" works from then on.
// Only after WaitDisconnectLit.
inline bool WaitFlagCleared(TestDriver& d) {
  return d.WaitUntil([&] { return !d.Enabled(IDC_DISCONNECT); }, kButtonTimerWait);
}

inline std::size_t CountBoxes(TestDriver& d, std::u16string_view text) {
  const auto history = d.MessageBoxHistory();
  return static_cast<std::size_t>(std::count_if(history.begin(), history.end(),
                                                [&](const auto& box) { return box.text == text; }));
}

inline std::size_t CountBeeps(TestDriver& d, UINT type) {
  const auto beeps = d.Beeps();
  return static_cast<std::size_t>(std::count(beeps.begin(), beeps.end(), type));
}

// Runs `script` on a window connected to a fake server.
inline void RunConnected(const std::function<void(TestDriver&, FakeServer&)>& script) {
  FakeServer server;
  CTesselClientDlg dlg;
  TestDriver::Run(dlg, [&](TestDriver& d) {
    if (ConnectTo(d, server)) script(d, server);
  });
}

inline bool WaitCountdownStarted(TestDriver& d) {
  return d.WaitUntil([&] { return d.Heading(IDC_ITEMS) == u"投票项目列表(准备开始,倒数5秒)"; });
}
