/*
 * Feeds route tables, written as tab-separated text, to DefaultRouteInterface and checks which
 * interface name comes back, or that none does. Each row of the case list holds a whole table and
 * the expected answer, and one loop runs them all with the row's description as the failure
 * message.
 */
#include "route_table.h"

#include <gtest/gtest.h>

namespace {

constexpr const char* kTitles =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

TEST(DefaultRouteInterface, PicksTheUpDefaultRouteWithTheLowestMetric) {
  struct Case {
    const char* what;
    std::string table;
    std::optional<std::string> interface;
  };
  // A default route here has destination and mask 00000000. Flags 0003 count as up and 0002 do
  // not; with metrics 600 and 100 the second row, eth0, wins.
  const std::vector<Case> cases = {
      {"empty table", "", std::nullopt},
      {"titles only", kTitles, std::nullopt},
      {"subnet routes only",
       std::string(kTitles) + "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n",
       std::nullopt},
      {"default route after a subnet route",
       std::string(kTitles) + "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n" +
           "wlan0\t00000000\t010200C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n",
       "wlan0"},
      {"lowest metric wins",
       std::string(kTitles) + "wlan0\t00000000\t010200C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n" +
           "eth0\t00000000\t010100C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n",
       "eth0"},
      {"a route that is down does not count",
       std::string(kTitles) + "eth0\t00000000\t010200C0\t0002\t0\t0\t0\t00000000\t0\t0\t0\n",
       std::nullopt},
      {"garbled lines are skipped",
       std::string(kTitles) + "eth0\tzz\n" + "eth1\tqq\t0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n" +
           "eth2\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n",
       "eth2"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DefaultRouteInterface(c.table), c.interface) << c.what;
  }
}

}  // namespace
