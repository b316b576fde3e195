// Rooms of many voters: a join, a round and the broadcasts with a voter who
// stalls or leaves. Every connection keeps its own pauses while the room is
// served at once.
#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "client_registry.h"
#include "server_fixture.h"
#include "server_templates.h"
#include "voting_round.h"
#include "wire.h"

namespace {

using std::chrono::milliseconds;

// Each connection's pauses, as the arrival stamps show them.
constexpr milliseconds kListPauseSeen{490};
constexpr milliseconds kShortPauseSeen{190};

constexpr std::size_t kRoom = 30;

// The disturbing voter's receive buffer: small, so that it fills up within
// one payload.
constexpr int kDisturberBuffer = 2048;
// One list to each of 30 voters joining one by one took 234 s; served
// together they have it within a pause or two.
constexpr auto kJoinDeadline = 30s;

// `n` voters connect at once, none reading until all have connected.
void JoinTogether(Clients& clients, std::size_t n) {
  for (std::size_t k = 0; k < n; ++k) {
    clients.push_back(std::make_unique<FakeClient>());
    ASSERT_TRUE(clients.back()->Connect()) << "connect " << k;
  }
}

// Every client's next message is the list `items`, its payload paused after
// its header and nothing between them.
void ExpectListOnEach(const std::vector<FakeClient*>& clients,
                      const std::vector<std::u16string>& items, std::chrono::milliseconds wait) {
  const auto got = FakeClient::NextOfEachSkippingKeepAlives(clients, wait);
  for (std::size_t i = 0; i < got.size(); ++i) {
    ASSERT_TRUE(got[i]) << "voter " << i << " has no list";
    EXPECT_EQ(got[i]->kind, MSG_ITEM_LIST) << "voter " << i;
    EXPECT_EQ(got[i]->units, ItemListUnits(items)) << "voter " << i;
    EXPECT_TRUE(PausedFor(got[i]->payloadAt - got[i]->headerAt, kListPauseSeen)) << "voter " << i;
  }
}

// Presses "开始投票" and reads each client up to its MSG_VOTE_START, each on a
// thread of its own so that every arrival is seen as it comes: the last list
// before it is `items`, paused after its header, and the start signal is
// paused after that list's payload. Lists still queued from joins come first.
// The pause runs from when the payload was queued; `smallBuffer`, a client
// whose buffer holds less than the payload, gets the payload's last bytes
// only as fast as it reads them, so it is not judged on that pause.
void ExpectStartOnEach(TestDriver& d, const std::vector<FakeClient*>& clients,
                       const std::vector<std::u16string>& items,
                       const FakeClient* smallBuffer = nullptr) {
  struct Seen {
    std::optional<ReceivedMessage> list;
    std::optional<ReceivedMessage> start;
  };
  std::vector<Seen> seen(clients.size());
  std::vector<std::thread> readers;
  for (std::size_t i = 0; i < clients.size(); ++i) {
    readers.emplace_back([&, i] {
      while (auto m = clients[i]->NextSkippingKeepAlives(20s)) {
        if (m->kind != MSG_ITEM_LIST) {
          seen[i].start = std::move(m);
          return;
        }
        seen[i].list = std::move(m);
      }
    });
  }
  d.Click(IDC_START_VOTE);
  for (auto& reader : readers) reader.join();
  for (std::size_t i = 0; i < clients.size(); ++i) {
    ASSERT_TRUE(seen[i].list && seen[i].start) << "voter " << i << " has no list and start";
    EXPECT_EQ(seen[i].start->kind, MSG_VOTE_START) << "voter " << i;
    EXPECT_EQ(seen[i].list->units, ItemListUnits(items)) << "voter " << i;
    EXPECT_TRUE(PausedFor(seen[i].list->payloadAt - seen[i].list->headerAt, kListPauseSeen))
        << "voter " << i;
    if (clients[i] == smallBuffer) continue;
    EXPECT_TRUE(PausedFor(seen[i].start->headerAt - seen[i].list->payloadAt, kShortPauseSeen))
        << "voter " << i;
  }
}

void ExpectResultsOnEach(const std::vector<FakeClient*>& clients, const std::u16string& text,
                         std::chrono::milliseconds wait) {
  const auto got = FakeClient::NextOfEachSkippingKeepAlives(clients, wait);
  for (std::size_t i = 0; i < got.size(); ++i) {
    ASSERT_TRUE(got[i]) << "voter " << i << " has no results";
    EXPECT_EQ(got[i]->kind, MSG_RESULTS);
    EXPECT_EQ(got[i]->units, text + u'\0');
    EXPECT_TRUE(PausedFor(got[i]->payloadAt - got[i]->headerAt, kShortPauseSeen)) << "voter " << i;
  }
}

TEST(Crowd, ThirtyJoiningTogetherAllHaveTheList) {
  CTesselServerDlg dlg;
  TestDriver::Run(dlg, [&](TestDriver& d) {
    SeedItems(d, dlg, {u"a"});
    Clients clients;
    JoinTogether(clients, kRoom);
    ExpectListOnEach(All(clients), {u"a"}, kJoinDeadline);
    EXPECT_TRUE(d.WaitUntil([] { return g_clientCount.load() == kRoom; }));
  });
}

TEST(Crowd, ARoundOfThirtyFromStartToResults) {
  CTesselServerDlg dlg;
  TestDriver::Run(dlg, [&](TestDriver& d) {
    const std::vector<std::u16string> items{u"b", u"a"};
    SeedItems(d, dlg, items);
    Clients clients;
    JoinTogether(clients, kRoom);
    ExpectListOnEach(All(clients), items, kJoinDeadline);
    ASSERT_TRUE(d.WaitUntil([] { return g_clientCount.load() == kRoom; }));

    ExpectStartOnEach(d, All(clients), items);
    for (std::size_t i = 0; i < kRoom; ++i) clients[i]->SendBallot(i % 3 == 0 ? u"b" : u"a");
    ExpectResultsOnEach(All(clients), u"b (票数:10)^a (票数:20)^", 20s);
    auto box = d.WaitMessageBox(10s);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text, u"b (票数:10)\na (票数:20)\n");
    d.Answer(*box);
  });
}

// A voter disturbs one broadcast: it stops reading (its buffers fill up in
// the middle of a payload far larger than they hold) or it leaves. The
// others get the whole broadcast with their pauses, well before a send to
// the stalled voter used to give up (3 s); the stalled voter is dropped,
// never left listed with a cut message in its stream.
enum class Broadcast { Add, RoundStart, Results };
enum class Disturbance { Stalls, Leaves };

struct DisturbedCase {
  const char* label;
  Broadcast broadcast;
  Disturbance disturbance;
};

void PrintTo(const DisturbedCase& c, std::ostream* os) { *os << c.label; }

class Disturbed : public testing::TestWithParam<DisturbedCase> {};

// From the trigger: the add's own 500 ms, then the broadcast, with room to spare.
constexpr auto kNotHeldUp = 2500ms;
// Waits on the window while it shows the 40 kB item: every list change and
// paint lays its text out, which under a sanitizer on a busy machine held
// the UI thread (and so the joins' lists, the keep-alive passes and the
// results box) over ten seconds. The broadcasts' own bounds stay as above.
constexpr auto kBigTextUi = 60000ms;

TEST_P(Disturbed, TheOthersGetEverythingWithTheirPauses) {
#ifdef _WIN32
  // Under Wine every socket call is a round trip to the wineserver: a voter
  // with a small window, meant to keep up while it reads, was seen to fall
  // more than a pause behind on a loaded machine and be left out.
  GTEST_SKIP() << "the small-window voter cannot keep up under Wine";
#endif
  const DisturbedCase& c = GetParam();
  CTesselServerDlg dlg;
  TestDriver::Run(dlg, [&](TestDriver& d) {
    const std::u16string big(20000, u'x');  // 40 kB in every list and result
    std::vector<std::u16string> items{big, u"v"};
    SeedItems(d, dlg, items);
    Clients clients;
    clients.push_back(std::make_unique<FakeClient>());  // first in list order
    ASSERT_TRUE(clients[0]->Open(kDisturberBuffer));
    ASSERT_TRUE(clients[0]->Connect());
    ASSERT_TRUE(clients[0]->NextSkippingKeepAlives(kBigTextUi));
    // Read together: a voter left unread in the middle of a 40 kB payload
    // longer than a pause would count as stalled.
    for (int k = 0; k < 3; ++k) {
      clients.push_back(std::make_unique<FakeClient>());
      ASSERT_TRUE(clients.back()->Connect());
      ExpectListOnEach(All(clients), items, kBigTextUi);
    }
    FakeClient& disturber = *clients[0];
    const std::vector<FakeClient*> readers{clients[1].get(), clients[2].get(), clients[3].get()};

    if (c.broadcast == Broadcast::Results) {
      ExpectStartOnEach(d, All(clients), items, &disturber);
      disturber.SendBallot(u"v");
      ASSERT_TRUE(d.WaitUntil([] { return g_votesReceived.load() == 1; }));
      for (std::size_t i = 0; i + 1 < readers.size(); ++i) readers[i]->SendBallot(u"v");
      ASSERT_TRUE(d.WaitUntil([] { return g_votesReceived.load() == 3; }));
    } else if (c.broadcast == Broadcast::Add) {
      d.Click(IDC_ADD_ITEM);
      ASSERT_TRUE(d.WaitUntil([&] { return d.OpenDialogCount() == 2; }));
    }

    // The trigger.
    switch (c.broadcast) {
      case Broadcast::Add: {
        const std::u16string added(20000, u'y');
        items.insert(items.begin(), added);
        d.SetText(IDC_NEW_NAME, added);
        d.PressEnter();
        break;
      }
      case Broadcast::RoundStart:
        d.Click(IDC_START_VOTE);
        break;
      case Broadcast::Results:
        readers.back()->SendBallot(u"v");
        break;
    }
    if (c.disturbance == Disturbance::Leaves) disturber.Abort();

    const auto wait = std::chrono::duration_cast<milliseconds>(kNotHeldUp);
    switch (c.broadcast) {
      case Broadcast::Add:
        ExpectListOnEach(readers, items, wait);
        break;
      case Broadcast::RoundStart:
        ExpectListOnEach(readers, items, wait);
        for (const auto& m : FakeClient::NextOfEachSkippingKeepAlives(readers, 2s)) {
          ASSERT_TRUE(m);
          EXPECT_EQ(m->kind, MSG_VOTE_START);
        }
        break;
      case Broadcast::Results:
        ExpectResultsOnEach(readers, big + u" (票数:0)^v (票数:4)^", wait);
        break;
    }

    // The results box, laid out before the UI thread serves a timer again.
    std::optional<MessageBoxInfo> box;
    if (c.broadcast == Broadcast::Results) {
      box = d.WaitMessageBox(kBigTextUi);
      ASSERT_TRUE(box) << "the results box did not show within " << kBigTextUi.count() << " ms";
    }

    // The disturber is dropped by the keep-alive pass; the readers stay.
    const bool dropped = d.WaitUntil([] { return g_clientCount.load() == 3; }, kBigTextUi);
    EXPECT_TRUE(dropped) << g_clientCount.load() << " listed";
    if (c.disturbance == Disturbance::Stalls) {
      std::size_t bytes = 0;
      EXPECT_TRUE(disturber.WaitClosed(&bytes, kBigTextUi))
          << "the stalled voter is still connected";
      // Whether the server gave up inside the broadcast (part of the payload
      // unread) or the buffers took it all and only keep-alives filled them.
      if (!dropped) ADD_FAILURE() << "the stalled voter had " << bytes << " bytes when it closed";
    }
    if (box) d.Answer(*box, IDOK, kBigTextUi);
  });
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Disturbed,
    testing::Values(
        DisturbedCase{"StallsInAnAdd", Broadcast::Add, Disturbance::Stalls},
        DisturbedCase{"StallsInARoundStart", Broadcast::RoundStart, Disturbance::Stalls},
        DisturbedCase{"StallsInTheResults", Broadcast::Results, Disturbance::Stalls},
        DisturbedCase{"LeavesInAnAdd", Broadcast::Add, Disturbance::Leaves},
        DisturbedCase{"LeavesInARoundStart", Broadcast::RoundStart, Disturbance::Leaves},
        DisturbedCase{"LeavesInTheResults", Broadcast::Results, Disturbance::Leaves}),
    [](const testing::TestParamInfo<DisturbedCase>& info) { return info.param.label; });

}  // namespace
