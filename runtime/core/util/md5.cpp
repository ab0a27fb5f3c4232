/*
 * Hands bytes to libcrypto's EVP interface, either in one call or piece by piece through an object
 * that owns a digest context. The hexadecimal forms first compute the 16 raw bytes, then share one
 * conversion to text. A digest that fails comes out as sixteen zero bytes, so callers of either
 * form see a fixed-size result and no error code.
 */
#include "runtime/core/util/md5.h"

#include <openssl/evp.h>

#include <cstring>

#include "platform/foundation/log.h"

namespace vorel {
namespace {

const char kHexDigits[] = "0123456789abcdef";

EVP_MD_CTX* asCtx(void* p) { return static_cast<EVP_MD_CTX*>(p); }

bool startDigest(EVP_MD_CTX* ctx) {
  if (ctx != nullptr && EVP_DigestInit_ex(ctx, EVP_md5(), nullptr) == 1) return true;
  // Only a crypto library without MD5 (a FIPS-only configuration) gets here.
  logMessage(LOG_ERROR, "md5: the crypto library offers no MD5 digest");
  return false;
}

// The high half of each byte comes first: 0xA5 becomes "a5".
void toHex(char out[33], const uint8_t digest[16]) {
  for (int i = 0; i < 16; ++i) {
    out[2 * i] = kHexDigits[digest[i] >> 4];
    out[2 * i + 1] = kHexDigits[digest[i] & 15];
  }
  out[32] = '\0';
}

}  // namespace

Md5::Md5() : ctx_(EVP_MD_CTX_new()) { startDigest(asCtx(ctx_)); }

Md5::~Md5() { EVP_MD_CTX_free(asCtx(ctx_)); }

void Md5::update(const void* bytes, size_t length) {
  // Without a context the data is dropped here, and finish then gives zeros.
  if (ctx_ == nullptr || length == 0 || bytes == nullptr) return;
  EVP_DigestUpdate(asCtx(ctx_), bytes, length);
}

void Md5::finish(uint8_t out[16]) {
  unsigned int size = 0;
  if (ctx_ == nullptr || EVP_DigestFinal_ex(asCtx(ctx_), out, &size) != 1 || size != 16) {
    memset(out, 0, 16);
  }
  // A finalised EVP context takes no more data until it is initialised again, so this must follow
  // the final call.
  startDigest(asCtx(ctx_));
}

std::string Md5::finishHex() {
  uint8_t digest[16];
  finish(digest);
  char hex[33];
  toHex(hex, digest);
  return std::string(hex, 32);
}

void md5Digest(uint8_t out[16], const void* bytes, size_t length) {
  unsigned int size = 0;
  // A null pointer stands for no bytes.
  static const uint8_t kNothing = 0;
  const void* data = bytes != nullptr ? bytes : &kNothing;
  if (bytes == nullptr) length = 0;
  if (EVP_Digest(data, length, out, &size, EVP_md5(), nullptr) != 1 || size != 16) {
    logMessage(LOG_ERROR, "md5: digest failed");
    memset(out, 0, 16);
  }
}

void md5Hex(char out[33], const void* bytes, size_t length) {
  uint8_t digest[16];
  md5Digest(digest, bytes, length);
  toHex(out, digest);
}

std::string md5HexString(std::string_view bytes) {
  char hex[33];
  md5Hex(hex, bytes.data(), bytes.size());
  return std::string(hex, 32);
}

}  // namespace vorel
