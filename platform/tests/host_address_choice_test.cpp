/*
 * Checks ChooseHostAddress against a table of invented interface lists, so no result depends on
 * the network of the machine that runs it. Each row pairs the address a name gave and the
 * interfaces with the address expected. One loop compares them all and prints the row's
 * description when it fails.
 */
#include "host_address_choice.h"

#include <gtest/gtest.h>

namespace {

// Puts the first part in the highest byte: Ip(10, 0, 0, 5) is 0x0A000005. Each part must be 0 to
// 255, or it would spill into its neighbour.
constexpr std::uint32_t Ip(unsigned a, unsigned b, unsigned c, unsigned d) {
  return a << 24 | b << 16 | c << 8 | d;
}

// Fields not named here keep the defaults of HostInterfaceAddress.
HostInterfaceAddress Lan(std::uint32_t address) { return {.address = address}; }
HostInterfaceAddress Routed(std::uint32_t address, unsigned long metric) {
  return {.address = address, .routesDefault = true, .metric = metric};
}
const HostInterfaceAddress kLoopback{.address = Ip(127, 0, 0, 1), .loopback = true};

struct Case {
  const char* what;
  std::optional<std::uint32_t> named;
  // No value and an empty list are different inputs, and the table has a row for each.
  std::optional<std::vector<HostInterfaceAddress>> interfaces;
  std::optional<std::uint32_t> chosen;
};

TEST(HostAddressChoice, FollowsTheOrderOfPreference) {
  const Case cases[] = {
      {"the name's address, carried here", Ip(10, 0, 0, 5),
       std::vector{kLoopback, Routed(Ip(192, 168, 1, 2), 0), Lan(Ip(10, 0, 0, 5))},
       Ip(10, 0, 0, 5)},
      {"a name that resolves elsewhere", Ip(10, 9, 9, 9),
       std::vector{kLoopback, Lan(Ip(172, 16, 0, 1)), Routed(Ip(192, 168, 1, 2), 0)},
       Ip(192, 168, 1, 2)},
      {"a loopback name: the default route's, lowest metric", Ip(127, 0, 1, 1),
       std::vector{kLoopback, Routed(Ip(10, 1, 0, 1), 50), Routed(Ip(10, 2, 0, 1), 10)},
       Ip(10, 2, 0, 1)},
      {"no default route: the first non-loopback", std::nullopt,
       std::vector{kLoopback, Lan(Ip(10, 3, 0, 1)), Lan(Ip(10, 4, 0, 1))}, Ip(10, 3, 0, 1)},
      {"a loopback interface that routes by default is not reachable", std::nullopt,
       std::vector{
           HostInterfaceAddress{
               .address = Ip(127, 0, 0, 1), .loopback = true, .routesDefault = true, .metric = 0},
           Lan(Ip(10, 5, 0, 1))},
       Ip(10, 5, 0, 1)},
      {"loopback only", std::nullopt, std::vector{kLoopback}, Ip(127, 0, 0, 1)},
      {"nothing listed, the name stands", Ip(10, 6, 0, 1), std::nullopt, Ip(10, 6, 0, 1)},
      {"nothing at all", std::nullopt, std::vector<HostInterfaceAddress>{}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseHostAddress(c.named, c.interfaces), c.chosen) << c.what;
  }
}

}  // namespace
