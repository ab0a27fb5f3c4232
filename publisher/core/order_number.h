#pragma once
// The client's order numbers and time stamps. Any thread.

#include <string>

namespace vorel::publisher::ordernumber {

// Milliseconds since 1970 followed by a random 0-9999.
std::string make();
// Seconds since 1970, in decimal.
std::string nowTimestamp();

}  // namespace vorel::publisher::ordernumber
