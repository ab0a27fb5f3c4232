/*
 * Keeps a tally of the stored replies, one entry per data file holding the bytes of that file and
 * its side file together, and deletes the least recently used ones once a bound is passed. The
 * first noteStored() fills the tally from the disk; after that it is only adjusted by differences,
 * so totalBytes_ must stay the sum of the entries' bytes. noteStored(), noteUsed() and forget()
 * take the mutex themselves, while scanOnce() and evict() run inside noteStored() and rely on it
 * being held.
 */
#include "runtime/net/cache_budget.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <string_view>
#include <vector>

#include "platform/foundation/file_ops.h"
#include "platform/foundation/log.h"
#include "runtime/core/util/file_util.h"
#include "runtime/net/disk_cache.h"
#include "runtime/files/game_files.h"

namespace vorel {

namespace {

constexpr std::string_view kSideSuffix = "#header";
// A download file or a side file being replaced: another transfer's, or
// left by a run that ended; the second kind goes after a day.
constexpr int64_t kLeftoverAge = 24 * 60 * 60;

// A side file being replaced is written under a temporary name; earlier
// versions named it after the side file ("<data>#header.tmp-XXXXXX").
bool isTransient(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string_view name = std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
  return name.find("#temp") != std::string_view::npos || name.find("#header.tmp-") != std::string_view::npos ||
         fileops::isAtomicWriteLeftover(name);
}

// UTIME_OMIT leaves the modification time as it was; only the access time, which a later scan
// reads back, moves.
void markUsed(const std::string& dataFile, int64_t when) {
  timespec times[2];
  times[0].tv_sec = static_cast<time_t>(when);
  times[0].tv_nsec = 0;
  times[1].tv_sec = 0;
  times[1].tv_nsec = UTIME_OMIT;
  utimensat(AT_FDCWD, dataFile.c_str(), times, 0);
}

}  // namespace

CacheBudget::CacheBudget(GameFiles& files, uint64_t maxBytes, uint64_t maxEntries)
    : files_(files), maxBytes_(maxBytes), maxEntries_(maxEntries) {}

// Needs mutex_ held. A changed work folder drops the tally and counts the new folder from nothing.
void CacheBudget::scanOnce() {
  const std::string folder = files_.workDirectory();
  if (scanned_ && folder == folder_) return;
  scanned_ = true;
  folder_ = folder;
  entries_.clear();
  totalBytes_ = 0;
  if (folder.empty()) return;
  const int64_t now = static_cast<int64_t>(time(nullptr));
  namespace fs = std::filesystem;
  for (const char* scheme : {"http", "https"}) {
    std::error_code error;
    fs::recursive_directory_iterator it(fs::path(folder) / scheme, error), end;
    for (; !error && it != end; it.increment(error)) {
      struct stat st;
      const std::string path = it->path().string();
      // lstat() looks at the link itself, so a symbolic link is neither counted nor removed.
      if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
      if (isTransient(path)) {
        if (now - static_cast<int64_t>(st.st_mtime) > kLeftoverAge) removePath(path);
        continue;
      }
      const bool side = path.ends_with(kSideSuffix);
      const std::string dataFile = side ? path.substr(0, path.size() - kSideSuffix.size()) : path;
      // Both files of a reply meet in one entry, whichever comes first: 900 bytes of data and a
      // side file of 100 make 1000.
      Entry& entry = entries_[dataFile];
      entry.bytes += static_cast<uint64_t>(st.st_size);
      totalBytes_ += static_cast<uint64_t>(st.st_size);
      // The data file's access time wins in either order of visit; the side file's modification
      // time only fills in while no other time is known.
      if (!side || entry.lastUse == 0) entry.lastUse = static_cast<int64_t>(side ? st.st_mtime : st.st_atime);
    }
  }
}

void CacheBudget::noteStored(const std::string& dataFile, uint64_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  scanOnce();
  Entry& entry = entries_[dataFile];
  // The old size leaves before the new one joins, so a file the scan has just counted is not
  // counted twice: with a total of 1000, going from 300 to 500 gives 1200.
  totalBytes_ = totalBytes_ - entry.bytes + bytes;
  entry.bytes = bytes;
  entry.lastUse = static_cast<int64_t>(time(nullptr));
  entry.order = nextOrder_++;
  evict(dataFile);
}

void CacheBudget::noteUsed(const std::string& dataFile) {
  const int64_t now = static_cast<int64_t>(time(nullptr));
  markUsed(dataFile, now);
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = entries_.find(dataFile);
  // Before the first scan no entry is found, but the time just set on the file lets that scan see
  // this use.
  if (it == entries_.end()) return;
  it->second.lastUse = now;
  it->second.order = nextOrder_++;
}

void CacheBudget::forget(const std::string& dataFile) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = entries_.find(dataFile);
  if (it == entries_.end()) return;
  totalBytes_ -= it->second.bytes;
  entries_.erase(it);
}

void CacheBudget::evict(const std::string& keep) {
  if (totalBytes_ <= maxBytes_ && entries_.size() <= maxEntries_) return;
  // Going below the bound spares the next store another round: 1000 bytes aim at 900. The division
  // rounds down, so a bound under 10 is its own goal.
  const uint64_t bytesGoal = maxBytes_ - maxBytes_ / 10;
  const uint64_t entriesGoal = maxEntries_ - maxEntries_ / 10;
  // A sorted copy, because the loop erases from entries_ while it walks.
  std::vector<std::pair<std::string, Entry>> byUse(entries_.begin(), entries_.end());
  std::sort(byUse.begin(), byUse.end(), [](const auto& a, const auto& b) {
    return a.second.lastUse != b.second.lastUse ? a.second.lastUse < b.second.lastUse : a.second.order < b.second.order;
  });
  size_t removed = 0;
  for (const auto& [dataFile, entry] : byUse) {
    if (totalBytes_ <= bytesGoal && entries_.size() <= entriesGoal) break;
    // The kept file still counts in both totals, so a very large one can push out all the others.
    if (dataFile == keep) continue;
    removePath(dataFile);
    removePath(DiskCache::headerPathFor(dataFile));
    files_.dropFromMemory(dataFile);
    totalBytes_ -= entry.bytes;
    entries_.erase(dataFile);
    ++removed;
  }
  logMessage(LOG_INFO, "disk cache: %zu least recently used entries removed (%zu entries, %llu bytes kept)", removed,
             entries_.size(), static_cast<unsigned long long>(totalBytes_));
}

}  // namespace vorel
