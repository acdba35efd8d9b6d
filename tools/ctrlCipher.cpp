/*
 * Derives the bytes that encipher and decipher records: a passphrase's SHA-1 digest keys RC4,
 * whose raw output is handed back.
 */
#include "tools/ctrlCipher.h"

#include <nettle/arcfour.h>
#include <nettle/sha1.h>

#include <cstring>

void PassphraseKeystream(std::string_view Passphrase, uint8_t* Out, std::size_t Length) {
  uint8_t digest[SHA1_DIGEST_SIZE];
  sha1_ctx sha;
  sha1_init(&sha);
  sha1_update(&sha, Passphrase.size(), reinterpret_cast<const uint8_t*>(Passphrase.data()));
  sha1_digest(&sha, sizeof digest, digest);
  arcfour_ctx rc4;
  arcfour_set_key(&rc4, sizeof digest, digest);
  // RC4 XORs its output into its input, so encrypting zeros in place leaves the bare keystream.
  std::memset(Out, 0, Length);
  arcfour_crypt(&rc4, Length, Out, Out);
  // Key material does not outlive the call.
  explicit_bzero(&rc4, sizeof rc4);
  explicit_bzero(digest, sizeof digest);
  explicit_bzero(&sha, sizeof sha);
}
