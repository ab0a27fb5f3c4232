#pragma once
// localStorage kept in a user-defaults suite named after the page's
// identity: one string value per key, on disk (the suite's journal) once
// a change returns; a change that cannot be written (a full disk) fails
// and is undone.
//
// A suite that takes more than kMaxLoadedStorageBytes on disk (file and
// journal: far more than the quota lets a page write, so one an earlier
// version let grow) is not loaded, which would take its size several
// times over in memory at every start: it stays on disk as it is, a line
// says so, and the page's localStorage is empty and refuses changes.
// Main thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "runtime/storage/local_storage.h"

namespace vorel {

class AppFolders;
class SettingsSuite;

constexpr int64_t kMaxLoadedStorageBytes = int64_t{128} << 20;

class SettingsSuiteStorage : public LocalStorageBackend {
 public:
  // The suite named `suiteName` among the settings of the folders given.
  SettingsSuiteStorage(const AppFolders& folders, const std::string& suiteName);
  ~SettingsSuiteStorage() override;

  // The suite's keys in the same text the SQLite back end gives (the
  // size is that of the suite's file and journal).
  std::string getItemKeyList() override;
  bool setItem(const std::string& key, const std::string& value) override;
  std::string getItem(const std::string& key, bool* missing) override;
  bool removeItem(const std::string& key) override;
  bool clear() override;
  int64_t storedItemBytes() override;

  const std::string& filePath() const { return path_; }
  // False when the suite was too large to load.
  bool loaded() const { return defaults_ != nullptr; }

 private:
  std::string path_;
  std::shared_ptr<SettingsSuite> defaults_;
};

}  // namespace vorel
