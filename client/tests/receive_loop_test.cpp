// The receive thread against a fake server: lists, results, the countdown,
// the ballot, the loss of the connection, and framing whatever the split.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client_dlg.h"
#include "client_test_support.h"
#include "wire.h"

using Rows = std::vector<std::u16string>;
using Clock = TestDriver::Clock;

namespace {

// Waits until the list shows `rows`.
bool WaitRows(TestDriver& d, const Rows& rows,
              std::chrono::milliseconds wait = TestDriver::kDefaultWait) {
  const bool shown = d.WaitUntil([&] { return d.Rows(IDC_ITEMS) == rows; }, wait);
  EXPECT_TRUE(shown) << "rows: " << d.Rows(IDC_ITEMS).size();
  return shown;
}

bool WaitVotingOpen(TestDriver& d) {
  return d.WaitUntil([&] { return d.Enabled(IDC_VOTE); }, kCountdownWait);
}

// Sends the start signal and follows the countdown: the headings 5, 4, 3, 2,
// 1 in order, then voting opens, a second after the last.
void ExpectCountdown(TestDriver& d, FakeServer& server) {
  const std::u16string before = d.Heading(IDC_ITEMS);
  const auto sentAt = Clock::now();
  server.Send(Int32(MSG_VOTE_START));
  std::vector<std::u16string> seen;
  Clock::time_point openedAt;
  const bool opened = d.WaitUntil(
      [&] {
        const std::u16string heading = d.Heading(IDC_ITEMS);
        if (heading != before && (seen.empty() || seen.back() != heading)) seen.push_back(heading);
        openedAt = Clock::now();
        return d.Enabled(IDC_VOTE);
      },
      kCountdownWait);
  ASSERT_TRUE(opened) << "voting did not open";
  const std::u16string last = d.Heading(IDC_ITEMS);
  if (seen.empty() || seen.back() != last) seen.push_back(last);

  std::vector<std::u16string> expected;
  for (char16_t n = u'5'; n >= u'1'; --n) {
    expected.push_back(u"投票项目列表(准备开始,倒数" + std::u16string(1, n) + u"秒)");
  }
  expected.emplace_back(kVotingOpen);
  EXPECT_EQ(seen, expected);
  // A lower bound only: how late it opens on a loaded machine is no fault.
  EXPECT_GE(openedAt - sentAt, 4500ms) << "voting opened before the five seconds were up";
}

}  // namespace

TEST(ClientReceive, ListsResultsAndEmptyList) {
  RunConnected([&](TestDriver& d, FakeServer& server) {
    server.Send(ItemListMessage(u"A^B^"));
    ASSERT_TRUE(WaitRows(d, {u"B", u"A"}));
    EXPECT_EQ(d.Heading(IDC_ITEMS), kConnected);
    EXPECT_EQ(CountBeeps(d, MB_ICONINFORMATION), 1u);

    // Voting is open and this voter has not voted: the results end it.
    server.Send(Int32(MSG_VOTE_START));
    ASSERT_TRUE(WaitVotingOpen(d));
    server.Send(ResultsMessage(u"A (票数:2)^B (票数:0)^"));
    ASSERT_TRUE(WaitRows(d, {u"B (票数:0)", u"A (票数:2)"}));
    EXPECT_EQ(d.Heading(IDC_ITEMS), kResults);
    EXPECT_FALSE(d.Enabled(IDC_VOTE));

    server.Send(Int32(MSG_ITEM_LIST_EMPTY));
    ASSERT_TRUE(WaitRows(d, {}));
    EXPECT_EQ(d.Heading(IDC_ITEMS), kResults);

    // A list after a round keeps the results heading.
    server.Send(ItemListMessage(u"C^"));
    ASSERT_TRUE(WaitRows(d, {u"C"}));
    EXPECT_EQ(d.Heading(IDC_ITEMS), kResults);
  });
}

TEST(ClientReceive, CountdownThenOneBallot) {
  RunConnected([&](TestDriver& d, FakeServer& server) {
    server.Send(ItemListMessage(u"甲^B^"));
    ASSERT_TRUE(WaitRows(d, {u"B", u"甲"}));

    // Nothing to vote for yet: the button is disabled until the countdown ends.
    ExpectCountdown(d, server);
    EXPECT_EQ(d.Heading(IDC_ITEMS), kVotingOpen);
    EXPECT_EQ(CountBeeps(d, kSimpleBeep), 5u);

    d.Click(IDC_VOTE);
    const auto box = d.WaitMessageBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text, u"请先选中列表一个投票项目,再点击“投票”按钮！");
    EXPECT_EQ(box->ownerTemplateId, IDD_TESSELCLIENT_DIALOG);
    d.Answer(*box);
    EXPECT_TRUE(d.Enabled(IDC_VOTE));

    d.SelectRow(IDC_ITEMS, 1);
    d.Click(IDC_VOTE);
    // The first bytes the server gets are the ballot: the refusal sent nothing.
    const Bytes ballot = TextPayload(u"甲");
    EXPECT_EQ(server.Read(ballot.size()), ballot);
    EXPECT_TRUE(d.WaitUntil([&] { return !d.Enabled(IDC_VOTE); }));

    server.Send(ResultsMessage(u"甲 (票数:1)^B (票数:0)^"));
    ASSERT_TRUE(WaitRows(d, {u"B (票数:0)", u"甲 (票数:1)"}));
    EXPECT_FALSE(d.Enabled(IDC_VOTE));

    // Only the next countdown enables the button again.
    server.Send(Concat({ItemListMessage(u"甲^B^"), Int32(MSG_VOTE_START)}));
    ASSERT_TRUE(WaitRows(d, {u"B", u"甲"}));
    EXPECT_FALSE(d.Enabled(IDC_VOTE));
    EXPECT_TRUE(WaitVotingOpen(d));
  });
}

TEST(ClientReceive, VoteWithNoRowsDoesNothing) {
  RunConnected([&](TestDriver& d, FakeServer& server) {
    server.Send(Int32(MSG_VOTE_START));
    ASSERT_TRUE(WaitVotingOpen(d));
    d.Click(IDC_VOTE);
    EXPECT_FALSE(d.WaitMessageBox(300ms));
    EXPECT_TRUE(d.Enabled(IDC_VOTE));
    EXPECT_TRUE(server.Read(1, 100ms).empty());
  });
}

TEST(ClientReceive, ServerLossShowsMessageOnce) {
  RunConnected([&](TestDriver& d, FakeServer& server) {
    server.Send(ItemListMessage(u"A^"));
    ASSERT_TRUE(WaitRows(d, {u"A"}));
    ASSERT_TRUE(WaitDisconnectLit(d));
    server.CloseClient();

    const auto box = d.WaitMessageBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text, kLost);
    EXPECT_EQ(box->ownerTemplateId, 0);  // shown by the receive thread
    EXPECT_TRUE(d.Enabled(IDC_SERVER_ADDRESS));
    EXPECT_TRUE(d.Enabled(IDC_CONNECT));
    EXPECT_EQ(d.Heading(IDC_ITEMS), kNotConnected);
    EXPECT_TRUE(d.Rows(IDC_ITEMS).empty());
    // The flag is cleared only once the message has been closed.
    d.Click(IDC_CONNECT);
    EXPECT_TRUE(d.WaitUntil([&] { return d.OpenMessageBoxes().size() == 2; }));
    EXPECT_EQ(CountBoxes(d, u"请勿重复连接!"), 1u);
    for (const auto& open : d.OpenMessageBoxes()) d.Answer(open);
    EXPECT_TRUE(WaitFlagCleared(d));
    EXPECT_FALSE(d.WaitMessageBox(300ms));
    EXPECT_EQ(CountBoxes(d, kLost), 1u);

    // Connected again as before.
    ASSERT_TRUE(ConnectTo(d, server));
    server.Send(ItemListMessage(u"B^"));
    EXPECT_TRUE(WaitRows(d, {u"B"}));
  });
}

// A server that closes at once (a round is open there): the voter sees
// "连接成功!" and then the loss, and the window ends up not connected.
TEST(ClientReceive, ServerClosingAtOnce) {
  FakeServer server;
  CTesselClientDlg dlg;
  TestDriver::Run(dlg, [&](TestDriver& d) {
    ClickConnect(d);
    ASSERT_TRUE(server.AcceptClient());
    server.CloseClient();
    ASSERT_TRUE(d.WaitUntil([&] { return d.OpenMessageBoxes().size() == 2; }));
    for (const auto& box : d.OpenMessageBoxes()) d.Answer(box);
    EXPECT_EQ(CountBoxes(d, u"连接成功!"), 1u);
    EXPECT_EQ(CountBoxes(d, kLost), 1u);
    EXPECT_TRUE(d.Enabled(IDC_CONNECT));
    EXPECT_EQ(d.Heading(IDC_ITEMS), kNotConnected);
    EXPECT_TRUE(d.WaitUntil([&] { return !d.Enabled(IDC_DISCONNECT); }, kButtonTimerWait));
  });
}

// The countdown runs to its end and enables "投票"; then the thread sees the
// closed connection and leaves the window not connected, "投票" enabled.
TEST(ClientReceive, DisconnectDuringCountdown) {
  RunConnected([&](TestDriver& d, FakeServer& server) {
    // An item list that is still in the stream when the voter disconnects is
    // never shown.
    server.Send(Concat({ItemListMessage(u"A^"), Int32(MSG_VOTE_START), ItemListMessage(u"X^")}));
    ASSERT_TRUE(WaitCountdownStarted(d));
    ASSERT_TRUE(WaitDisconnectLit(d));
    d.Click(IDC_DISCONNECT);
    ASSERT_TRUE(AnswerBox(d, u"断开成功!"));
    EXPECT_TRUE(d.Rows(IDC_ITEMS).empty());

    ASSERT_TRUE(WaitVotingOpen(d));
    EXPECT_EQ(CountBeeps(d, kSimpleBeep), 5u);
    EXPECT_TRUE(d.WaitUntil([&] { return d.Heading(IDC_ITEMS) == kNotConnected; }));
    EXPECT_TRUE(d.Rows(IDC_ITEMS).empty());
    EXPECT_TRUE(d.Enabled(IDC_VOTE));
    EXPECT_EQ(CountBoxes(d, kLost), 0u);
    EXPECT_EQ(CountBeeps(d, MB_ICONINFORMATION), 1u);  // «X» was never shown
  });
}

struct StreamCase {
  const char* name;
  std::vector<Bytes> writes;  // each one write call
  bool byteByByte;
  Rows rows;
};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

class ClientStream : public testing::TestWithParam<StreamCase> {};

// Framing by sizes: nothing depends on how TCP splits or joins the bytes.
TEST_P(ClientStream, ShowsTheList) {
  const StreamCase& c = GetParam();
  RunConnected([&](TestDriver& d, FakeServer& server) {
    for (const Bytes& write : c.writes) {
      if (c.byteByByte) {
        server.SendByteByByte(write);
      } else {
        server.Send(write);
      }
    }
    EXPECT_TRUE(WaitRows(d, c.rows));
    EXPECT_EQ(d.Heading(IDC_ITEMS), kConnected);
    EXPECT_EQ(CountBoxes(d, kLost), 0u);
  });
}

const Bytes kListAB = ItemListMessage(u"A^B^");

INSTANTIATE_TEST_SUITE_P(
    Cases, ClientStream,
    testing::Values(
        StreamCase{"KeepAliveHeaderAndPayloadInOneWrite",
                   {Concat({Int32(MSG_KEEPALIVE), kListAB})},
                   false,
                   {u"B", u"A"}},
        StreamCase{"OneByteAtATime", {Concat({Int32(MSG_KEEPALIVE), kListAB})}, true, {u"B", u"A"}},
        StreamCase{"HeaderSplitFromItsSize",
                   {Int32(MSG_ITEM_LIST), Bytes(kListAB.begin() + 4, kListAB.end())},
                   false,
                   {u"B", u"A"}},
        StreamCase{"UnknownKindIgnored", {Concat({Int32(0x1234), kListAB})}, false, {u"B", u"A"}},
        StreamCase{"LastOfTwoListsShown",
                   {Concat({ItemListMessage(u"X^"), kListAB})},
                   false,
                   {u"B", u"A"}},
        // An empty list payload and a results payload too short to hold text
        // show nothing; the stream goes on after them.
        StreamCase{
            "PayloadsWithoutText",
            {Concat(
                {Int32(MSG_ITEM_LIST), Int32(0), Int32(MSG_RESULTS), Int32(1), {0x41}, kListAB})},
            false,
            {u"B", u"A"}},
        StreamCase{"SegmentsAfterLastSeparatorIgnored",
                   {ItemListMessage(u"A^B^tail")},
                   false,
                   {u"B", u"A"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct BrokenCase {
  const char* name;
  Bytes header;
};

void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }

class ClientBrokenStream : public testing::TestWithParam<BrokenCase> {};

// A size no server of ours sends: the peer does not speak this protocol.
TEST_P(ClientBrokenStream, EndsTheConnection) {
  RunConnected([&](TestDriver& d, FakeServer& server) {
    server.Send(GetParam().header);
    EXPECT_TRUE(AnswerBox(d, kLost));
    EXPECT_TRUE(server.WaitClientClosed());
    EXPECT_TRUE(d.Enabled(IDC_CONNECT));
    EXPECT_EQ(d.Heading(IDC_ITEMS), kNotConnected);
  });
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ClientBrokenStream,
    testing::Values(
        BrokenCase{"NegativeListSize", Concat({Int32(MSG_ITEM_LIST), Int32(-1)})},
        BrokenCase{"NegativeResultsSize", Concat({Int32(MSG_RESULTS), Int32(-2)})},
        BrokenCase{"ResultsAbove64MiB", Concat({Int32(MSG_RESULTS), Int32(64 * 1024 * 1024 + 1)})},
        // 2N bytes above 64 MiB.
        BrokenCase{"ListAbove64MiB", Concat({Int32(MSG_ITEM_LIST), Int32(32 * 1024 * 1024 + 1)})}),
    [](const auto& info) { return std::string(info.param.name); });
