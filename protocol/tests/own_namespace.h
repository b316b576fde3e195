// Guard for tests that add interfaces, addresses or routes.
#pragma once

#include <net/if.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// True when this is a network namespace tests/netns-run made (not the one the
// run started in) and it holds nothing but loopback: its interfaces may be
// changed.
inline bool OwnFreshNamespace() {
  const char* host = std::getenv("TESSEL_HOST_NETNS");
  std::error_code error;
  const std::string here = std::filesystem::read_symlink("/proc/self/ns/net", error).string();
  if (host == nullptr || error || here == host) return false;
  struct if_nameindex* names = if_nameindex();
  if (names == nullptr) return false;
  bool onlyLoopback = true;
  for (const struct if_nameindex* n = names; n->if_index != 0; ++n) {
    onlyLoopback = onlyLoopback && std::string(n->if_name) == "lo";
  }
  if_freenameindex(names);
  return onlyLoopback;
}
