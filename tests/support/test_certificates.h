#pragma once
// Throwaway certificates for TLS tests, made afresh in memory: an authority
// and a server certificate it signed for 127.0.0.1 (its address and name),
// valid for a day. Each call makes a new authority, so the server of one
// set is unknown to the authority of another.

#include <string>

namespace vorel::test {

struct TestCertificates {
  std::string authorityPem;  // what a client is told to trust
  std::string serverCertificatePem;
  std::string serverKeyPem;
};

TestCertificates makeTestCertificates();

}  // namespace vorel::test
