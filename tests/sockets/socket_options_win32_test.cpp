// The socket options both programs rely on, read back from their sockets as
// Winsock reports them (under Wine here). Wine refuses TCP_MAXRT: the programs
// must go on without it, and the cases check that they do.
// clang-format off
// The SDK first: the framework's headers then take its names (afxdefs.h).
#include "windows_sdk.h"
// clang-format on

#include <gtest/gtest.h>

#include <mutex>
#include <optional>

#include "app.h"
#include "client_registry.h"
#include "connection.h"
#include "server_fixture.h"
#include "socket_ops.h"
#include "wire.h"

namespace {

// IPPROTO_TCP options of Windows 10 that this toolchain's headers lack.
constexpr int kTcpKeepAliveIdle = 3;       // TCP_KEEPALIVE, seconds
constexpr int kTcpMaxRetransmit = 5;       // TCP_MAXRT, seconds
constexpr int kTcpKeepAliveCount = 16;     // TCP_KEEPCNT
constexpr int kTcpKeepAliveInterval = 17;  // TCP_KEEPINTVL, seconds

struct Read {
  std::optional<int> value;
  int error = 0;
};

Read ReadOption(sockets::SocketFd fd, int level, int option) {
  int value = 0;
  int length = sizeof value;
  if (::getsockopt(fd, level, option, reinterpret_cast<char*>(&value), &length) != 0) {
    return {std::nullopt, ::WSAGetLastError()};
  }
  return {value, 0};
}

void ExpectOption(sockets::SocketFd fd, const char* name, int level, int option, int expected) {
  const Read read = ReadOption(fd, level, option);
  ASSERT_TRUE(read.value) << name << ": error " << read.error;
  EXPECT_EQ(*read.value, expected) << name;
}

// The unacknowledged-data limit: `seconds` where the system has TCP_MAXRT.
// Wine refuses it (WSAENOPROTOOPT); the caller has shown that the program
// went on regardless.
void ExpectRetransmitLimit(sockets::SocketFd fd, int seconds) {
  const Read read = ReadOption(fd, IPPROTO_TCP, kTcpMaxRetransmit);
  if (!read.value) {
    EXPECT_EQ(read.error, WSAENOPROTOOPT) << "TCP_MAXRT";
    std::cout << "TCP_MAXRT refused (as Wine does): no limit of " << seconds << " s\n";
    return;
  }
  EXPECT_EQ(*read.value, seconds) << "TCP_MAXRT";
}

// The server's listener holds its port alone, with the small buffers its
// accepted sockets take over; a listed client's socket gives up a send after
// 3 s, gives up unacknowledged data after 40 s, and sends each message when it
// is written.
TEST(WindowsSockets, ServerListenerAndAcceptedSocket) {
  CTesselServerDlg dlg;
  TestDriver::Run(dlg, [&](TestDriver&) {
    Clients clients;
    ASSERT_TRUE(ConnectClients(clients, 1));
    const sockets::SocketFd listener = g_listenSocket.load();
    ASSERT_NE(listener, sockets::kNoSocket);
    ExpectOption(listener, "SO_EXCLUSIVEADDRUSE", SOL_SOCKET, SO_EXCLUSIVEADDRUSE, 1);
    ExpectOption(listener, "SO_REUSEADDR", SOL_SOCKET, SO_REUSEADDR, 0);
    ExpectOption(listener, "SO_RCVBUF", SOL_SOCKET, SO_RCVBUF, sockets::kSocketBufferBytes);
    ExpectOption(listener, "SO_SNDBUF", SOL_SOCKET, SO_SNDBUF, sockets::kSocketBufferBytes);
    SocketPtr accepted;
    {
      std::lock_guard lock(g_clientListLock);
      ASSERT_EQ(g_clients.size(), 1u);
      accepted = g_clients.front()->socket;
    }
    ExpectOption(accepted->Fd(), "SO_SNDTIMEO", SOL_SOCKET, SO_SNDTIMEO, 3000);
    ExpectOption(accepted->Fd(), "TCP_NODELAY", IPPROTO_TCP, TCP_NODELAY, 1);
    ExpectRetransmitLimit(accepted->Fd(), 40);
  });
}

// The voter's socket probes an idle connection; what it sent must be
// acknowledged within 40 s, and a ballot leaves when it is written.
TEST(WindowsSockets, VoterSocket) {
  ASSERT_TRUE(NetworkStartup());
  const sockets::SocketFd listener = sockets::CreateTcp();
  ASSERT_TRUE(sockets::Bind(listener, "127.0.0.1", SERVER_PORT) && sockets::Listen(listener, 4));
  const SocketPtr voter = ConnectToServer("127.0.0.1", SERVER_PORT);
  sockets::Close(listener);
  ASSERT_TRUE(voter) << "the connect failed with the options set";
  ExpectOption(voter->Fd(), "SO_KEEPALIVE", SOL_SOCKET, SO_KEEPALIVE, 1);
  ExpectOption(voter->Fd(), "TCP_NODELAY", IPPROTO_TCP, TCP_NODELAY, 1);
  ExpectRetransmitLimit(voter->Fd(), 40);
}

// The probes' times: 10 s idle, then every 2 s, 15 times (40 s in all).
TEST(WindowsSockets, VoterKeepAliveTimes) {
  ASSERT_TRUE(NetworkStartup());
  const sockets::SocketFd listener = sockets::CreateTcp();
  ASSERT_TRUE(sockets::Bind(listener, "127.0.0.1", SERVER_PORT) && sockets::Listen(listener, 4));
  const SocketPtr voter = ConnectToServer("127.0.0.1", SERVER_PORT);
  sockets::Close(listener);
  ASSERT_TRUE(voter);
  const Read idle = ReadOption(voter->Fd(), IPPROTO_TCP, kTcpKeepAliveIdle);
  if (!idle.value && idle.error == WSAENOPROTOOPT) {
    GTEST_SKIP() << "Wine reads back no keep-alive times (TCP_KEEPALIVE refused); "
                    "SIO_KEEPALIVE_VALS sets them all the same";
  }
  ASSERT_TRUE(idle.value) << "TCP_KEEPALIVE: error " << idle.error;
  EXPECT_EQ(*idle.value, 10) << "TCP_KEEPALIVE";
  ExpectOption(voter->Fd(), "TCP_KEEPINTVL", IPPROTO_TCP, kTcpKeepAliveInterval, 2);
  ExpectOption(voter->Fd(), "TCP_KEEPCNT", IPPROTO_TCP, kTcpKeepAliveCount, 15);
}

}  // namespace
