#pragma once
// The process-wide runtime options: a flat map of string keys to string
// values, set by the host before start and read by every system. Only the
// main thread touches it.

#include <cstdint>
#include <map>
#include <string>

namespace vorel {

void setOption(const std::string& key, const std::string& value);
// The value, or the default when the key is absent.
std::string getStringOption(const std::string& key, const std::string& defaultValue = "");
// "YES" or "TRUE" in any case, or exactly "1", is true; any other present
// value is false.
bool getBoolOption(const std::string& key, bool defaultValue = false);
// The value's leading digits as atoi reads them (0 when none).
int getIntOption(const std::string& key, int defaultValue = 0);
// A count too large for an int (bytes, pixels): the value's leading digits
// as a 64-bit number; the default when absent, without digits, negative or
// past the 64-bit range.
int64_t getCountOption(const std::string& key, int64_t defaultValue);
bool hasOption(const std::string& key);
void removeOption(const std::string& key);
void clearOptions();

}  // namespace vorel
