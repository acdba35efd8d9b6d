#include "platform/ctrlLocalAddr.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <unistd.h>

#include <climits>

std::string LocalHostName() {
  char name[HOST_NAME_MAX + 1] = {};
  if (gethostname(name, sizeof name - 1) != 0) return std::string();
  return name;
}

namespace {

// The text of every Family address of an interface that is up and is not the
// loopback, in the system's order; an address Skip names is left out.
template <class TSkip>
std::vector<std::string> UpAddresses(int Family, TSkip Skip) {
  std::vector<std::string> list;
  ifaddrs* all = nullptr;
  if (getifaddrs(&all) != 0) return list;
  for (ifaddrs* i = all; i; i = i->ifa_next) {
    if (!i->ifa_addr || i->ifa_addr->sa_family != Family) continue;
    if (!(i->ifa_flags & IFF_UP) || (i->ifa_flags & IFF_LOOPBACK) || Skip(*i->ifa_addr)) continue;
    char text[INET6_ADDRSTRLEN];
    const void* addr = Family == AF_INET
                           ? static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr)
                           : &reinterpret_cast<sockaddr_in6*>(i->ifa_addr)->sin6_addr;
    if (inet_ntop(Family, addr, text, sizeof text)) list.push_back(text);
  }
  freeifaddrs(all);
  return list;
}

}  // namespace

std::vector<std::string> LocalIpAddresses() {
  return UpAddresses(AF_INET, [](const sockaddr&) { return false; });
}

std::vector<std::string> LocalIpv6Addresses() {
  return UpAddresses(AF_INET6, [](const sockaddr& Addr) {
    return IN6_IS_ADDR_LINKLOCAL(&reinterpret_cast<const sockaddr_in6&>(Addr).sin6_addr);
  });
}
