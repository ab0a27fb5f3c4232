#include "shell/archive_install.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/foundation/log.h"
#include "shell/archive_unzip.h"

namespace vorel {

namespace fs = std::filesystem;

namespace {

void removeTree(const std::string& path) {
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

// Puts `staged` where `live` is. With a live folder there, the two are
// exchanged in one step where the file system can (a crash leaves either
// the old or the new folder in place, never none), else moved aside first;
// the old contents are then deleted.
bool swapIn(const std::string& staged, const std::string& live) {
  std::error_code error;
  if (!fs::exists(live, error)) {
    fs::rename(staged, live, error);
    if (error) logMessage(LOG_ERROR, "Cannot move %s into place: %s", live.c_str(), error.message().c_str());
    return !error;
  }
  if (renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, live.c_str(), RENAME_EXCHANGE) == 0) {
    removeTree(staged);  // now the old contents
    return true;
  }
  if (errno != EINVAL && errno != ENOSYS) {
    logMessage(LOG_ERROR, "Cannot swap %s into place: %s", live.c_str(), strerror(errno));
    return false;
  }
  std::string old = live + ".old";
  removeTree(old);
  fs::rename(live, old, error);
  if (!error) fs::rename(staged, live, error);
  if (error) {
    logMessage(LOG_ERROR, "Cannot move %s into place: %s", live.c_str(), error.message().c_str());
    std::error_code ignored;
    if (!fs::exists(live, ignored)) fs::rename(old, live, ignored);  // put the old one back
    return false;
  }
  removeTree(old);
  return true;
}

std::string stagingFor(const std::string& target) {
  std::string path = target;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path + ".staging";
}

}  // namespace

bool installArchiveOverFolder(const std::string& archivePath, const std::string& folder) {
  std::string staging = stagingFor(folder);
  removeTree(staging);  // left by an install that was cut short
  std::error_code error;
  if (fs::is_directory(folder, error)) {
    fs::copy(folder, staging, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    if (error) {
      logMessage(LOG_ERROR, "Cannot stage a copy of %s: %s", folder.c_str(), error.message().c_str());
      removeTree(staging);
      return false;
    }
  }
  if (!unzipArchiveToFolder(archivePath, staging)) {
    logMessage(LOG_ERROR, "%s was not installed; %s is unchanged", archivePath.c_str(), folder.c_str());
    removeTree(staging);
    return false;
  }
  if (!swapIn(staging, folder)) {
    removeTree(staging);
    return false;
  }
  return true;
}

bool installArchiveIntoFolder(const std::string& archivePath, const std::string& destination) {
  std::string staging = stagingFor(destination + "/.install");
  removeTree(staging);
  if (!unzipArchiveToFolder(archivePath, staging)) {
    logMessage(LOG_ERROR, "%s was not installed; %s is unchanged", archivePath.c_str(), destination.c_str());
    removeTree(staging);
    return false;
  }
  // Listed before anything moves out of the folder being listed.
  std::vector<std::string> names;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(staging, error)) {
    names.push_back(entry.path().filename().string());
  }
  if (error) {
    logMessage(LOG_ERROR, "Cannot list %s: %s", staging.c_str(), error.message().c_str());
    removeTree(staging);
    return false;
  }
  bool ok = true;
  for (const std::string& name : names) ok &= swapIn(staging + "/" + name, destination + "/" + name);
  removeTree(staging);
  return ok;
}

}  // namespace vorel
