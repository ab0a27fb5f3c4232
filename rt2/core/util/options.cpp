/*
 * Stores options as text in one shared map and converts them on each read, so a getter chooses the
 * type, not the setter. Setting a key again replaces its value.
 */
#include "rt2/core/util/options.h"

#include <strings.h>

#include <cerrno>
#include <cstdlib>
#include <unordered_map>

namespace vorel {

namespace {
std::unordered_map<std::string, std::string>& optionsMap() {
  // Allocated once and never freed, so destructors of other static objects can still read options
  // at exit.
  static auto* map = new std::unordered_map<std::string, std::string>();
  return *map;
}
}  // namespace

void setOption(const std::string& key, const std::string& value) { optionsMap()[key] = value; }

std::string getStringOption(const std::string& key, const std::string& defaultValue) {
  auto it = optionsMap().find(key);
  return it == optionsMap().end() ? defaultValue : it->second;
}

bool getBoolOption(const std::string& key, bool defaultValue) {
  auto it = optionsMap().find(key);
  if (it == optionsMap().end()) return defaultValue;
  const std::string& v = it->second;
  return strcasecmp(v.c_str(), "YES") == 0 || strcasecmp(v.c_str(), "TRUE") == 0 || v == "1";
}

int getIntOption(const std::string& key, int defaultValue) {
  auto it = optionsMap().find(key);
  return it == optionsMap().end() ? defaultValue : atoi(it->second.c_str());
}

int64_t getCountOption(const std::string& key, int64_t defaultValue) {
  auto it = optionsMap().find(key);
  if (it == optionsMap().end()) return defaultValue;
  const char* text = it->second.c_str();
  char* end = nullptr;
  // strtoll sets errno only on failure, so an old ERANGE would otherwise reject a good number.
  errno = 0;
  const long long value = strtoll(text, &end, 10);
  // "4096k" gives 4096, while "k" leaves end at text and "-1" is negative, so both give the
  // default.
  if (end == text || errno == ERANGE || value < 0) return defaultValue;
  return value;
}

bool hasOption(const std::string& key) { return optionsMap().count(key) != 0; }
void removeOption(const std::string& key) { optionsMap().erase(key); }
void clearOptions() { optionsMap().clear(); }

}  // namespace vorel
