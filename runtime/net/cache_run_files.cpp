/*
 * Writes the paths of this run's temporary replies to a journal, and works through the journals
 * that ended runs left behind. The lock on the open journal tells the two apart: the system drops
 * it when the process ends, however that happens. note() opens the journal at the first file and
 * closeJournal(), called with the mutex held, deletes it. sweepEndedRuns() holds the mutex only to
 * compare paths, so its callback runs without it.
 */
#include "runtime/net/cache_run_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/foundation/file_ops.h"
#include "platform/foundation/log.h"
#include "runtime/core/util/file_util.h"

namespace vorel {

namespace {

// A journal names at most this much: far more than a run's distinct reply
// files.
constexpr size_t kMaxJournalBytes = size_t{64} << 20;

// An empty folder stays empty rather than turning into the root "/".
std::string withSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder.push_back('/');
  return folder;
}

// Only the cache's own folders: a journal is a file anyone could edit.
bool isCacheFile(const std::string& workFolder, const std::string& path) {
  if (path.find("/../") != std::string::npos || path.find("/./") != std::string::npos) return false;
  for (const char* scheme : {"http/", "https/"}) {
    const std::string folder = withSlash(workFolder) + scheme;
    // The path must go on after the folder: under "/w", "/w/http/a" passes, while "/w/http/" and
    // "/w/httpx/a" do not.
    if (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0) return true;
  }
  return false;
}

std::string readJournal(int fd) {
  std::string text;
  char buffer[65536];
  ssize_t n;
  // The size is tested before each read, so the text can pass the limit by less than one buffer. A
  // read error ends it like the end of the file.
  while (text.size() < kMaxJournalBytes && (n = ::read(fd, buffer, sizeof buffer)) > 0) {
    text.append(buffer, static_cast<size_t>(n));
  }
  return text;
}

}  // namespace

std::string RunOnlyFiles::journalFolder(const std::string& workFolder) {
  return withSlash(workFolder) + "run-only-replies";
}

RunOnlyFiles::~RunOnlyFiles() {
  std::lock_guard<std::mutex> lock(mutex_);
  closeJournal();
}

// Needs mutex_ held. The name is removed while the lock is still held, and noted_ is emptied
// because the next journal starts without lines.
void RunOnlyFiles::closeJournal() {
  if (journal_ < 0) return;
  ::unlink(journalPath_.c_str());
  ::close(journal_);
  journal_ = -1;
  noted_.clear();
}

void RunOnlyFiles::note(const std::string& workFolder, const std::string& path) {
  if (workFolder.empty() || !isCacheFile(workFolder, path)) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (journal_ >= 0 && workFolder != workFolder_) closeJournal();
  if (journal_ < 0) {
    const std::string folder = journalFolder(workFolder);
    if (!makeDirectories(folder)) return;
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    journalPath_ = folder + "/" + std::to_string(::getpid()) + "-" + std::to_string(stamp);
    // O_CLOEXEC matters for the lock: a program started from here would otherwise inherit the
    // descriptor and could keep the journal locked after this run has ended.
    journal_ = ::open(journalPath_.c_str(), O_CREAT | O_WRONLY | O_APPEND | O_CLOEXEC, 0600);
    if (journal_ < 0) {
      logMessage(LOG_WARNING, "cache: cannot open %s: %s", journalPath_.c_str(), std::strerror(errno));
      return;
    }
    // Held while this run lives: a start beside it leaves its files alone.
    ::flock(journal_, LOCK_EX);
    workFolder_ = workFolder;
  }
  // Reached only with an open journal, so a path whose journal could not be opened is tried again
  // at its next note. A repeated path adds no second line.
  if (!noted_.insert(path).second) return;
  const std::string line = path + "\n";
  if (!fileops::writeAll(journal_, line.data(), line.size())) {
    logMessage(LOG_WARNING, "cache: cannot note %s in %s", path.c_str(), journalPath_.c_str());
  }
}

void RunOnlyFiles::sweepEndedRuns(const std::string& workFolder,
                                  const std::function<void(const std::string&)>& remove) {
  if (workFolder.empty()) return;
  const std::string folder = journalFolder(workFolder);
  // The names are collected first, since the loop below deletes from the same folder. A missing
  // folder leaves the list empty.
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (dirent* entry = ::readdir(dir)) {
      if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
  }
  for (const std::string& name : names) {
    const std::string path = folder + "/" + name;
    {
      // journalPath_ can change under a note() on another thread, hence the lock for the
      // comparison.
      std::lock_guard<std::mutex> lock(mutex_);
      if (journal_ >= 0 && path == journalPath_) continue;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    // Without LOCK_NB the sweep would wait here until the other run ends.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {  // a run still alive
      ::close(fd);
      continue;
    }
    const std::string text = readJournal(fd);
    size_t removed = 0;
    // A last line without its line end runs to the end of the text: "a\nb" yields "a" and "b".
    for (size_t start = 0; start < text.size();) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      const std::string file = text.substr(start, end - start);
      start = end + 1;
      if (!isCacheFile(workFolder, file)) continue;
      // The journal is deleted only after its last file, so a sweep cut short is repeated at a
      // later start and may pass paths that are already gone.
      remove(file);
      ++removed;
    }
    ::unlink(path.c_str());
    ::close(fd);
    logMessage(LOG_INFO, "cache: removed %zu reply files an ended run kept for itself", removed);
  }
}

}  // namespace vorel
