// The registry: accepting, keep-alives, the online count, and shutdown.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/socket.h>
#endif

#include <algorithm>

#include "client_registry.h"
#include "server_fixture.h"
#include "server_templates.h"
#include "wire.h"

namespace {

TEST(Registry, ShowsTheWindowAndSendsKeepAlivesAboutEverySecond) {
  CTesselServerDlg dlg;
  TestDriver::Run(dlg, [&](TestDriver& d) {
    EXPECT_EQ(d.WindowCaption(), u"小型网络Tessel服务端软件");
    EXPECT_EQ(d.Text(IDC_ADDRESS), u"服务器的IP地址:127.0.0.1   端口号:8888");
    EXPECT_EQ(d.Text(IDC_ONLINE_COUNT), u"当前在线人数:0");
    EXPECT_EQ(d.Heading(IDC_ITEM_LIST), u"投票项目列表(点击下面几个按钮,进行增加和删除操作)");

    Clients clients;
    ASSERT_TRUE(ConnectClients(clients, 1));
    std::vector<Clock::time_point> at;
    while (at.size() < 3) {
      auto m = clients[0]->Next(3s);
      ASSERT_TRUE(m) << "no keep-alive within 3 s";
      EXPECT_EQ(m->kind, MSG_KEEPALIVE);
      at.push_back(m->headerAt);
    }
    EXPECT_GT(at[2] - at[1], 300ms);  // paced by the timer, not a flood
    EXPECT_TRUE(d.WaitUntil([&] { return d.Text(IDC_ONLINE_COUNT) == u"当前在线人数:1"; }));
  });
}

TEST(Registry, CountsTwoClients) {
  CTesselServerDlg dlg;
  TestDriver::Run(dlg, [&](TestDriver& d) {
    Clients clients;
    ASSERT_TRUE(ConnectClients(clients, 2));
    EXPECT_TRUE(d.WaitUntil([&] { return d.Text(IDC_ONLINE_COUNT) == u"当前在线人数:2"; }));
  });
}

struct Departure {
  const char* name;
  bool reset;  // a reset fails the next send; a normal close only the one after
};

void PrintTo(const Departure& c, std::ostream* os) { *os << c.name; }

class RegistryDeparture : public testing::TestWithParam<Departure> {};

// The first of three leaves between rounds: the keep-alive passes drop it
// within a few seconds, and the second becomes the head.
TEST_P(RegistryDeparture, DropsTheGoneClientAndTheSecondBecomesTheHead) {
  CTesselServerDlg dlg;
  TestDriver::Run(dlg, [&](TestDriver& d) {
    Clients clients;
    ASSERT_TRUE(ConnectClients(clients, 3));
    const std::uint16_t second = clients[1]->LocalPort();
    const std::uint16_t third = clients[2]->LocalPort();
    EXPECT_TRUE(d.WaitUntil([&] { return d.Text(IDC_ONLINE_COUNT) == u"当前在线人数:3"; }));

    if (GetParam().reset) {
      clients[0]->Abort();
    } else {
      clients[0]->Close();
    }
    EXPECT_TRUE(d.WaitUntil([&] { return d.Text(IDC_ONLINE_COUNT) == u"当前在线人数:2"; }, 10s));
    const auto listed = SnapshotClients();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0]->peer.port, second);
    EXPECT_EQ(listed[1]->peer.port, third);
    for (std::size_t k = 1; k < 3; ++k) {
      auto m = clients[k]->Next(3s);
      ASSERT_TRUE(m);
      EXPECT_EQ(m->kind, MSG_KEEPALIVE);
    }
  });
}

INSTANTIATE_TEST_SUITE_P(Cases, RegistryDeparture,
                         testing::Values(Departure{"Closes", false}, Departure{"Resets", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Closed with clients connected, the server leaves its ends of those
// connections lingering on port 8888 (TIME_WAIT); started again at once, it
// must still listen there.
TEST(Registry, StartsAgainAtOnceAfterClosingWithClientsConnected) {
  {
    Clients clients;
    CTesselServerDlg dlg;
    TestDriver::Run(dlg, [&](TestDriver& d) {
      ASSERT_TRUE(ConnectClients(clients, 2));
      d.CloseDialog();
      ASSERT_TRUE(d.WaitUntil([&] { return d.OpenDialogCount() == 0; }));
    });
    for (auto& client : clients) {
      std::size_t bytes = 0;
      ASSERT_TRUE(client->WaitClosed(&bytes)) << "the server did not close first";
      client->Close();
    }
  }
  CTesselServerDlg again;
  TestDriver::Run(again, [&](TestDriver& d) {
    EXPECT_TRUE(d.MessageBoxHistory().empty()) << "the listener could not open";
    Clients clients;
    EXPECT_TRUE(ConnectClients(clients, 1));
    EXPECT_TRUE(d.WaitUntil([&] { return d.Text(IDC_ONLINE_COUNT) == u"当前在线人数:1"; }));
  });
}

#ifndef _WIN32
// Process CPU time so far (all threads).
std::chrono::microseconds CpuTime() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  auto us = [](const timeval& tv) { return tv.tv_sec * 1'000'000LL + tv.tv_usec; };
  return std::chrono::microseconds(us(usage.ru_utime) + us(usage.ru_stime));
}
#endif

// A lasting accept failure (here the listener can no longer accept at all, as
// when descriptors run out) lists nothing and does not spin a core: the loop
// pauses before it tries again. Starving the whole process of descriptors
// instead would also starve the window system's own start-up of threads.
TEST(Registry, AFailedAcceptListsNothingAndDoesNotSpin) {
#ifdef _WIN32
  GTEST_SKIP() << "Winsock refuses shutdown() on a listener (WSAENOTCONN): no accept here can be "
                  "made to fail while it stays open";
#else
  CTesselServerDlg dlg;
  TestDriver::Run(dlg, [&](TestDriver& d) {
    Clients clients;
    ASSERT_TRUE(ConnectClients(clients, 1));
    EXPECT_TRUE(d.WaitUntil([&] { return d.Text(IDC_ONLINE_COUNT) == u"当前在线人数:1"; }));

    ASSERT_EQ(::shutdown(g_listenSocket.load(), SHUT_RD), 0);  // every accept now fails
    const auto cpuBefore = CpuTime();
    const auto wallBefore = Clock::now();
    const bool overfilled = d.WaitUntil(
        [] {
          const auto listed = SnapshotClients();
          return listed.size() != 1 || g_clientCount.load() != 1;
        },
        1500ms);
    const auto cpu = CpuTime() - cpuBefore;
    const auto wall = Clock::now() - wallBefore;
    EXPECT_FALSE(overfilled);
    // A spinning loop would take about all of one core meanwhile.
    EXPECT_LT(cpu * 4, wall) << "accept failures are retried without a pause";
    EXPECT_EQ(d.Text(IDC_ONLINE_COUNT), u"当前在线人数:1");
  });
#endif
}

// The accept thread is in a list broadcast's pauses (500 ms per client, six
// seconds in all here): the close box still ends the window at once, and
// every client is let go. The close comes just after a keep-alive pass, as
// the next one would wait for the broadcast's lock and hold the window up.
TEST(Registry, ClosesPromptlyDuringABroadcast) {
  CTesselServerDlg dlg;
  Clients clients;
  TestDriver::Run(dlg, [&](TestDriver& d) {
    ASSERT_TRUE(ConnectClients(clients, 12));
    SeedItems(d, dlg, {u"a"});
    while (clients[0]->Next(50ms)) {
    }
    auto keepAlive = clients[0]->Next(3s);
    ASSERT_TRUE(keepAlive);
    ASSERT_EQ(keepAlive->kind, MSG_KEEPALIVE);
    clients.push_back(std::make_unique<FakeClient>());
    ASSERT_TRUE(clients.back()->Connect());
    // Listed: the broadcast to all 13 begins.
    ASSERT_TRUE(d.WaitUntil([] { return g_clientCount.load() == 13; }));

    const auto closedAt = Clock::now();
    d.CloseDialog();
    EXPECT_TRUE(d.WaitUntil([&] { return d.OpenDialogCount() == 0; }));
    // A window held up also holds up the wait above, whatever its deadline.
    EXPECT_LT(Clock::now() - closedAt, 3s) << "the close waited for the broadcast";
  });
  for (auto& client : clients) {
    std::size_t bytes = 0;
    EXPECT_TRUE(client->WaitClosed(&bytes));
  }
}

}  // namespace
