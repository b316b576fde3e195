// The real client window against a server that breaks off at any byte of a
// message or floods it with kinds it does not know. After each, the window
// is back to not connected (or still showing what it should) and works with
// the next server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client_test_support.h"
#include "socket_test_ops.h"
#include "wire.h"

namespace {

Bytes Prefix(const Bytes& bytes, std::size_t length) {
  return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
}

struct BreakCase {
  const char* name;
  Bytes lastBytes;  // sent just before the server closes
};

void PrintTo(const BreakCase& c, std::ostream* os) { *os << c.name; }

class ClientServerBreaksOff : public testing::TestWithParam<BreakCase> {};

TEST_P(ClientServerBreaksOff, LossShownOnceAndNextServerWorks) {
  RunConnected([&](TestDriver& d, FakeServer& server) {
    server.Send(ItemListMessage(u"X^"));
    ASSERT_TRUE(
        d.WaitUntil([&] { return d.Rows(IDC_ITEMS) == std::vector<std::u16string>{u"X"}; }));
    ASSERT_TRUE(WaitDisconnectLit(d));
    server.Send(GetParam().lastBytes);
    server.CloseClient();

    ASSERT_TRUE(AnswerBox(d, kLost));
    EXPECT_TRUE(d.Enabled(IDC_CONNECT));
    EXPECT_EQ(d.Heading(IDC_ITEMS), kNotConnected);
    EXPECT_TRUE(d.Rows(IDC_ITEMS).empty());
    EXPECT_FALSE(d.WaitMessageBox(300ms));
    EXPECT_EQ(CountBoxes(d, kLost), 1u);

    ASSERT_TRUE(WaitFlagCleared(d));
    ASSERT_TRUE(ConnectTo(d, server));
    server.Send(ItemListMessage(u"A^B^"));
    EXPECT_TRUE(d.WaitUntil([&] {
      return d.Rows(IDC_ITEMS) == std::vector<std::u16string>{u"B", u"A"};
    }));
  });
}

const Bytes kList = ItemListMessage(u"A^B^");
const Bytes kResults = ResultsMessage(u"A (票数:2)^B (票数:0)^");

INSTANTIATE_TEST_SUITE_P(
    Cases, ClientServerBreaksOff,
    testing::Values(BreakCase{"InsideAKind", Prefix(kList, 2)},
                    BreakCase{"InsideASizeField", Prefix(kList, 6)},
                    BreakCase{"BetweenListHeaderAndPayload", Prefix(kList, 8)},
                    BreakCase{"BetweenResultsHeaderAndPayload", Prefix(kResults, 8)},
                    BreakCase{"InsideAListPayload", Prefix(kList, kList.size() - 3)},
                    BreakCase{"InsideAResultsPayload", Prefix(kResults, kResults.size() - 1)},
                    // The largest size the client accepts, and only a little of it.
                    BreakCase{
                        "AfterAnnouncing64MiB",
                        Concat({Int32(MSG_RESULTS), Int32(64 * 1024 * 1024), Bytes(1000, 0x41)})}),
    [](const auto& info) { return std::string(info.param.name); });

// Kinds no server of ours sends, 64 KiB of them in one go, and then a list:
// the client skips them all and shows the list.
TEST(ClientFaults, FloodOfUnknownKinds) {
  RunConnected([&](TestDriver& d, FakeServer& server) {
    Bytes flood;
    for (int i = 0; i < 16 * 1024; ++i) {
      const Bytes kind = Int32(0x1000 + i % 7);
      flood.insert(flood.end(), kind.begin(), kind.end());
    }
    server.Send(Concat({flood, kList}));
    EXPECT_TRUE(d.WaitUntil(
        [&] {
          return d.Rows(IDC_ITEMS) == std::vector<std::u16string>{u"B", u"A"};
        },
        10s));
    EXPECT_EQ(d.Heading(IDC_ITEMS), kConnected);
    EXPECT_EQ(CountBoxes(d, kLost), 0u);
  });
}

// A readiness wait that fails (the system refuses it) is a lost connection:
// the loss is shown at once, where a receive after the failed wait would
// block with nothing to wake it on Windows, and the next server works.
TEST(ClientFaults, AFailedWaitIsALostConnection) {
  RunConnected([&](TestDriver& d, FakeServer& server) {
    ASSERT_TRUE(WaitDisconnectLit(d));
    ASSERT_TRUE(sockets::FailWaitsOnPeerPort(SERVER_PORT));
    server.Send(Int32(MSG_KEEPALIVE));  // the receive thread waits anew after it
    const bool lost = AnswerBox(d, kLost);
    sockets::FailWaitsOnPeerPort(0);
    ASSERT_TRUE(lost);
    EXPECT_TRUE(d.Enabled(IDC_CONNECT));
    EXPECT_EQ(d.Heading(IDC_ITEMS), kNotConnected);
    EXPECT_EQ(CountBoxes(d, kLost), 1u);

    ASSERT_TRUE(WaitFlagCleared(d));
    ASSERT_TRUE(ConnectTo(d, server));
    server.Send(kList);
    EXPECT_TRUE(d.WaitUntil([&] {
      return d.Rows(IDC_ITEMS) == std::vector<std::u16string>{u"B", u"A"};
    }));
  });
}

}  // namespace
