// The cipher of the program's enciphered files (the event log, the users
// module's accounts): RC4 keyed with the SHA-1 digest of a passphrase, started
// from its keyed state for every record. So every record is combined with the
// same first bytes of the keystream, and those are all a file needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Fills Out with the first Length bytes of the keystream of Passphrase.
void PassphraseKeystream(std::string_view Passphrase, uint8_t* Out, std::size_t Length);

// Out = In XOR Keystream, over Length bytes (In and Out may be the same).
inline void ApplyKeystream(const uint8_t* Keystream, const void* In, void* Out, std::size_t Length) {
  auto* in = static_cast<const uint8_t*>(In);
  auto* out = static_cast<uint8_t*>(Out);
  for (std::size_t i = 0; i < Length; ++i) out[i] = in[i] ^ Keystream[i];
}
