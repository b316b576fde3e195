// The socket options both programs rely on to notice a machine that vanished,
// read back from the sockets themselves; and how the voter's connect behaves
// towards a silent address and on a machine with two networks. Each case runs
// in a network namespace of its own (tests/netns-run) and builds its
// interfaces there.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <future>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

#include "client_registry.h"
#include "connection.h"
#include "host_address.h"
#include "own_namespace.h"
#include "server_fixture.h"
#include "wire.h"

namespace {

struct Option {
  const char* name;
  int level;
  int option;
  int value;
};

void ExpectOptions(int fd, const std::vector<Option>& options) {
  for (const Option& o : options) {
    int value = -1;
    socklen_t length = sizeof value;
    ASSERT_EQ(getsockopt(fd, o.level, o.option, &value, &length), 0) << o.name;
    EXPECT_EQ(value, o.value) << o.name;
  }
}

// Retransmissions at most 5 s apart, where the kernel has the limit
// (TCP_RTO_MAX_MS, Linux 6.15 on); older kernels refuse the option and the
// programs go on without it.
void ExpectRetransmitCeiling(int fd) {
  constexpr int kTcpRtoMaxMs = 44;
  int value = -1;
  socklen_t length = sizeof value;
  if (getsockopt(fd, IPPROTO_TCP, kTcpRtoMaxMs, &value, &length) != 0) {
    EXPECT_EQ(errno, ENOPROTOOPT) << "TCP_RTO_MAX_MS";
    std::cout << "TCP_RTO_MAX_MS refused (a kernel before 6.15)\n";
    return;
  }
  EXPECT_EQ(value, 5000) << "TCP_RTO_MAX_MS";
}

// A listener on address:8888, so that the voter's connect succeeds.
int Listen(const char* address) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(SERVER_PORT);
  inet_pton(AF_INET, address, &local.sin_addr);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      listen(fd, 4) != 0) {
    ADD_FAILURE() << "cannot listen on " << address << ":8888";
  }
  return fd;
}

std::string LocalAddress(int fd) {
  sockaddr_in local{};
  socklen_t length = sizeof local;
  getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &local.sin_addr, text, sizeof text);
  return text;
}

bool Ip(const std::string& command) { return std::system(("ip " + command).c_str()) == 0; }

// The server's socket of a client it has listed: what it sent must be
// acknowledged within 40 s, retried at least every 5 s, and each message
// leaves when it is written.
void AcceptedSocket() {
  CTesselServerDlg dlg;
  TestDriver::Run(dlg, [&](TestDriver&) {
    Clients clients;
    ASSERT_TRUE(ConnectClients(clients, 1));
    SocketPtr accepted;
    {
      std::lock_guard lock(g_clientListLock);
      ASSERT_EQ(g_clients.size(), 1u);
      accepted = g_clients.front()->socket;
    }
    ExpectOptions(accepted->Fd(), {{"TCP_USER_TIMEOUT", IPPROTO_TCP, TCP_USER_TIMEOUT, 40000},
                                   {"TCP_NODELAY", IPPROTO_TCP, TCP_NODELAY, 1}});
    ExpectRetransmitCeiling(accepted->Fd());
  });
}

// The voter's socket probes an idle connection (10 s, then every 2 s, 15
// times), what it sent must be acknowledged within 40 s (retried at least every
// 5 s), and a ballot leaves when it is written. Linux's defaults (no probes, 7200/75/9, no limit,
// Nagle's algorithm) differ from each.
void VoterSocket() {
  const int listener = Listen("127.0.0.1");
  const SocketPtr voter = ConnectToServer("127.0.0.1", SERVER_PORT);
  ASSERT_TRUE(voter);
  ExpectOptions(voter->Fd(), {{"SO_KEEPALIVE", SOL_SOCKET, SO_KEEPALIVE, 1},
                              {"TCP_KEEPIDLE", IPPROTO_TCP, TCP_KEEPIDLE, 10},
                              {"TCP_KEEPINTVL", IPPROTO_TCP, TCP_KEEPINTVL, 2},
                              {"TCP_KEEPCNT", IPPROTO_TCP, TCP_KEEPCNT, 15},
                              {"TCP_USER_TIMEOUT", IPPROTO_TCP, TCP_USER_TIMEOUT, 40000},
                              {"TCP_NODELAY", IPPROTO_TCP, TCP_NODELAY, 1}});
  ExpectRetransmitCeiling(voter->Fd());
  close(listener);
}

// 10.79.0.2 is on vA's network, and its frames go to a hardware address that
// no interface has: every SYN vanishes, no error ever comes back, as from a
// machine that is off. (A blackhole route would not do: it refuses the
// connect at once with EINVAL.) The attempt gives up at its 21 s limit, not
// at Linux's two minutes, and not before the limit either. The upper bound
// leaves room for a slow machine (a sanitizer build under load took 23.0 s
// in all): what it must catch is the two minutes.
void SilentAddress() {
  auto attempt = std::async(std::launch::async, [] {
    const auto before = Clock::now();
    const bool connected = ConnectToServer("10.79.0.2", SERVER_PORT) != nullptr;
    return std::make_pair(connected, Clock::now() - before);
  });
  if (attempt.wait_for(60s) != std::future_status::ready) {
    ADD_FAILURE() << "still connecting after 60 s: no time limit";
    // Lets the next SYN meet a reset, so the attempt ends.
    EXPECT_TRUE(Ip("addr add 10.79.0.2/32 dev lo"));
  }
  const auto [connected, took] = attempt.get();
  EXPECT_FALSE(connected);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
  EXPECT_GE(took, 20s) << "gave up after " << ms << " ms: sooner than the limit";
  EXPECT_LT(took, 60s) << "gave up after " << ms << " ms";
}

// Two networks, the default route on the second: the host's address is
// 10.79.2.1, but the server is on the first.
void RouteSource() {
  ASSERT_EQ(HostAddressString(), "10.79.2.1")
      << "the host's address is the route's: proves nothing";
  const int listener = Listen("10.79.1.1");
  const SocketPtr voter = ConnectToServer("10.79.1.1", SERVER_PORT);
  ASSERT_TRUE(voter);
  EXPECT_EQ(LocalAddress(voter->Fd()), "10.79.1.1");
  close(listener);
}

struct SocketCase {
  const char* name;
  std::vector<std::string> ip;  // `ip` commands building the case's interfaces, in order
  void (*check)();
};

void PrintTo(const SocketCase& c, std::ostream* os) { *os << c.name; }

class Sockets : public testing::TestWithParam<SocketCase> {};

TEST_P(Sockets, AsTheProgramsSetThem) {
  ASSERT_TRUE(OwnFreshNamespace()) << "not in a network namespace of its own: run it through ctest";
  for (const std::string& command : GetParam().ip) ASSERT_TRUE(Ip(command)) << "ip " << command;
  GetParam().check();
}

const std::vector<std::string> kPair = {"link add vA type veth peer name vB", "link set vA up",
                                        "link set vB up"};

std::vector<std::string> Pair(std::vector<std::string> more) {
  more.insert(more.begin(), kPair.begin(), kPair.end());
  return more;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Sockets,
    testing::Values(SocketCase{"AcceptedSocketUserTimeout", {}, &AcceptedSocket},
                    SocketCase{"VoterSocketProbesAndUserTimeout", {}, &VoterSocket},
                    SocketCase{
                        "ConnectToASilentAddressGivesUpAtTheLimit",
                        Pair({"addr add 10.79.0.1/24 dev vA",
                              "neigh add 10.79.0.2 lladdr 02:00:00:00:00:02 dev vA nud permanent"}),
                        &SilentAddress},
                    SocketCase{"BindsTheAddressOnTheRouteToTheServer",
                               Pair({"addr add 10.79.1.1/24 dev vA", "addr add 10.79.2.1/24 dev vB",
                                     "route add default via 10.79.2.254 dev vB"}),
                               &RouteSource}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
