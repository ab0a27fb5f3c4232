#pragma once
// The cache's record of the reply files it keeps for one run only (replies
// the server forbids keeping, error pages, replies of their own beside
// another download): a journal per run under the work folder, locked while
// the run lives. A run that ends well removes the files itself (the
// network's stop) and its journal here; one that is killed leaves both,
// and the next run's start removes what the unlocked journals name.
//
// Any thread.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_set>

namespace vorel {

class RunOnlyFiles {
 public:
  RunOnlyFiles() = default;
  // The run's journal goes: its files are gone by now.
  ~RunOnlyFiles();
  RunOnlyFiles(const RunOnlyFiles&) = delete;
  RunOnlyFiles& operator=(const RunOnlyFiles&) = delete;

  // Notes a file of this run under the work folder.
  void note(const std::string& workFolder, const std::string& path);
  // Calls remove(path) for every file the journals of ended runs under the
  // work folder name (inside its http/ and https/ folders only), then
  // removes those journals. Journals of runs still alive are left alone.
  void sweepEndedRuns(const std::string& workFolder, const std::function<void(const std::string&)>& remove);

  // The folder of the journals under a work folder.
  static std::string journalFolder(const std::string& workFolder);

 private:
  void closeJournal();

  std::mutex mutex_;
  int journal_ = -1;
  std::string journalPath_;
  std::string workFolder_;
  std::unordered_set<std::string> noted_;
};

}  // namespace vorel
