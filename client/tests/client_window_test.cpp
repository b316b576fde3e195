// The client window: start-up state, connect refusals, connect and
// disconnect, and how closing ends the receive thread.
#include <gtest/gtest.h>

#include <thread>

#include "client_dlg.h"
#include "client_test_support.h"
#include "message_box.h"
#include "wire.h"

TEST(ClientWindow, StartsNotConnected) {
  CTesselClientDlg dlg;
  TestDriver::Run(dlg, [](TestDriver& d) {
    EXPECT_EQ(d.WindowCaption(), u"小型网络Tessel客户端");
    EXPECT_EQ(d.Heading(IDC_ITEMS), kNotConnected);
    EXPECT_EQ(d.Text(IDC_SERVER_ADDRESS), u"0.0.0.0");
    EXPECT_EQ(d.Text(IDC_PORT), u"8888");
    EXPECT_FALSE(d.Enabled(IDC_PORT));
    EXPECT_TRUE(d.Enabled(IDC_CONNECT));
    EXPECT_FALSE(d.Enabled(IDC_DISCONNECT));
    EXPECT_FALSE(d.Enabled(IDC_VOTE));
  });
}

struct RefusedConnect {
  const char* name;
  std::u16string address;  // typed into the address control
  std::u16string port;     // written into the port edit
  std::u16string message;
};

void PrintTo(const RefusedConnect& c, std::ostream* os) { *os << c.name; }

class ClientConnectRefused : public testing::TestWithParam<RefusedConnect> {};

// Nothing listens in the test's namespace.
TEST_P(ClientConnectRefused, ShowsMessageAndStaysNotConnected) {
  const RefusedConnect& c = GetParam();
  CTesselClientDlg dlg;
  TestDriver::Run(dlg, [&](TestDriver& d) {
    if (!c.address.empty()) d.TypeKeys(IDC_SERVER_ADDRESS, c.address);
    d.SetText(IDC_PORT, c.port);
    d.Click(IDC_CONNECT);
    const auto box = d.WaitMessageBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text, c.message);
    EXPECT_EQ(box->caption, ProgramName());
    EXPECT_EQ(box->icon, MB_ICONEXCLAMATION);
    EXPECT_EQ(box->ownerTemplateId, IDD_TESSELCLIENT_DIALOG);
    d.Answer(*box);
    EXPECT_TRUE(d.Enabled(IDC_SERVER_ADDRESS));
    EXPECT_TRUE(d.Enabled(IDC_CONNECT));
    EXPECT_EQ(d.Heading(IDC_ITEMS), kNotConnected);
  });
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClientConnectRefused,
    testing::Values(RefusedConnect{"EmptyAddress", u"", u"8888", u"请输入IP地址!"},
                    RefusedConnect{"PortNotANumber", u"127.0.0.1", u"88a8", u"请使用正确的端口号!"},
                    RefusedConnect{"NothingListens", u"127.0.0.1", u"8888",
                                   u"连接失败,请检测IP地址以及端口号是否正确!"},
                    // The low 16 bits of 65536 are port 0.
                    RefusedConnect{"PortZero", u"127.0.0.1", u"65536",
                                   u"连接失败,请检测IP地址以及端口号是否正确!"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ClientWindow, DisconnectWhileNotConnected) {
  CTesselClientDlg dlg;
  TestDriver::Run(dlg, [&](TestDriver& d) {
    // Timer 2 follows the connected flag only every 500 ms, so 1004 can still
    // be enabled just after a loss.
    d.OnUiThread([&] { dlg.EnableDlgItem(IDC_DISCONNECT, TRUE); });
    d.Click(IDC_DISCONNECT);
    EXPECT_TRUE(AnswerBox(d, u"还未连接!"));
  });
}

TEST(ClientWindow, ConnectsToServer) {
  FakeServer server;
  CTesselClientDlg dlg;
  TestDriver::Run(dlg, [&](TestDriver& d) {
    ClickConnect(d);
    const auto box = d.WaitMessageBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text, u"连接成功!");
    EXPECT_EQ(box->caption, u"提示");
    EXPECT_EQ(box->icon, 0u);
    EXPECT_EQ(box->buttons, MB_OK);
    EXPECT_EQ(box->ownerTemplateId, IDD_TESSELCLIENT_DIALOG);
    EXPECT_FALSE(d.Enabled(IDC_SERVER_ADDRESS));
    EXPECT_FALSE(d.Enabled(IDC_CONNECT));
    EXPECT_EQ(d.Heading(IDC_ITEMS), kConnected);
    ASSERT_TRUE(server.AcceptClient());
    d.Answer(*box);
    // Timer 2 runs every 500 ms from here.
    EXPECT_TRUE(WaitDisconnectLit(d));

    // 1003 is disabled while connected; should it be clicked all the same, its
    // handler refuses.
    d.OnUiThread([&] { dlg.EnableDlgItem(IDC_CONNECT, TRUE); });
    d.Click(IDC_CONNECT);
    EXPECT_TRUE(AnswerBox(d, u"请勿重复连接!"));
  });
}

TEST(ClientWindow, DisconnectReturnsToNotConnected) {
  RunConnected([&](TestDriver& d, FakeServer& server) {
    server.Send(ItemListMessage(u"A^"));
    ASSERT_TRUE(d.WaitUntil([&] { return d.Rows(IDC_ITEMS).size() == 1; }));
    ASSERT_TRUE(WaitDisconnectLit(d));

    d.Click(IDC_DISCONNECT);
    const auto box = d.WaitMessageBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text, u"断开成功!");
    EXPECT_TRUE(d.Enabled(IDC_SERVER_ADDRESS));
    EXPECT_TRUE(d.Enabled(IDC_CONNECT));
    EXPECT_EQ(d.Heading(IDC_ITEMS), kNotConnected);
    EXPECT_TRUE(d.Rows(IDC_ITEMS).empty());
    d.Answer(*box);
    EXPECT_TRUE(server.WaitClientClosed());
    EXPECT_TRUE(d.WaitUntil([&] { return !d.Enabled(IDC_DISCONNECT); }, kButtonTimerWait));
    // The receive thread ends quietly: a loss message would follow at once.
    EXPECT_FALSE(d.WaitMessageBox(500ms));
    EXPECT_EQ(CountBoxes(d, kLost), 0u);
  });
}

// The receive thread of a disconnected connection may still be counting
// down; a new connection must not be changed by it.
TEST(ClientWindow, ReconnectDuringOldCountdown) {
  RunConnected([&](TestDriver& d, FakeServer& server) {
    const auto startAt = TestDriver::Clock::now();
    server.Send(Int32(MSG_VOTE_START));
    ASSERT_TRUE(d.WaitUntil([&] { return d.Heading(IDC_ITEMS) != kConnected; }));
    ASSERT_TRUE(WaitDisconnectLit(d));
    d.Click(IDC_DISCONNECT);
    ASSERT_TRUE(AnswerBox(d, u"断开成功!"));
    ASSERT_TRUE(ConnectTo(d, server));
    const std::size_t beeps = CountBeeps(d, kSimpleBeep);

    server.Send(ItemListMessage(u"A^B^"));
    ASSERT_TRUE(d.WaitUntil([&] { return d.Rows(IDC_ITEMS).size() == 2; }));
    // Only once the old countdown would have ended does its absence show.
    std::this_thread::sleep_until(startAt + 7s);
    EXPECT_EQ(d.Heading(IDC_ITEMS), kConnected);
    EXPECT_EQ(d.Rows(IDC_ITEMS).size(), 2u);
    EXPECT_FALSE(d.Enabled(IDC_VOTE));
    EXPECT_EQ(CountBeeps(d, kSimpleBeep), beeps);
  });
}

TEST(ClientWindow, CloseDuringCountdownEndsAtOnce) {
  RunConnected([&](TestDriver& d, FakeServer& server) {
    server.Send(Int32(MSG_VOTE_START));
    ASSERT_TRUE(WaitCountdownStarted(d));
    d.CloseDialog();
    ASSERT_TRUE(d.WaitUntil([&] { return d.OpenDialogCount() == 0; }));
    // The close joined the receive thread: had it waited for the countdown,
    // all five beeps would have sounded.
    EXPECT_LT(CountBeeps(d, kSimpleBeep), 5u);
    EXPECT_TRUE(server.WaitClientClosed());
  });
}

// Enter never ends the program: in the address field it connects (here the
// empty address is refused, which shows Connect ran), on a button it presses
// that button, elsewhere it does nothing.
struct EnterCase {
  const char* name;
  int focus;
  std::u16string_view message;  // empty: nothing happens
};

void PrintTo(const EnterCase& c, std::ostream* os) { *os << c.name; }

class ClientEnter : public testing::TestWithParam<EnterCase> {};

TEST_P(ClientEnter, ActsOnTheFocusedControl) {
  const EnterCase& c = GetParam();
  CTesselClientDlg dlg;
  TestDriver::Run(dlg, [&](TestDriver& d) {
    d.Focus(c.focus);
    ASSERT_TRUE(d.HasFocus(c.focus));
    d.PressEnter();
    if (c.message.empty()) {
      EXPECT_FALSE(d.WaitMessageBox(500ms));
    } else {
      EXPECT_TRUE(AnswerBox(d, c.message));
    }
    EXPECT_EQ(d.OpenDialogCount(), 1);
    EXPECT_TRUE(d.Enabled(IDC_CONNECT));
  });
}

INSTANTIATE_TEST_SUITE_P(Cases, ClientEnter,
                         testing::Values(EnterCase{"Address", IDC_SERVER_ADDRESS, u"请输入IP地址!"},
                                         EnterCase{"ConnectButton", IDC_CONNECT, u"请输入IP地址!"},
                                         EnterCase{"List", IDC_ITEMS, u""}),
                         [](const auto& info) { return std::string(info.param.name); });
