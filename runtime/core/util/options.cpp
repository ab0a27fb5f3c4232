/*
 * Keeps option values as text and converts them at each read. The getters share one lookup, whose
 * null result selects the caller's default; what a present but unusable text gives depends on the
 * getter.
 */
#include "runtime/core/util/options.h"

#include <strings.h>

#include <cerrno>
#include <cstdlib>

namespace vorel {

void RuntimeOptions::setAll(const std::map<std::string, std::string>& values) {
  // Overwrites keys already present and leaves the others alone.
  for (const auto& [key, value] : values) values_[key] = value;
}

// The pointer leads into the map, so it must not be kept past the entry's removal.
const std::string* RuntimeOptions::find(const std::string& key) const {
  auto it = values_.find(key);
  return it == values_.end() ? nullptr : &it->second;
}

std::string RuntimeOptions::getString(const std::string& key, const std::string& defaultValue) const {
  const std::string* v = find(key);
  return v ? *v : defaultValue;
}

bool RuntimeOptions::getBool(const std::string& key, bool defaultValue) const {
  const std::string* v = find(key);
  if (!v) return defaultValue;
  return strcasecmp(v->c_str(), "YES") == 0 || strcasecmp(v->c_str(), "TRUE") == 0 || *v == "1";
}

int RuntimeOptions::getInt(const std::string& key, int defaultValue) const {
  const std::string* v = find(key);
  return v ? atoi(v->c_str()) : defaultValue;
}

int64_t RuntimeOptions::getCount(const std::string& key, int64_t defaultValue) const {
  const std::string* v = find(key);
  if (!v) return defaultValue;
  const char* text = v->c_str();
  char* end = nullptr;
  // strtoll reports overflow through errno but does not clear it on success.
  errno = 0;
  const long long value = strtoll(text, &end, 10);
  if (end == text || errno == ERANGE || value < 0) return defaultValue;
  return value;
}

const RuntimeOptions& noOptions() {
  static const RuntimeOptions none;
  return none;
}

}  // namespace vorel
