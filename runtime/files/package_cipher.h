#pragma once
// Game packages may be enciphered as a whole file with RC4 under the
// "encKey" option: the key schedule runs over the key's bytes as stored
// (its whole length), and the key stream is XORed over every byte of the
// file from the first, none discarded. RC4 comes from OpenSSL's legacy
// provider, loaded into a library context of our own so the rest of the
// process keeps OpenSSL's defaults.

#include <cstdint>
#include <string>

namespace vorel {

// XORs the key stream over the bytes in place (enciphering and
// deciphering are the same). False, logged, when the key is empty or the
// cipher is unavailable; the bytes may then be partly changed.
bool rc4Apply(const std::string& key, uint8_t* bytes, uint64_t length);

}  // namespace vorel
