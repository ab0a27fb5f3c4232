#pragma once
// MD5 (RFC 1321), for cache names and request signing. Not a security
// measure: it names things. Computed by libcrypto; any thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vorel {

// The 16-byte digest of the bytes.
void md5Digest(uint8_t out[16], const void* bytes, size_t length);
// 32 lowercase hexadecimal digits and a NUL (33 bytes).
void md5Hex(char out[33], const void* bytes, size_t length);
std::string md5HexString(std::string_view bytes);

// The same digest over data given in pieces.
class Md5 {
 public:
  Md5();
  ~Md5();
  Md5(const Md5&) = delete;
  Md5& operator=(const Md5&) = delete;

  void update(const void* bytes, size_t length);
  void update(std::string_view bytes) { update(bytes.data(), bytes.size()); }
  // Writes the digest and starts over, ready for new data.
  void finish(uint8_t out[16]);
  std::string finishHex();

 private:
  void* ctx_;  // EVP_MD_CTX
};

}  // namespace vorel
