#pragma once
// The room the disk cache may take: at most so many bytes and so many
// entries under the work folder's http/ and https/ folders. Past either
// bound the least recently used entries go (data file and side file) until
// both are a tenth below it. The entry just stored stays, however large.
//
// Uses are kept as the data file's access time, set on purpose (whatever
// the disk's atime setting), so the order survives the run. What the
// folders hold is read once, at the first store; the stores, uses and
// removals of the run keep the count from then on. Safe on any thread.

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace vorel {

class GameFiles;

class CacheBudget {
 public:
  // The entries counted are those under the work folder of the files.
  CacheBudget(GameFiles& files, uint64_t maxBytes, uint64_t maxEntries);

  // A file the cache now keeps (bytes: with its side file); then the least
  // recently used others go while a bound is passed.
  void noteStored(const std::string& dataFile, uint64_t bytes);
  // A stored file answered (or is being checked with the server).
  void noteUsed(const std::string& dataFile);
  // The file went for another reason.
  void forget(const std::string& dataFile);

  uint64_t maxBytes() const { return maxBytes_; }
  uint64_t maxEntries() const { return maxEntries_; }

 private:
  struct Entry {
    uint64_t bytes = 0;
    int64_t lastUse = 0;  // seconds since 1970
    uint64_t order = 0;   // ties within a second: later uses count higher
  };
  void scanOnce();
  void evict(const std::string& keep);

  GameFiles& files_;
  const uint64_t maxBytes_;
  const uint64_t maxEntries_;
  std::mutex mutex_;
  bool scanned_ = false;
  std::string folder_;  // the work folder the count was made in
  std::unordered_map<std::string, Entry> entries_;
  uint64_t totalBytes_ = 0;
  uint64_t nextOrder_ = 1;
};

}  // namespace vorel
