// The real server window against clients that misbehave: they vanish at any
// byte of a broadcast or a round, send junk or floods, stop reading, or leave
// fifty at once. After each, the server still runs an exact round for the
// clients that are left and its window answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "client_registry.h"
#include "load_clients.h"
#include "raw_client.h"
#include "server_dlg.h"
#include "server_templates.h"
#include "test_driver.h"
#include "voting_round.h"
#include "wire.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

const std::u16string kItem = u"Alpha";
constexpr auto kWait = 20s;

std::u16string Digits(std::size_t n) {
  const std::string s = std::to_string(n);
  return {s.begin(), s.end()};
}

std::u16string Online(std::size_t n) { return u"当前在线人数:" + Digits(n); }

// The results line of one item.
std::u16string Line(const std::u16string& name, std::size_t votes) {
  return name + u" (票数:" + Digits(votes) + u")^";
}

void RunServer(const std::function<void(TestDriver&, CTesselServerDlg&)>& script) {
  CTesselServerDlg dlg;
  TestDriver::Run(dlg, [&](TestDriver& d) { script(d, dlg); });
}

// Rows straight into the list (top first), without a broadcast: clients
// connect while the list is empty, so that no list pauses pile up.
void SeedItems(TestDriver& d, CTesselServerDlg& dlg, const std::vector<std::u16string>& names) {
  d.OnUiThread([&] {
    CListCtrl list = dlg.GetListCtrl(IDC_ITEM_LIST);
    for (std::size_t row = 0; row < names.size(); ++row) {
      list.InsertItem(static_cast<int>(row), names[row]);
    }
  });
}

bool WaitOnline(TestDriver& d, std::size_t n) {
  const bool shown = d.WaitUntil([&] { return d.Text(IDC_ONLINE_COUNT) == Online(n); }, 10s);
  EXPECT_TRUE(shown) << "online count: " << d.Text(IDC_ONLINE_COUNT).size();
  return shown;
}

// A read of the window is served at once, not after some stalled send.
void ExpectWindowAnswers(TestDriver& d) {
  const auto before = Clock::now();
  d.Text(IDC_STATUS);
  EXPECT_LT(Clock::now() - before, 2s) << "the window did not answer";
}

// Presses "开始投票", runs `meanwhile` (a misbehaving client's part), and
// waits until every open client has the list and the start signal.
bool StartRound(TestDriver& d, LoadClients& clients, const std::function<void()>& meanwhile = {}) {
  clients.MarkAll();
  d.Click(IDC_START_VOTE);
  if (meanwhile) meanwhile();
  const bool started = clients.PumpUntil([&] { return clients.AllHave(MSG_VOTE_START); },
                                         kWait + 500ms * clients.Size());
  EXPECT_TRUE(started) << "no start signal";
  EXPECT_TRUE(clients.AllHave(MSG_ITEM_LIST));
  // Timer 1 has ticked (it alone writes the line of who has voted), so the
  // keep-alive pass that was due while round start held the window has run too.
  const bool open = d.WaitUntil(
      [&] { return d.Text(IDC_STATUS) == u"投票进行中.." && !d.Text(IDC_VOTE_PROGRESS).empty(); });
  EXPECT_TRUE(open) << "round not open";
  return started && open;
}

// Clients [first, last) that are still connected vote for `name`.
void Vote(LoadClients& clients, std::size_t first, std::size_t last, const std::u16string& name) {
  for (std::size_t i = first; i < last; ++i) {
    if (clients[i].Open()) {
      EXPECT_TRUE(clients.SendBallot(i, name));
    }
  }
}

// Waits until the server has counted `votes` ballots of the open round, so
// that a departure that follows is seen after them: the round then ends at
// the departure, with nobody left to vote.
bool WaitCounted(TestDriver& d, std::uint32_t votes) {
  const bool counted = d.WaitUntil([&] { return g_votesReceived.load() == votes; });
  EXPECT_TRUE(counted) << "the server did not count " << votes << " ballots";
  return counted;
}

// Every open client receives exactly `text`, and the server shows it.
void ExpectResults(TestDriver& d, LoadClients& clients, std::size_t open,
                   const std::u16string& text) {
  EXPECT_TRUE(clients.PumpUntil([&] { return clients.AllHave(MSG_RESULTS); },
                                kWait + 200ms * clients.Size()));
  EXPECT_EQ(clients.OpenCount(), open);
  for (std::size_t i = 0; i < clients.Size(); ++i) {
    if (!clients[i].Open()) continue;
    const Arrival* results = clients.FirstSince(i, MSG_RESULTS);
    ASSERT_NE(results, nullptr) << "client " << i;
    EXPECT_EQ(results->text, text) << "client " << i;
  }
  const auto box = d.WaitMessageBox(kWait);
  ASSERT_TRUE(box);
  std::u16string shown = text;
  std::replace(shown.begin(), shown.end(), u'^', u'\n');
  EXPECT_EQ(box->caption, u"结果如下:");
  EXPECT_EQ(box->text, shown);
  d.Answer(*box);
}

// The round after a fault: everyone left votes, everyone counts.
void ExpectCleanRound(TestDriver& d, LoadClients& clients, std::size_t open) {
  ASSERT_TRUE(WaitOnline(d, open));
  ASSERT_TRUE(StartRound(d, clients));
  Vote(clients, 0, clients.Size(), kItem);
  ExpectResults(d, clients, open, Line(kItem, open));
}

// Three well-behaved clients, then one that misbehaves, in an open round
// over `items`; the culprit has read its start signal.
bool OpenRoundWithCulprit(TestDriver& d, CTesselServerDlg& dlg, LoadClients& good,
                          RawClient& culprit, const std::vector<std::u16string>& items) {
  EXPECT_TRUE(good.Connect(3, kWait));
  EXPECT_TRUE(culprit.Connect());
  if (!WaitOnline(d, 4)) return false;
  SeedItems(d, dlg, items);
  return StartRound(d, good, [&] { EXPECT_TRUE(culprit.ReadUntil(MSG_VOTE_START)); });
}

struct VanishCase {
  const char* name;
  std::size_t goodBefore;  // well-behaved clients listed before the culprit
  bool reset;
};

void PrintTo(const VanishCase& c, std::ostream* os) { *os << c.name; }

class ServerVanish : public testing::TestWithParam<VanishCase> {};

// The culprit reads the list header of the round-start broadcast and
// vanishes before its payload, while the server goes on to the others.
TEST_P(ServerVanish, BetweenListHeaderAndPayload) {
  const VanishCase& c = GetParam();
  RunServer([&](TestDriver& d, CTesselServerDlg& dlg) {
    LoadClients good;
    RawClient culprit;
    ASSERT_TRUE(good.Connect(c.goodBefore, kWait));
    ASSERT_TRUE(culprit.Connect());
    ASSERT_TRUE(good.Connect(3 - c.goodBefore, kWait));
    ASSERT_TRUE(WaitOnline(d, 4));
    SeedItems(d, dlg, {kItem});

    ASSERT_TRUE(StartRound(d, good, [&] {
      EXPECT_TRUE(culprit.ReadUntil(MSG_ITEM_LIST));
      culprit.Close(c.reset);
    }));
    // One has gone: the round ends once the three left have voted.
    ASSERT_TRUE(WaitOnline(d, 3));
    ExpectWindowAnswers(d);
    Vote(good, 0, 3, kItem);
    ExpectResults(d, good, 3, Line(kItem, 3));

    ExpectCleanRound(d, good, 3);
  });
}

INSTANTIATE_TEST_SUITE_P(Cases, ServerVanish,
                         testing::Values(VanishCase{"FirstInListCloses", 0, false},
                                         VanishCase{"MiddleOfListResets", 1, true},
                                         VanishCase{"LastInListResets", 3, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The culprit votes, then vanishes between the results header and its payload.
TEST(ServerFaults, VanishBetweenResultsHeaderAndPayload) {
  RunServer([&](TestDriver& d, CTesselServerDlg& dlg) {
    LoadClients good;
    RawClient culprit;
    ASSERT_TRUE(culprit.Connect());
    ASSERT_TRUE(good.Connect(3, kWait));
    ASSERT_TRUE(WaitOnline(d, 4));
    SeedItems(d, dlg, {kItem});

    ASSERT_TRUE(StartRound(d, good, [&] { EXPECT_TRUE(culprit.ReadUntil(MSG_VOTE_START)); }));
    EXPECT_TRUE(culprit.Send(BuildBallot(kItem)));
    Vote(good, 0, 3, kItem);
    // The culprit is first in the list: the others get their results after it has gone.
    EXPECT_TRUE(culprit.ReadUntil(MSG_RESULTS));
    culprit.Close(true);
    ExpectResults(d, good, 3, Line(kItem, 4));

    ExpectCleanRound(d, good, 3);
  });
}

struct DepartureCase {
  const char* name;
  std::function<void(RawClient&)> leave;
};

void PrintTo(const DepartureCase& c, std::ostream* os) { *os << c.name; }

class ServerDeparture : public testing::TestWithParam<DepartureCase> {};

Bytes Junk(std::size_t length, std::uint8_t seed) {
  Bytes junk(length);
  std::uint32_t state = seed;
  for (std::uint8_t& byte : junk) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<std::uint8_t>(state >> 16);
  }
  return junk;
}

// The others have voted; the culprit, which never sent a ballot that counts,
// leaves in some way. No further ballot can come: the round ends with theirs.
TEST_P(ServerDeparture, AfterTheOthersVoted) {
  RunServer([&](TestDriver& d, CTesselServerDlg& dlg) {
    LoadClients good;
    RawClient culprit;
    ASSERT_TRUE(OpenRoundWithCulprit(d, dlg, good, culprit, {kItem}));
    Vote(good, 0, 3, kItem);
    ASSERT_TRUE(WaitCounted(d, 3));
    GetParam().leave(culprit);
    ExpectWindowAnswers(d);
    ExpectResults(d, good, 3, Line(kItem, 3));

    ExpectCleanRound(d, good, 3);
  });
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ServerDeparture,
    testing::Values(DepartureCase{"Closes", [](RawClient& c) { c.Close(false); }},
                    DepartureCase{"Resets", [](RawClient& c) { c.Close(true); }},
                    // One byte past the largest ballot, no zero unit anywhere.
                    DepartureCase{"Sends6001BytesThenResets",
                                  [](RawClient& c) {
                                    Bytes junk(6001, 0x41);
                                    EXPECT_TRUE(c.Send(junk));
                                    c.Close(true);
                                  }},
                    DepartureCase{"FloodsThenCloses",
                                  [](RawClient& c) {
                                    EXPECT_TRUE(c.Send(Bytes(4 << 20, 0x01)));
                                    c.Close(false);
                                  }}),
    [](const auto& info) { return std::string(info.param.name); });

struct BadBallotCase {
  const char* name;
  Bytes bytes;
};

void PrintTo(const BadBallotCase& c, std::ostream* os) { *os << c.name; }

class ServerBadBallot : public testing::TestWithParam<BadBallotCase> {};

// An item name one unit longer than a ballot may be.
const std::u16string kLongItem(3000, u'L');

Bytes WithZeroUnit(Bytes bytes) {
  bytes.push_back(0);
  bytes.push_back(0);
  return bytes;
}

// Bytes that must never count, then a proper ballot from the same client,
// which counts once: the junk neither counts nor desynchronises the framing.
TEST_P(ServerBadBallot, NeverCounts) {
  RunServer([&](TestDriver& d, CTesselServerDlg& dlg) {
    LoadClients good;
    RawClient culprit;
    ASSERT_TRUE(OpenRoundWithCulprit(d, dlg, good, culprit, {kLongItem, kItem}));
    EXPECT_TRUE(culprit.Send(GetParam().bytes));
    ExpectWindowAnswers(d);
    EXPECT_TRUE(culprit.Send(BuildBallot(kItem)));
    Vote(good, 0, 3, kItem);
    ExpectResults(d, good, 3, Line(kLongItem, 0) + Line(kItem, 4));
  });
}

Bytes ZeroUnits(std::size_t n) { return Bytes(2 * n, 0); }

INSTANTIATE_TEST_SUITE_P(
    Cases, ServerBadBallot,
    testing::Values(BadBallotCase{"Garbage", WithZeroUnit(Junk(1000, 7))},
                    BadBallotCase{"EmptyBallots", ZeroUnits(50)},
                    BadBallotCase{"NameOfNoItem", BuildBallot(u"Beta")},
                    BadBallotCase{"NameOneUnitTooLong", BuildBallot(kLongItem)},
                    BadBallotCase{"PrefixOfAnItem", BuildBallot(u"Alph")},
                    BadBallotCase{"FloodOfOneMiB", WithZeroUnit(Bytes(1 << 20, 0x01))}),
    [](const auto& info) { return std::string(info.param.name); });

// A client whose machine froze: it never reads, its buffers fill during the
// round-start broadcast. It costs the window a few seconds once; the
// keep-alive pass drops it, and the round goes on for the others.
TEST(ServerFaults, ClientThatStopsReading) {
  RunServer([&](TestDriver& d, CTesselServerDlg& dlg) {
    LoadClients good;
    RawClient culprit;
    EXPECT_TRUE(culprit.Connect(2048));
    ASSERT_TRUE(good.Connect(3, kWait));
    ASSERT_TRUE(WaitOnline(d, 4));
    // A list payload far larger than the culprit's buffers.
    std::vector<std::u16string> items{kItem};
    for (char16_t c = u'a'; c < u'a' + 10; ++c) items.push_back(std::u16string(2900, c));
    SeedItems(d, dlg, items);

    ASSERT_TRUE(StartRound(d, good));
    ASSERT_TRUE(WaitOnline(d, 3));
    ExpectWindowAnswers(d);
    Vote(good, 0, 3, kItem);
    std::u16string text = Line(kItem, 3);
    for (std::size_t i = 1; i < items.size(); ++i) text += Line(items[i], 0);
    ExpectResults(d, good, 3, text);
  });
}

// Fifty clients leave at once during a round, after the two others voted.
TEST(ServerFaults, FiftyLeaveAtOnce) {
  RunServer([&](TestDriver& d, CTesselServerDlg& dlg) {
    constexpr std::size_t kLeaving = 50;
    LoadClients clients;
    ASSERT_TRUE(clients.Connect(2 + kLeaving, kWait));
    ASSERT_TRUE(WaitOnline(d, 2 + kLeaving));
    SeedItems(d, dlg, {kItem});

    ASSERT_TRUE(StartRound(d, clients));
    Vote(clients, 0, 2, kItem);
    ASSERT_TRUE(WaitCounted(d, 2));
    for (std::size_t i = 2; i < clients.Size(); ++i) clients.Close(i, true);
    ExpectWindowAnswers(d);
    ExpectResults(d, clients, 2, Line(kItem, 2));
    ExpectCleanRound(d, clients, 2);
  });
}

// As many clients as a round allows: keep-alives reach every one and the
// count shows them all. One more is closed at once, unlisted, and the server
// goes on; once one has left, a newcomer is listed again. (A round with them
// takes minutes: see bench/.)
TEST(ServerCapacity, ThousandAndTwentyThreeClientsAndNoMore) {
#ifdef _WIN32
  GTEST_SKIP() << "under Wine every socket call is a round trip to the wineserver: with the "
                  "server and 1023 clients in one process about 300 are listed in 45 s";
#endif
  constexpr std::size_t kClients = 1023;
  // Both ends of every connection live in this process.
  ASSERT_TRUE(LoadClients::RaiseDescriptorLimit(2 * (kClients + 1)));
  RunServer([&](TestDriver& d, CTesselServerDlg&) {
    LoadClients clients;
    // A few seconds even under ThreadSanitizer; with the waits below, well
    // inside the test's time limit of 120 s.
    ASSERT_TRUE(clients.Connect(kClients, 45s));
    std::vector<std::size_t> before;
    for (std::size_t i = 0; i < kClients; ++i) before.push_back(clients[i].keepAlives);
    EXPECT_TRUE(clients.PumpUntil(
        [&] {
          for (std::size_t i = 0; i < kClients; ++i) {
            if (clients[i].keepAlives == before[i]) return false;
          }
          return true;
        },
        kWait));
    EXPECT_EQ(clients.OpenCount(), kClients);
    EXPECT_TRUE(WaitOnline(d, kClients));
    ExpectWindowAnswers(d);

    EXPECT_FALSE(clients.Connect(1, kWait)) << "the 1024th client was listed";
    const Peer& turnedAway = clients[kClients];
    EXPECT_TRUE(turnedAway.closedByServer);
    EXPECT_TRUE(turnedAway.messages.empty());
    EXPECT_EQ(turnedAway.keepAlives, 0u);
    EXPECT_EQ(g_clientCount.load(), kClients);
    EXPECT_TRUE(WaitOnline(d, kClients));
    ExpectWindowAnswers(d);

    clients.Close(0, true);
    ASSERT_TRUE(WaitOnline(d, kClients - 1));
    EXPECT_TRUE(clients.Connect(1, kWait)) << "a newcomer was not listed after one left";
    EXPECT_TRUE(WaitOnline(d, kClients));
    EXPECT_EQ(clients.OpenCount(), kClients);
  });
}

}  // namespace
