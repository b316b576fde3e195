// The registry: accepting, keep-alives, the online count, and shutdown.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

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

TEST(Registry, DropsAGoneClientAndTheSecondBecomesTheHead) {
  CTesselServerDlg dlg;
  TestDriver::Run(dlg, [&](TestDriver& d) {
    Clients clients;
    ASSERT_TRUE(ConnectClients(clients, 3));
    const std::uint16_t second = clients[1]->LocalPort();
    const std::uint16_t third = clients[2]->LocalPort();
    EXPECT_TRUE(d.WaitUntil([&] { return d.Text(IDC_ONLINE_COUNT) == u"当前在线人数:3"; }));

    clients[0]->Abort();
    EXPECT_TRUE(d.WaitUntil([&] { return d.Text(IDC_ONLINE_COUNT) == u"当前在线人数:2"; }));
    const auto listed = SnapshotClients();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(ntohs(listed[0]->peer.sin_port), second);
    EXPECT_EQ(ntohs(listed[1]->peer.sin_port), third);
    for (std::size_t k = 1; k < 3; ++k) {
      auto m = clients[k]->Next(3s);
      ASSERT_TRUE(m);
      EXPECT_EQ(m->kind, MSG_KEEPALIVE);
    }
  });
}

// Out of descriptors, accept fails: nothing is listed for it, and the clients
// waiting in the backlog are accepted once descriptors are free again.
TEST(Registry, AFailedAcceptListsNothingAndIsRetried) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the sanitizer runtime needs descriptors of its own to check memory";
#endif
  CTesselServerDlg dlg;
  TestDriver::Run(dlg, [&](TestDriver& d) {
    Clients clients;
    ASSERT_TRUE(ConnectClients(clients, 1));
    FakeClient second, third;  // their sockets exist before descriptors run out
    ASSERT_TRUE(second.Open());
    ASSERT_TRUE(third.Open());

    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    // Below every descriptor in use (0 to 2 are open), so that no hole that
    // some other part of the process frees meanwhile can be handed out.
    for (int fd = 0; fd < 3; ++fd) {
      if (::fcntl(fd, F_GETFD) < 0) {
        ASSERT_EQ(::open("/dev/null", O_RDWR), fd);
      }
    }
    rlimit tight = saved;
    tight.rlim_cur = 3;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    const bool connected = second.Connect() && third.Connect();
    // An accept already blocked has its descriptor number and may admit one
    // of them; nothing else may be listed, least of all failed accepts.
    const bool overfilled = d.WaitUntil(
        [] {
          const auto listed = SnapshotClients();
          return listed.size() > 2 || g_clientCount.load() > 2 ||
                 std::any_of(listed.begin(), listed.end(),
                             [](const auto& client) { return client->socket->Fd() < 0; });
        },
        600ms);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);

    ASSERT_TRUE(connected);
    EXPECT_FALSE(overfilled);
    EXPECT_TRUE(d.WaitUntil([&] { return d.Text(IDC_ONLINE_COUNT) == u"当前在线人数:3"; }));
    EXPECT_EQ(SnapshotClients().size(), 3u);
    for (FakeClient* client : {&second, &third}) {
      auto m = client->NextSkippingKeepAlives();
      ASSERT_TRUE(m) << "a waiting client was never accepted";
      EXPECT_EQ(m->kind, MSG_ITEM_LIST_EMPTY);
    }
  });
}

// The accept thread is in a list broadcast's pauses (500 ms per client):
// the close box still ends the window at once, and every client is let go.
TEST(Registry, ClosesPromptlyDuringABroadcast) {
  CTesselServerDlg dlg;
  Clients clients;
  TestDriver::Run(dlg, [&](TestDriver& d) {
    ASSERT_TRUE(ConnectClients(clients, 4));
    SeedItems(d, dlg, {u"a"});
    clients.push_back(std::make_unique<FakeClient>());
    ASSERT_TRUE(clients.back()->Connect());
    auto first = clients[0]->NextSkippingKeepAlives();  // the broadcast has begun
    ASSERT_TRUE(first);
    ASSERT_EQ(first->kind, MSG_ITEM_LIST);

    d.CloseDialog();
    EXPECT_TRUE(d.WaitUntil([&] { return d.OpenDialogCount() == 0; }, 1000ms));
  });
  for (auto& client : clients) {
    std::size_t bytes = 0;
    EXPECT_TRUE(client->WaitClosed(&bytes, 2s));
  }
}

// Escape ends the window without its close handler: the threads still stop
// and the clients are let go when the window goes.
TEST(Registry, EscapeStillStopsEverything) {
  Clients clients;
  {
    CTesselServerDlg dlg;
    TestDriver::Run(dlg, [&](TestDriver& d) {
      ASSERT_TRUE(ConnectClients(clients, 2));
      d.PressEscape();
      EXPECT_TRUE(d.WaitUntil([&] { return d.OpenDialogCount() == 0; }));
    });
  }
  for (auto& client : clients) {
    std::size_t bytes = 0;
    EXPECT_TRUE(client->WaitClosed(&bytes, 2s));
  }
}

}  // namespace
