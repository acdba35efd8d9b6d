// The machine's name and its local IPv4 addresses.
#pragma once

#include <string>
#include <vector>

std::string LocalHostName();
// Addresses of the interfaces that are up, loopback left out, in the order the
// system lists them.
std::vector<std::string> LocalIpAddresses();
