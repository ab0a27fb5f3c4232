#include "runtime/files/package_cipher.h"

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <climits>

#include "platform/foundation/log.h"

namespace vorel {

namespace {

// The legacy provider lives in its own library context: loading it into
// the default one would stop OpenSSL from loading its default provider
// for everybody else (TLS, digests).
struct LegacyCipher {
  OSSL_LIB_CTX* context = nullptr;
  OSSL_PROVIDER* provider = nullptr;
  EVP_CIPHER* rc4 = nullptr;

  LegacyCipher() {
    context = OSSL_LIB_CTX_new();
    if (context) provider = OSSL_PROVIDER_load(context, "legacy");
    if (provider) rc4 = EVP_CIPHER_fetch(context, "RC4", nullptr);
    if (!rc4) logMessage(LOG_ERROR, "RC4 is not available (OpenSSL legacy provider missing)");
  }
  ~LegacyCipher() {
    EVP_CIPHER_free(rc4);
    if (provider) OSSL_PROVIDER_unload(provider);
    OSSL_LIB_CTX_free(context);
  }
};

const EVP_CIPHER* rc4Cipher() {
  static LegacyCipher cipher;
  return cipher.rc4;
}

}  // namespace

bool rc4Apply(const std::string& key, uint8_t* bytes, uint64_t length) {
  if (key.empty() || key.size() > INT_MAX) return false;
  const EVP_CIPHER* cipher = rc4Cipher();
  if (!cipher) return false;
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  if (!context) return false;
  bool ok = EVP_CipherInit_ex2(context, cipher, nullptr, nullptr, 0, nullptr) == 1 &&
            EVP_CIPHER_CTX_set_key_length(context, static_cast<int>(key.size())) == 1 &&
            EVP_CipherInit_ex2(context, nullptr, reinterpret_cast<const unsigned char*>(key.data()), nullptr, 0,
                               nullptr) == 1;
  uint64_t done = 0;
  while (ok && done < length) {
    uint64_t left = length - done;
    int chunk = left > (1u << 30) ? (1 << 30) : static_cast<int>(left);
    int written = 0;
    // A stream cipher: in-place update writes exactly what it reads.
    ok = EVP_CipherUpdate(context, bytes + done, &written, bytes + done, chunk) == 1 && written == chunk;
    done += static_cast<uint64_t>(chunk);
  }
  EVP_CIPHER_CTX_free(context);
  if (!ok) logMessage(LOG_ERROR, "RC4 failed on %llu bytes", static_cast<unsigned long long>(length));
  return ok;
}

}  // namespace vorel
