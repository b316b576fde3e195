// Voting rounds: start, ballots, the round end, the tally and the results.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <thread>
#include <variant>

#include "client_registry.h"
#include "server_fixture.h"
#include "server_templates.h"
#include "voting_round.h"
#include "wire.h"

namespace {

// What a fake client does during a round, in order.
struct Vote {
  // Index into Clients, which keeps the order of connection, so 0 is the first client connected.
  std::size_t client;
  std::u16string name;
};
struct SplitVote {  // the ballot in two sends, 100 ms apart
  std::size_t client;
  std::u16string name;
};
struct Raw {
  std::size_t client;
  std::vector<std::uint8_t> bytes;
};
struct Leave {  // waits until the server has dropped the client
  std::size_t client;
};
// Belongs between steps whose order matters but which use different connections, or between a
// ballot and its sender's departure.
struct Counted {  // waits until the server has counted that many ballots, the round still open
  std::uint32_t votes;
};
using Step = std::variant<Vote, SplitVote, Raw, Leave, Counted>;

// One scripted round: `clients` connect, `items` fill the list, `steps` are played in order, and
// `receivers` must then read `results`.
struct RoundCase {
  // Also becomes part of the test's name, so it may hold only letters, digits and underscores and
  // must be unique within its suite.
  const char* label;
  std::size_t clients;
  std::vector<std::u16string> items;  // top first
  std::vector<Step> steps;
  std::vector<std::size_t> receivers;  // clients still there for the results
  // One "name (票数:n)^" per item in list order, without the closing zero, which ExpectResults adds
  // for the wire.
  std::u16string results;
};

// GoogleTest finds this overload by the argument's type and prints the label instead of the bytes
// of the struct.
void PrintTo(const RoundCase& c, std::ostream* os) { *os << c.label; }

// Plays one step. Failed waits are EXPECTs, so the script goes on and the closing checks still
// report what the round came to.
void Perform(TestDriver& d, Clients& clients, const Step& step) {
  if (const auto* vote = std::get_if<Vote>(&step)) {
    clients[vote->client]->SendBallot(vote->name);
  } else if (const auto* split = std::get_if<SplitVote>(&step)) {
    const std::vector<std::uint8_t> ballot = BuildBallot(split->name);
    // Division binds tighter than the bitwise or, so the cut is half the size made odd: 10 bytes
    // are cut after 5, 12 after 7. An odd cut falls inside a 16-bit unit, which the server must
    // put together again from two receives.
    const auto half = ballot.begin() + static_cast<std::ptrdiff_t>(ballot.size() / 2 | 1);
    clients[split->client]->SendRaw({ballot.begin(), half});
    // Without the pause TCP could deliver both halves in one receive, and the case would test
    // nothing new.
    std::this_thread::sleep_for(100ms);
    clients[split->client]->SendRaw({half, ballot.end()});
  } else if (const auto* raw = std::get_if<Raw>(&step)) {
    clients[raw->client]->SendRaw(raw->bytes);
  } else if (const auto* leave = std::get_if<Leave>(&step)) {
    // Read before the abort: if the server dropped the client first, this would already be the
    // lower figure and the wait below would run out.
    const std::uint32_t before = g_clientCount.load();
    clients[leave->client]->Abort();
    EXPECT_TRUE(d.WaitUntil([&] { return g_clientCount.load() < before; }));
  } else if (const auto* counted = std::get_if<Counted>(&step)) {
    // Sending returns before the server has counted. For Vote{0}, Counted{1}, Leave{0} the
    // departure would otherwise race with the ballot that the expected tally includes.
    EXPECT_TRUE(d.WaitUntil([&] { return g_votesReceived.load() >= counted->votes; }))
        << "not " << counted->votes << " counted in an open round";
    // The steps that follow rely on an open round, so a round that ended too early is reported
    // here and not only as a wrong tally.
    EXPECT_EQ(g_votingFlag.load(), 1u) << "the round has ended at " << counted->votes << " counted";
  }
}

// Returns 50004 bytes: 20000 of 0x41 and a zero unit, then 30000 random bytes and another zero
// unit. The even length keeps the next ballot on a unit boundary, and the last zero unit closes
// whatever the junk left open.
std::vector<std::uint8_t> Junk() {
  std::vector<std::uint8_t> bytes(20000, 0x41);  // one over-long ballot ...
  bytes.insert(bytes.end(), {0, 0});             // ... ended by its zero unit
  // The fixed seed gives the same bytes in every run, so a failure can be repeated.
  std::mt19937 random(7);
  for (int i = 0; i < 30000; ++i) bytes.push_back(static_cast<std::uint8_t>(random()));
  bytes.insert(bytes.end(), {0, 0});  // binary junk, even in length
  return bytes;
}

// Shared by the two suites below: Cases varies the ballots, End varies who leaves and when.
class Rounds : public testing::TestWithParam<RoundCase> {};

// Opens a round, checks that the window locks its buttons, plays the steps, and checks that
// results and buttons come back once the round ends by itself.
TEST_P(Rounds, CountsTheBallots) {
  const RoundCase& c = GetParam();
  CTesselServerDlg dlg;
  TestDriver::Run(dlg, [&](TestDriver& d) {
    Clients clients;
    // ASSERT leaves only this lambda, which is enough here because nothing follows Run.
    ASSERT_TRUE(OpenRound(d, dlg, clients, c.clients, c.items));
    EXPECT_TRUE(d.WaitUntil([&] { return d.Text(IDC_STATUS) == u"投票进行中.."; }));
    for (int id : {IDC_ADD_ITEM, IDC_DELETE_ITEM, IDC_START_VOTE}) EXPECT_FALSE(d.Enabled(id));

    // Ballots sent back to back on different connections may be counted in either order, so the
    // expected tallies must not depend on it unless a Counted step stands between them.
    for (const Step& step : c.steps) Perform(d, clients, step);

    // Borrowed pointers: `clients` still owns the connections. Those who left are not listed, as
    // reading from them would fail.
    std::vector<FakeClient*> receivers;
    for (std::size_t k : c.receivers) receivers.push_back(clients[k].get());
    // Also answers the results box, so the checks below see the window after the organiser has
    // closed it. They run even if an ASSERT inside the helper stops it.
    ExpectResults(d, receivers, c.results);
    EXPECT_EQ(d.Text(IDC_STATUS), u"投票已结束,结果已发往客户端!");
    for (int id : {IDC_ADD_ITEM, IDC_DELETE_ITEM, IDC_START_VOTE}) EXPECT_TRUE(d.Enabled(id));
    EXPECT_EQ(g_votingFlag.load(), 0u);
  });
}

// The two lengths on either side of the limit: a ballot of 2999 units counts, one of 3000 does
// not. In LongestCountableName client 0 sends the longer name first, keeps its vote, and then
// brings the shorter one to 2 together with client 1.
const std::u16string k2999(2999, u'L');
const std::u16string k3000(3000, u'L');

// A ballot that does not count must not use up its sender's vote either: client 0 sends "zzz",
// then "a", and "a" still gets 1. A repeated ballot must neither add to the tally nor end the
// round: after "a" twice from client 0 the round waits for client 1, giving 1 and 1. In
// JunkNeverCounts the lone byte 0x41 is an unfinished ballot, which must not hold up the end of
// the round.
INSTANTIATE_TEST_SUITE_P(
    Cases, Rounds,
    testing::Values(RoundCase{"BothVote",
                              2,
                              {u"b", u"a"},
                              {Vote{0, u"a"}, Vote{1, u"a"}},
                              {0, 1},
                              u"b (票数:0)^a (票数:2)^"},
                    RoundCase{"BallotNamingNoItemIsNotCounted",
                              2,
                              {u"c", u"b", u"a"},
                              {Vote{0, u"zzz"}, Vote{0, u"a"}, Vote{1, u"b"}},
                              {0, 1},
                              u"c (票数:0)^b (票数:1)^a (票数:1)^"},
                    RoundCase{"SecondBallotOfAVoterIsNotCounted",
                              2,
                              {u"b", u"a"},
                              {Vote{0, u"a"}, Vote{0, u"a"}, Vote{1, u"b"}},
                              {0, 1},
                              u"b (票数:1)^a (票数:1)^"},
                    RoundCase{"SplitBallotCountsOnce",
                              2,
                              {u"b", u"投票项目"},
                              {SplitVote{0, u"投票项目"}, Vote{1, u"b"}},
                              {0, 1},
                              u"b (票数:1)^投票项目 (票数:1)^"},
                    RoundCase{"LongestCountableName",
                              2,
                              {k3000, k2999},
                              {Vote{0, k3000}, Vote{0, k2999}, Vote{1, k2999}},
                              {0, 1},
                              k3000 + u" (票数:0)^" + k2999 + u" (票数:2)^"},
                    RoundCase{"JunkNeverCounts",
                              2,
                              {u"b", u"a"},
                              {Raw{0, Junk()}, Vote{0, u"b"}, Raw{0, {0x41}}, Vote{1, u"a"}},
                              {0, 1},
                              u"b (票数:1)^a (票数:1)^"}),
    [](const testing::TestParamInfo<RoundCase>& info) { return std::string(info.param.label); });

// The round ends once every client still listed has voted in this round, or
// none is left: a voter still connected keeps their ballot whoever has left.
INSTANTIATE_TEST_SUITE_P(
    End, Rounds,
    testing::Values(
        RoundCase{"OneLeavesASecondVotesTheThirdEndsIt",
                  3,
                  {u"b", u"a"},
                  {Leave{0}, Vote{1, u"a"}, Counted{1}, Vote{2, u"b"}},
                  {1, 2},
                  u"b (票数:1)^a (票数:1)^"},
        RoundCase{"AVotesAndLeavesBVotesCEndsIt",
                  3,
                  {u"b", u"a"},
                  {Vote{0, u"a"}, Counted{1}, Leave{0}, Vote{1, u"a"}, Counted{2}, Vote{2, u"b"}},
                  {1, 2},
                  u"b (票数:1)^a (票数:2)^"},
        RoundCase{"OneVotesTheOtherLeavesAndEndsIt",
                  2,
                  {u"b", u"a"},
                  {Vote{0, u"a"}, Counted{1}, Leave{1}},
                  {0},
                  u"b (票数:0)^a (票数:1)^"},
        RoundCase{
            "BothLeave", 2, {u"b", u"a"}, {Leave{0}, Leave{1}}, {}, u"b (票数:0)^a (票数:0)^"},
        RoundCase{"AllVote",
                  3,
                  {u"b", u"a"},
                  {Vote{0, u"a"}, Vote{1, u"b"}, Counted{2}, Vote{2, u"a"}},
                  {0, 1, 2},
                  u"b (票数:1)^a (票数:2)^"}),
    [](const testing::TestParamInfo<RoundCase>& info) { return std::string(info.param.label); });

struct StartRefusal {
  const char* label;
  std::size_t clients;
  std::vector<std::u16string> items;
  std::u16string message;
};

void PrintTo(const StartRefusal& c, std::ostream* os) { *os << c.label; }

class StartRefusals : public testing::TestWithParam<StartRefusal> {};

// A refused start shows its message and leaves the button, the voting flag and the clients as they
// were.
TEST_P(StartRefusals, ChangeNothing) {
  const StartRefusal& c = GetParam();
  CTesselServerDlg dlg;
  TestDriver::Run(dlg, [&](TestDriver& d) {
    Clients clients;
    // The list is still empty here, so each client is served the empty-list message. Seeding comes
    // afterwards and broadcasts nothing, which leaves no list in a client's queue to upset the
    // check below.
    ASSERT_TRUE(ConnectClients(clients, c.clients));
    SeedItems(d, dlg, c.items);
    d.Click(IDC_START_VOTE);
    auto box = d.WaitMessageBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text, c.message);
    EXPECT_EQ(box->icon, MB_ICONEXCLAMATION);
    d.Answer(*box);
    EXPECT_TRUE(d.Enabled(IDC_START_VOTE));
    EXPECT_EQ(g_votingFlag.load(), 0u);
    // The next message must be a keep-alive and must come within 1500 ms, so silence fails too.
    // With no clients the loop has nothing to check.
    for (auto& client : clients) {
      auto m = client->Next(1500ms);
      ASSERT_TRUE(m);
      EXPECT_EQ(m->kind, MSG_KEEPALIVE) << "a client was told something";
    }
  });
}

// Each case lacks just one of the two things a round needs, so the message shows which test
// refused it.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartRefusals,
    testing::Values(StartRefusal{"NoClient", 0, {u"a"}, u"没有客户端用户在线,不能进行投票!"},
                    StartRefusal{"NoItem", 1, {}, u"没有需要投票的项目,不能进行投票!"}),
    [](const testing::TestParamInfo<StartRefusal>& info) { return std::string(info.param.label); });

// The late "b" must be dropped, not kept for the next round: if it were taken as client 0's vote
// there, the second tally would show "b" with 1 instead of 0.
TEST(Round, ABallotSentAfterTheRoundDoesNotCountInTheNext) {
  const std::vector<std::u16string> items = {u"b", u"a"};
  CTesselServerDlg dlg;
  TestDriver::Run(dlg, [&](TestDriver& d) {
    Clients clients;
    ASSERT_TRUE(OpenRound(d, dlg, clients, 2, items));
    clients[0]->SendBallot(u"a");
    clients[1]->SendBallot(u"a");
    ExpectResults(d, All(clients), u"b (票数:0)^a (票数:2)^");

    clients[0]->SendBallot(u"b");  // too late for that round
    // StartRound clicks the button at once, so it must be enabled again first.
    ASSERT_TRUE(d.WaitUntil([&] { return d.Enabled(IDC_START_VOTE); }));
    ASSERT_TRUE(StartRound(d, clients, items));
    clients[0]->SendBallot(u"a");
    clients[1]->SendBallot(u"a");
    ExpectResults(d, All(clients), u"b (票数:0)^a (票数:2)^");
  });
}

TEST(Round, ANewcomerDuringTheRoundIsClosedAndGetsNothing) {
  const std::vector<std::u16string> items = {u"a"};
  CTesselServerDlg dlg;
  TestDriver::Run(dlg, [&](TestDriver& d) {
    Clients clients;
    ASSERT_TRUE(OpenRound(d, dlg, clients, 2, items));

    // Kept out of `clients`, because ExpectResults would otherwise wait for results that this
    // connection must not get.
    FakeClient late;
    ASSERT_TRUE(late.Connect());
    // A start value other than 0, so that the check for 0 passes only if WaitClosed has written
    // the count.
    std::size_t bytes = 99;
    EXPECT_TRUE(late.WaitClosed(&bytes));
    EXPECT_EQ(bytes, 0u);
    // The newcomer was never added to the voters, so the two ballots below are enough to end the
    // round.
    EXPECT_EQ(g_clientCount.load(), 2u);

    clients[0]->SendBallot(u"a");
    clients[1]->SendBallot(u"a");
    ExpectResults(d, All(clients), u"a (票数:2)^");
  });
}

// Accepted after the round-end test but before timer 1 has published the
// results: the newcomer is listed and gets both the list and the results.
TEST(Round, ANewcomerBeforeTheResultsGetsThem) {
  const std::vector<std::u16string> items = {u"a"};
  const std::u16string results = u"a (票数:2)^";
  CTesselServerDlg dlg;
  TestDriver::Run(dlg, [&](TestDriver& d) {
    Clients clients;
    ASSERT_TRUE(OpenRound(d, dlg, clients, 2, items));
    // Timer 1 has ticked (it alone writes the line of who has voted): the
    // receive thread has its items, which it reads through this window.
    ASSERT_TRUE(d.WaitUntil([&] { return !d.Text(IDC_VOTE_PROGRESS).empty(); }));

    // Declared outside the UI-thread lambda because the connection must stay open for the reads
    // that follow it.
    FakeClient late;
    bool listed = false;
    d.OnUiThread([&] {  // timer 1 cannot tick meanwhile
      clients[0]->SendBallot(u"a");
      clients[1]->SendBallot(u"a");
      // One limit for both loops, so the window is held for about 5 s at worst.
      const auto deadline = Clock::now() + 5s;
      while (g_votingFlag.load() != 0 && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
      // Leaves only the lambda; `listed` stays false and the ASSERT after it ends the test.
      if (!late.Connect()) return;
      while (g_clientCount.load() != 3 && Clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
      }
      // The loop also ends on the deadline, so the count is tested once more.
      listed = g_clientCount.load() == 3;
    });
    ASSERT_TRUE(listed);

    // The list and the results may come in either order. A set accepts both orders, while the same
    // kind twice leaves one element and fails the comparison.
    std::set<std::int32_t> kinds;
    for (int i = 0; i < 2; ++i) {
      auto m = late.NextSkippingKeepAlives(10s);
      ASSERT_TRUE(m);
      kinds.insert(m->kind);
      if (m->kind == MSG_RESULTS) {
        EXPECT_EQ(m->units, results + u'\0');
      } else {
        EXPECT_EQ(m->units, ItemListUnits(items));
      }
    }
    EXPECT_EQ(kinds, (std::set<std::int32_t>{MSG_ITEM_LIST, MSG_RESULTS}));
    // ExpectResults would not do here, since it takes the first message that is not a keep-alive
    // for the results.
    auto box = d.WaitMessageBox(10s);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text, u"a (票数:2)\n");
    d.Answer(*box);
  });
}

TEST(Round, ClosingMidRoundSendsNothingMore) {
  const std::vector<std::u16string> items = {u"a"};
  CTesselServerDlg dlg;
  // Outlives the dialog, so that what the server sent up to the close can be read after Run has
  // returned.
  Clients clients;
  TestDriver::Run(dlg, [&](TestDriver& d) {
    ASSERT_TRUE(OpenRound(d, dlg, clients, 2, items));
    // One ballot of two keeps the round open when the window closes.
    clients[0]->SendBallot(u"a");
    d.CloseDialog();
    EXPECT_TRUE(d.WaitUntil([&] { return d.OpenDialogCount() == 0; }));
  });
  // Reads until no further message comes: a result or a list sent while closing would show up here
  // as a wrong kind.
  for (auto& client : clients) {
    while (auto m = client->Next(2s)) EXPECT_EQ(m->kind, MSG_KEEPALIVE);
    std::size_t bytes = 0;
    EXPECT_TRUE(client->WaitClosed(&bytes));
  }
}

}  // namespace
