// The address blocking module's settings: an ordered list of address prefixes
// and a mode, kept in a text file beside the module.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class TBarrierConfig {
 public:
  static constexpr std::string_view kVersion = "Blokada IP 1.1";

  std::vector<std::string> FAddresses;
  // '1' admits only the listed addresses; anything else blocks them.
  char FMode = '0';

  // A missing file or one of another version gives an empty list in block mode.
  // A file that exists but cannot be read throws.
  void Load(const std::string& Path);
  // Throws when the file cannot be written.
  void Save(const std::string& Path) const;

  // Whether a client with this address is to be refused.
  bool Refuses(std::string_view RemoteAddr) const;

  // Why settings that ask to admit only some addresses cannot be followed (an
  // admit list without an address, or a file of another version that asks for
  // admit mode); empty when they can. Block mode always can.
  std::string Unusable() const;

 private:
  // Admit mode asked for by a file of another version, whose list is not read.
  bool FForeignAdmitOnly = false;
};
