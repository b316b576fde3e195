// The client window as a keyboard and screen-reader user meets it: keys
// that must not end a round, where the keyboard goes, what assistive
// technology is offered, and the busy cursor during a connect.
#include <gtest/gtest.h>

#include "client_test_support.h"
#include "socket_ops.h"
#include "wire.h"

namespace {

enum class Before { NotConnected, Connected, VotingOpen, BoxOpen };

struct EscapeCase {
  const char* name;
  Before before;
};

void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.name; }

class ClientEscape : public testing::TestWithParam<EscapeCase> {};

// Escape does nothing in the main window: a box open is closed by it, the
// window is not. Only the close box ends the program, through its handler.
TEST_P(ClientEscape, NeverEndsTheWindow) {
  const EscapeCase& c = GetParam();
  FakeServer server;
  CTesselClientDlg dlg;
  TestDriver::Run(dlg, [&](TestDriver& d) {
    const bool connected = c.before == Before::Connected || c.before == Before::VotingOpen;
    if (connected) {
      ASSERT_TRUE(ConnectTo(d, server));
    }
    if (c.before == Before::VotingOpen) {
      server.Send(Concat({ItemListMessage(u"A^"), Int32(MSG_VOTE_START)}));
      ASSERT_TRUE(d.WaitUntil([&] { return d.Heading(IDC_ITEMS) == kVotingOpen; }, kCountdownWait));
    }
    if (c.before == Before::BoxOpen) {
      d.Click(IDC_CONNECT);
      ASSERT_TRUE(d.WaitMessageBox());
      d.PressEscape();
      ASSERT_TRUE(d.WaitUntil([&] { return d.OpenMessageBoxes().empty(); }));
    }
    // One Escape more than anything open needs.
    d.PressEscape();
    EXPECT_FALSE(d.WaitUntil([&] { return d.OpenDialogCount() == 0; }, 500ms));
    EXPECT_TRUE(d.OpenMessageBoxes().empty());
    if (connected) {
      EXPECT_FALSE(server.WaitClientClosed(200ms));
      EXPECT_FALSE(d.Enabled(IDC_CONNECT));
    }
    if (c.before == Before::VotingOpen) {
      EXPECT_TRUE(d.Enabled(IDC_VOTE));
    }

    d.CloseDialog();
    EXPECT_TRUE(d.WaitUntil([&] { return d.OpenDialogCount() == 0; }));
    if (connected) {
      EXPECT_TRUE(server.WaitClientClosed());
    }
  });
}

INSTANTIATE_TEST_SUITE_P(Cases, ClientEscape,
                         testing::Values(EscapeCase{"NotConnected", Before::NotConnected},
                                         EscapeCase{"Connected", Before::Connected},
                                         EscapeCase{"VotingOpen", Before::VotingOpen},
                                         EscapeCase{"BoxOpen", Before::BoxOpen}),
                         [](const auto& info) { return std::string(info.param.name); });

// Where the keyboard is after "投票": on the list on Windows; on Linux with
// the window itself, so that Orca reads nothing ahead of the results.
bool KeysWhereAVoteLeavesThem(TestDriver& d) {
#ifdef _WIN32
  return d.HasFocus(IDC_ITEMS);
#else
  for (const int id : {IDC_SERVER_ADDRESS, IDC_CONNECT, IDC_DISCONNECT, IDC_ITEMS, IDC_VOTE}) {
    if (d.HasFocus(id)) return false;
  }
  return true;
#endif
}

// The vote disables the focused button; the keyboard goes to neither "断开"
// nor another control that a second Enter or Space would act on before the
// results come.
TEST(ClientKeyboard, AfterVotingTheKeysActOnNothing) {
  RunConnected([&](TestDriver& d, FakeServer& server) {
    server.Send(Concat({ItemListMessage(u"A^B^"), Int32(MSG_VOTE_START)}));
    ASSERT_TRUE(d.WaitUntil([&] { return d.Enabled(IDC_VOTE); }, kCountdownWait));
    ASSERT_TRUE(WaitDisconnectLit(d));
    d.SelectRow(IDC_ITEMS, 0);
    d.Focus(IDC_VOTE);
    d.PressEnter();
    const Bytes ballot = TextPayload(u"B");
    EXPECT_EQ(server.Read(ballot.size()), ballot);
    ASSERT_TRUE(d.WaitUntil([&] { return !d.Enabled(IDC_VOTE); }));
    EXPECT_TRUE(KeysWhereAVoteLeavesThem(d));

    d.PressEnter();
    d.PressSpace();
    EXPECT_FALSE(d.WaitMessageBox(500ms)) << "a key after the vote did something";
    EXPECT_FALSE(server.WaitClientClosed(100ms));
    server.Send(ResultsMessage(u"A (票数:0)^B (票数:1)^"));
    EXPECT_TRUE(d.WaitUntil([&] { return d.Heading(IDC_ITEMS) == kResults; }));
    EXPECT_EQ(d.Rows(IDC_ITEMS), (std::vector<std::u16string>{u"B (票数:1)", u"A (票数:0)"}));

    // The next round finds the keyboard where it was.
    server.Send(Int32(MSG_VOTE_START));
    ASSERT_TRUE(d.WaitUntil([&] { return d.Enabled(IDC_VOTE); }, kCountdownWait));
    EXPECT_TRUE(KeysWhereAVoteLeavesThem(d));
  });
}

// Windows names a field by its label's whole text, colon included (MSAA's
// own rule, which this toolchain gives no way to change for Windows 7).
#ifdef _WIN32
constexpr std::u16string_view kNameEnd = u"：";
#else
constexpr std::u16string_view kNameEnd = u"";
#endif

// Every control a user reaches is named by the label beside it, without its
// colon (the list by its heading, in words made for the ear: the countdown's
// digit, the open round, the tally); the disabled port field is out of reach
// for assistive technology as for the keyboard.
TEST(ClientAccessibility, NamesAndReach) {
  FakeServer server;
  CTesselClientDlg dlg;
  TestDriver::Run(dlg, [&](TestDriver& d) {
    const AccessibleInfo address = d.Accessible(IDC_SERVER_ADDRESS);
    EXPECT_EQ(address.name, std::u16string(u"服务器IP地址") + std::u16string(kNameEnd));
    EXPECT_TRUE(address.focusable && address.editable);
    const AccessibleInfo port = d.Accessible(IDC_PORT);
    EXPECT_EQ(port.name, std::u16string(u"端口号") + std::u16string(kNameEnd));
    EXPECT_EQ(port.label, u"端口号：");
    EXPECT_FALSE(port.focusable);
    EXPECT_FALSE(port.editable);
    EXPECT_EQ(d.Accessible(IDC_ITEMS).name, u"投票项目列表 未连接");
    EXPECT_EQ(d.Accessible(IDC_CONNECT).name, u"连接");

    ASSERT_TRUE(ConnectTo(d, server));
    EXPECT_EQ(d.Accessible(IDC_ITEMS).name, u"已连接,等待投票项目");
    const AccessibleInfo connectedAddress = d.Accessible(IDC_SERVER_ADDRESS);
    EXPECT_FALSE(connectedAddress.focusable || connectedAddress.editable);
    server.Send(Int32(MSG_VOTE_START));
    EXPECT_TRUE(d.WaitUntil([&] { return d.Accessible(IDC_ITEMS).name == u"5"; }));
    EXPECT_TRUE(d.WaitUntil([&] { return d.Accessible(IDC_ITEMS).name == u"投票已经开始"; }, 10s));
    server.Send(ResultsMessage(u"A (票数:2)^B (票数:0)^"));
    EXPECT_TRUE(
        d.WaitUntil([&] { return d.Accessible(IDC_ITEMS).name == u"结果 B 票数 0 A 票数 2"; }));
  });
}

// A server that does not answer: its accept queue is full, so the connect
// waits (SYNs dropped) until the listener goes and a reset ends it.
TEST(ClientBusyCursor, ShownWhileConnectWaits) {
  const sockets::SocketFd listener = sockets::CreateTcp();
  const sockets::SocketFd filler = sockets::CreateTcp();
  ASSERT_NE(listener, sockets::kNoSocket);
  ASSERT_TRUE(sockets::Bind(listener, "127.0.0.1", 8888));
  ASSERT_TRUE(sockets::Listen(listener, 0));
  ASSERT_TRUE(sockets::Connect(filler, "127.0.0.1", 8888));

  CTesselClientDlg dlg;
  TestDriver::Run(dlg, [&](TestDriver& d) {
    EXPECT_FALSE(d.BusyCursor());
    ClickConnect(d);
    // Shown only while the UI thread is held (the driver's other calls wait for it).
    EXPECT_TRUE(d.WaitUntil([&] { return d.BusyCursor(); }));
    sockets::Close(listener);  // the next SYN gets a reset
    EXPECT_TRUE(AnswerBox(d, u"连接失败,请检测IP地址以及端口号是否正确!", 10s));
    EXPECT_FALSE(d.BusyCursor());
  });
  sockets::Close(filler);
}

}  // namespace
