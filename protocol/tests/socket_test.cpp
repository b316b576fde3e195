// Each case runs inside a fresh network namespace of its own (tests/netns-run)
// where only loopback is up; the host-address cases add their interfaces there.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "host_address.h"
#include "own_namespace.h"
#include "socket_buffers.h"

namespace {

struct HostCase {
  const char* name;
  std::vector<std::string> ip;  // `ip` commands building the interfaces, in order
  std::string address;
};

void PrintTo(const HostCase& c, std::ostream* os) { *os << c.name; }

class HostAddress : public testing::TestWithParam<HostCase> {};

// The host name resolves to loopback here (as on most hosts), or to nothing
// of this namespace: either way an interface address must be chosen.
TEST_P(HostAddress, PicksTheAddressTheLanReaches) {
  ASSERT_TRUE(OwnFreshNamespace()) << "not in a network namespace of its own: run it through ctest";
  for (const std::string& command : GetParam().ip) {
    ASSERT_EQ(std::system(("ip " + command).c_str()), 0) << "ip " << command;
  }
  EXPECT_EQ(HostAddressString(), GetParam().address);
}

// A veth pair: vA (index 10) is listed before vB (index 11). Private addresses.
const std::vector<std::string> kPair = {"link add vA index 10 type veth peer name vB index 11",
                                        "link set vA up", "link set vB up"};

std::vector<std::string> Pair(std::vector<std::string> more) {
  more.insert(more.begin(), kPair.begin(), kPair.end());
  return more;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostAddress,
    testing::Values(HostCase{"OnlyLoopback", {}, "127.0.0.1"},
                    // vB has no IPv4 address: one LAN interface.
                    HostCase{"OneLanInterface", Pair({"addr add 10.77.1.2/24 dev vA"}),
                             "10.77.1.2"},
                    HostCase{"NoDefaultRouteTakesTheFirst",
                             Pair({"addr add 10.77.1.2/24 dev vA", "addr add 10.77.2.2/24 dev vB"}),
                             "10.77.1.2"},
                    HostCase{"DefaultRouteOnTheSecond",
                             Pair({"addr add 10.77.1.2/24 dev vA", "addr add 10.77.2.2/24 dev vB",
                                   "route add default via 10.77.2.1 dev vB"}),
                             "10.77.2.2"}),
    [](const auto& info) { return std::string(info.param.name); });

int BufferSize(int fd, int option) {
  int size = 0;
  socklen_t length = sizeof size;
  EXPECT_EQ(getsockopt(fd, SOL_SOCKET, option, &size, &length), 0);
  return size;
}

TEST(SocketBuffers, SetsBothSizes) {
  // Linux reports twice the value it was given (the rest is its bookkeeping).
  constexpr int kReported = 2 * kSocketBufferBytes;
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  for (int option : {SO_RCVBUF, SO_SNDBUF}) {
    ASSERT_NE(BufferSize(fd, option), kReported) << "the default already matches: proves nothing";
  }
  EXPECT_TRUE(SetBufferSizes(fd));
  for (int option : {SO_RCVBUF, SO_SNDBUF}) {
    EXPECT_EQ(BufferSize(fd, option), kReported)
        << (option == SO_RCVBUF ? "SO_RCVBUF" : "SO_SNDBUF");
  }
  close(fd);
  EXPECT_FALSE(SetBufferSizes(fd));
  EXPECT_FALSE(SetBufferSizes(-1));
}

}  // namespace
