/*
 * Finds the IPv4 address to give for this machine, as dotted text. HostAddressString collects the
 * address the host name resolves to and the addresses of the interfaces that are up, marks those
 * on the default route's interface, and leaves the choice to ChooseHostAddress. Addresses are held
 * in host byte order between the system calls and the final formatting. A source that fails yields
 * an empty optional or no mark, and the others are still used.
 */
#include "host_address.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <net/route.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <vector>

#include "host_address_choice.h"
#include "route_table.h"

namespace {

struct InterfaceAddress {
  std::string name;
  HostInterfaceAddress host;
};

std::optional<std::uint32_t> HostNameAddress() {
  char name[260] = {};
  // One byte is held back, so the zeroed buffer stays terminated even if a long name is cut.
  if (gethostname(name, sizeof name - 1) != 0) {
    return std::nullopt;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(name, nullptr, &hints, &found) != 0 || found == nullptr) {
    return std::nullopt;
  }
  // The hints ask for AF_INET only, which makes this cast valid. The address is copied out before
  // the list is freed.
  const in_addr address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
  freeaddrinfo(found);
  return ntohl(address.s_addr);
}

// IPv4 addresses of the interfaces that are up, in the system's order; empty
// optional when the system cannot list them.
std::optional<std::vector<InterfaceAddress>> UpInterfaceAddresses() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) {
    return std::nullopt;
  }
  std::vector<InterfaceAddress> addresses;
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    // An interface may be listed without an address, so the null test has to come first.
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET ||
        (entry->ifa_flags & IFF_UP) == 0) {
      continue;
    }
    const std::uint32_t address =
        ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr);
    addresses.push_back({.name = entry->ifa_name,
                         .host = {.address = address,
                                  .loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0 ||
                                              IsLoopbackAddress(address)}});
  }
  freeifaddrs(list);
  return addresses;
}

// An unreadable file gives an empty string, in which DefaultRouteInterface finds no route.
std::string ReadFile(const char* path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

// Among the routes that are up and have a zero destination and mask, the lowest metric wins: of
// 600 and 100, the second. Equal metrics keep the earlier line, and no match gives nullopt. Flags,
// destination and mask are read as hexadecimal, the metric as decimal.
std::optional<std::string> DefaultRouteInterface(std::string_view routeTable) {
  std::istringstream lines{std::string(routeTable)};
  std::string line;
  std::getline(lines, line);  // column titles
  std::optional<std::string> best;
  unsigned long bestMetric = std::numeric_limits<unsigned long>::max();
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string name, destination, gateway, flags, refCount, use, metric, mask;
    if (!(fields >> name >> destination >> gateway >> flags >> refCount >> use >> metric >> mask)) {
      continue;
    }
    try {
      const bool up = (std::stoul(flags, nullptr, 16) & RTF_UP) != 0;
      const unsigned long routeMetric = std::stoul(metric);
      if (up && std::stoul(destination, nullptr, 16) == 0 && std::stoul(mask, nullptr, 16) == 0 &&
          routeMetric < bestMetric) {
        best = name;
        bestMetric = routeMetric;
      }
    } catch (const std::logic_error&) {
      continue;  // not a number: not a route line
    }
  }
  return best;
}

std::optional<std::string> HostAddressString() {
  const auto listed = UpInterfaceAddresses();
  // Stays empty when the interfaces could not be listed, which is distinct from a list without
  // entries.
  std::optional<std::vector<HostInterfaceAddress>> interfaces;
  if (listed) {
    const auto routed = DefaultRouteInterface(ReadFile("/proc/net/route"));
    interfaces.emplace();
    for (InterfaceAddress a : *listed) {
      a.host.routesDefault = routed && a.name == *routed;
      a.host.metric = 0;  // one interface carries the chosen route
      interfaces->push_back(a.host);
    }
  }
  const auto chosen = ChooseHostAddress(HostNameAddress(), interfaces);
  if (!chosen) return std::nullopt;
  const in_addr address{.s_addr = htonl(*chosen)};
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &address, text, sizeof text);
  return text;
}
