// The machine's name and its local addresses.
#pragma once

#include <string>
#include <vector>

std::string LocalHostName();
// Addresses of the interfaces that are up, loopback left out, in the order the
// system lists them.
std::vector<std::string> LocalIpAddresses();
// The same for IPv6, link-local addresses left out (they need an interface
// named beside them).
std::vector<std::string> LocalIpv6Addresses();
