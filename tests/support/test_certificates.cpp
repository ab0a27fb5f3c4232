/*
 * Builds a two-step certificate chain with OpenSSL and hands it out as PEM text. The authority is
 * made first and signs itself; the server certificate then takes its issuer name, key identifier
 * and signature from it. Each certificate is signed last, because the signature covers the names
 * and extensions set before it. Keys and certificates are held by owning pointers that free them
 * on return.
 */
#include "tests/support/test_certificates.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace vorel::test {

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;

// The context gives OpenSSL both certificates, since values such as "hash" and "keyid" are worked
// out from their keys and extensions.
void addExtension(X509* certificate, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  if (!extension) return;
  X509_add_ext(certificate, extension, -1);
  // X509_add_ext stores a copy, so the extension made here is still ours to free.
  X509_EXTENSION_free(extension);
}

// Leaves the issuer name, extensions and signature to the caller.
Certificate makeCertificate(EVP_PKEY* key, const char* commonName, long serial) {
  Certificate certificate(X509_new(), X509_free);
  // The field counts from zero: 2 means version 3, the one that allows extensions.
  X509_set_version(certificate.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), serial);
  // Starting a minute back keeps the certificate valid for a clock slightly behind.
  X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -60);
  X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 24 * 3600);
  X509_set_pubkey(certificate.get(), key);
  X509_NAME_add_entry_by_txt(X509_get_subject_name(certificate.get()), "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  return certificate;
}

template <class Write>
std::string pem(Write write) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
  write(bio.get());
  char* data = nullptr;
  long size = BIO_get_mem_data(bio.get(), &data);
  // The data pointer belongs to the BIO, so the bytes are copied out before the BIO is freed.
  return std::string(data, static_cast<size_t>(size));
}

}  // namespace

TestCertificates makeTestCertificates() {
  Key authorityKey(EVP_EC_gen("P-256"), EVP_PKEY_free);
  Certificate authority = makeCertificate(authorityKey.get(), "vorel test authority", 1);
  // Issuer and subject are the same name, which makes this the root of the chain.
  X509_set_issuer_name(authority.get(), X509_get_subject_name(authority.get()));
  addExtension(authority.get(), authority.get(), NID_basic_constraints, "critical,CA:TRUE");
  addExtension(authority.get(), authority.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
  // Must be in place before the server certificate is made: its authority key identifier is read
  // from this one.
  addExtension(authority.get(), authority.get(), NID_subject_key_identifier, "hash");
  X509_sign(authority.get(), authorityKey.get(), EVP_sha256());

  Key serverKey(EVP_EC_gen("P-256"), EVP_PKEY_free);
  Certificate server = makeCertificate(serverKey.get(), "127.0.0.1", 2);
  X509_set_issuer_name(server.get(), X509_get_subject_name(authority.get()));
  addExtension(server.get(), authority.get(), NID_basic_constraints, "CA:FALSE");
  // A client connecting by address looks for an IP entry; a DNS entry holding the same digits
  // would not match.
  addExtension(server.get(), authority.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
  addExtension(server.get(), authority.get(), NID_ext_key_usage, "serverAuth");
  addExtension(server.get(), authority.get(), NID_authority_key_identifier, "keyid:always");
  // Signed with the authority's key, not the server's own, so that trusting the authority is
  // enough to accept it.
  X509_sign(server.get(), authorityKey.get(), EVP_sha256());

  TestCertificates made;
  made.authorityPem = pem([&](BIO* bio) { PEM_write_bio_X509(bio, authority.get()); });
  made.serverCertificatePem = pem([&](BIO* bio) { PEM_write_bio_X509(bio, server.get()); });
  // No cipher is given, so the key is written unencrypted and loads without a passphrase.
  made.serverKeyPem = pem([&](BIO* bio) { PEM_write_bio_PrivateKey(bio, serverKey.get(), nullptr, nullptr, 0, nullptr, nullptr); });
  return made;
}

}  // namespace vorel::test
