/*
 * Makes order numbers and time stamps from the system clock, with random digits added to the order
 * numbers.
 */
#include "publisher/core/order_number.h"

#include <openssl/rand.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>

namespace vorel::publisher::ordernumber {

namespace {

double nowSeconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

uint32_t random32() {
  uint32_t value = 0;
  // RAND_bytes reports success only by 1; otherwise random_device supplies the number.
  if (RAND_bytes(reinterpret_cast<unsigned char*>(&value), sizeof value) != 1) {
    std::random_device device;
    value = device();
  }
  return value;
}

}  // namespace

std::string make() {
  double ms = nowSeconds() * 1000.0;
  // Example: 4294967000 + 1000 wraps to 704, and the remainder is 704.
  uint32_t r = (random32() + 1000u) % 10000u;  // the sum wraps at 2^32
  char buf[64];
  // r is not padded, so the length varies: 1700000000123 and 7 give 17000000001237.
  std::snprintf(buf, sizeof buf, "%.f%ld", ms, static_cast<long>(r));
  return buf;
}

std::string nowTimestamp() {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%0.f", nowSeconds());
  return buf;
}

}  // namespace vorel::publisher::ordernumber
