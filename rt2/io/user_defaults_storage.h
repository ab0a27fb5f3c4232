#pragma once
// localStorage kept in a user-defaults suite named after the page's
// identity: one string value per key, on disk (the suite's journal) once
// a change returns; a change that cannot be written (a full disk) fails
// and is undone.
// Main thread only.

#include <memory>
#include <string>

#include "rt2/io/local_storage.h"

namespace vorel {

class UserDefaults;

class UserDefaultsStorage : public LocalStorageBackend {
 public:
  explicit UserDefaultsStorage(const std::string& suiteName);
  ~UserDefaultsStorage() override;

  // The suite's keys in the same text the SQLite back end gives (the
  // size is that of the suite's file and journal).
  std::string getItemKeyList() override;
  bool setItem(const std::string& key, const std::string& value) override;
  std::string getItem(const std::string& key, bool* missing) override;
  bool removeItem(const std::string& key) override;
  bool clear() override;

  const std::string& filePath() const;

 private:
  std::shared_ptr<UserDefaults> defaults_;
};

}  // namespace vorel
