#pragma once
// The runtime options: a flat map of string keys to string values (keys in
// option_keys.h), which the host fills before start and the systems read.
// Main thread only.
//
// There is no process-wide set: where the runtime is assembled one is made
// (RuntimeParts::options) and handed down; the contexts, the player and,
// in the application, the shell and the publisher read the one handed.

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>

namespace vorel {

class RuntimeOptions {
 public:
  void set(const std::string& key, const std::string& value) { values_[key] = value; }
  // Every key and value of the map.
  void setAll(const std::map<std::string, std::string>& values);
  // The value, or the default when the key is absent.
  std::string getString(const std::string& key, const std::string& defaultValue = "") const;
  // "YES" or "TRUE" in any case, or exactly "1", is true; any other present
  // value is false.
  bool getBool(const std::string& key, bool defaultValue = false) const;
  // The value's leading digits as atoi reads them (0 when none).
  int getInt(const std::string& key, int defaultValue = 0) const;
  // A count too large for an int (bytes, pixels): the value's leading
  // digits as a 64-bit number; the default when absent, without digits,
  // negative or past the 64-bit range.
  int64_t getCount(const std::string& key, int64_t defaultValue) const;
  bool has(const std::string& key) const { return values_.count(key) != 0; }
  void remove(const std::string& key) { values_.erase(key); }
  void clear() { values_.clear(); }

 private:
  const std::string* find(const std::string& key) const;

  std::unordered_map<std::string, std::string> values_;
};

// An empty set, never filled: every read answers its default (for code
// handed no options, such as an engine or a network made on its own).
const RuntimeOptions& noOptions();

}  // namespace vorel
