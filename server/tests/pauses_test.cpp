// The fixed pauses of the server's sends, each measured where a client sees
// it. Arrival times are the kernel's (FakeClient), so a reader that wakes late
// never makes a gap look shorter, and the lower bounds sit close to the pauses.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "server_fixture.h"
#include "server_templates.h"
#include "wire.h"

namespace {

using std::chrono::milliseconds;

struct Pause {
  const char* name;
  std::vector<Clock::duration> gaps;  // as the client saw them
  milliseconds atLeast;               // bounds of their median
  std::optional<milliseconds> atMost;
};

Clock::duration Median(std::vector<Clock::duration> gaps) {
  std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
  return gaps[gaps.size() / 2];
}

long long Ms(Clock::duration d) { return std::chrono::duration_cast<milliseconds>(d).count(); }

// One client: six keep-alives, then a round of one item that it votes in.
TEST(Pauses, EachFixedPauseAsAClientSeesIt) {
  CTesselServerDlg dlg;
  TestDriver::Run(dlg, [&](TestDriver& d) {
    Clients clients;
    ASSERT_TRUE(ConnectClients(clients, 1));
    FakeClient& client = *clients[0];

    std::vector<Clock::duration> keepAliveGaps;
    auto last = client.Next(3s);
    while (last && keepAliveGaps.size() < 5) {
      ASSERT_EQ(last->kind, MSG_KEEPALIVE);
      auto next = client.Next(3s);
      ASSERT_TRUE(next) << "no keep-alive within 3 s";
      keepAliveGaps.push_back(next->headerAt - last->headerAt);
      last = std::move(next);
    }
    ASSERT_TRUE(last) << "no keep-alive within 3 s";

    SeedItems(d, dlg, {u"a"});
    d.Click(IDC_START_VOTE);
    const auto list = client.NextSkippingKeepAlives(10s);
    ASSERT_TRUE(list && list->kind == MSG_ITEM_LIST) << "no item list at round start";
    const auto start = client.NextSkippingKeepAlives(10s);
    ASSERT_TRUE(start && start->kind == MSG_VOTE_START) << "no start signal";
    client.SendBallot(u"a");
    const auto results = client.NextSkippingKeepAlives(10s);
    ASSERT_TRUE(results && results->kind == MSG_RESULTS) << "no results";
    const auto box = d.WaitMessageBox(10s);
    ASSERT_TRUE(box) << "no results box";
    d.Answer(*box);

    const Pause pauses[] = {
        {"keep-alive period", keepAliveGaps, 900ms, 1250ms},
        {"item list: header to payload", {list->payloadAt - list->headerAt}, 490ms, {}},
        {"results: header to payload", {results->payloadAt - results->headerAt}, 190ms, {}},
        {"item list to the start signal", {start->headerAt - list->payloadAt}, 190ms, {}},
    };
    for (const Pause& pause : pauses) {
      const Clock::duration median = Median(pause.gaps);
      EXPECT_GE(median, pause.atLeast)
          << pause.name << ": " << Ms(median) << " ms, expected at least " << pause.atLeast.count();
      if (pause.atMost) {
        EXPECT_LE(median, *pause.atMost) << pause.name << ": " << Ms(median)
                                         << " ms, expected at most " << pause.atMost->count();
      }
    }
  });
}

}  // namespace
