#include "runtime/core/util/file_util.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/foundation/log.h"

namespace vorel {
namespace {

// Folders are created readable by others but writable only by the owner;
// world-writable folders would let another local user swap game files.
constexpr mode_t kFolderMode = 0755;

bool createFolder(const std::string& path) {
  if (mkdir(path.c_str(), kFolderMode) == 0) return true;
  // Another thread or process may have made it a moment ago.
  return errno == EEXIST && directoryExists(path);
}

// True when the relative path stays inside the folder it is joined to.
bool staysInside(const std::string& relative) {
  if (relative.empty()) return true;
  if (relative[0] == '/') return false;
  size_t start = 0;
  while (start <= relative.size()) {
    size_t slash = relative.find('/', start);
    size_t end = slash == std::string::npos ? relative.size() : slash;
    if (relative.compare(start, end - start, "..") == 0) return false;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return true;
}

std::string bundlePathOf(const std::string& bundle, const std::string& relative) { return bundle + "/" + relative; }

}  // namespace

FILE* openFile(const std::string& path, const char* mode) { return fopen(path.c_str(), mode); }

ByteBuffer readWholeFile(const std::string& path) {
  ByteBuffer result;
  FILE* f = fopen(path.c_str(), "rb");
  if (f == nullptr) return result;
  struct stat st;
  // Only regular files: a folder opens but does not read, and a FIFO or
  // device would block or never end.
  if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
    fclose(f);
    return result;
  }
  uint64_t size = static_cast<uint64_t>(st.st_size);
  uint8_t* block = static_cast<uint8_t*>(malloc(size + 1));
  if (block == nullptr) {
    logMessage(LOG_ERROR, "readWholeFile: no memory for %llu bytes of %s", static_cast<unsigned long long>(size),
               path.c_str());
    fclose(f);
    return result;
  }
  size_t got = size > 0 ? fread(block, 1, size, f) : 0;
  bool failed = ferror(f) != 0;
  fclose(f);
  if (failed) {
    logMessage(LOG_WARNING, "readWholeFile: read error in %s", path.c_str());
    free(block);
    return result;
  }
  // A file that shrank while being read gives what was there.
  block[got] = 0;
  result.adopt(block, got);
  return result;
}

bool writeWholeFile(const std::string& path, const void* bytes, size_t length) {
  if (bytes == nullptr && length != 0) return false;
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  bool complete = length == 0 || fwrite(bytes, 1, length, f) == length;
  bool closed = fclose(f) == 0;
  if (!complete) logMessage(LOG_ERROR, "writeWholeFile: could not write all of %s", path.c_str());
  return complete && closed;
}

bool appendToFile(const std::string& path, const void* bytes, size_t length) {
  if (path.empty() || (bytes == nullptr && length != 0) || !isAbsolutePath(path)) return false;
  FILE* f = fopen(path.c_str(), "a+");
  if (f == nullptr) return false;
  bool complete = length == 0 || fwrite(bytes, 1, length, f) == length;
  bool closed = fclose(f) == 0;
  return complete && closed;
}

bool fileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool directoryExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

ByteBuffer readBundleFile(const std::string& bundle, const std::string& relativePath) {
  if (!staysInside(relativePath)) {
    logMessage(LOG_WARNING, "bundle resource path leaves the bundle: %s", relativePath.c_str());
    return ByteBuffer();
  }
  return readWholeFile(bundlePathOf(bundle, relativePath));
}

bool bundleFileExists(const std::string& bundle, const std::string& relativePath) {
  return staysInside(relativePath) && fileExists(bundlePathOf(bundle, relativePath));
}

bool bundleDirectoryExists(const std::string& bundle, const std::string& relativePath) {
  return staysInside(relativePath) && directoryExists(bundlePathOf(bundle, relativePath));
}

bool isAbsolutePath(const std::string& path) { return !path.empty() && path[0] == '/'; }

bool isAbsolutePath(const char* path) { return path != nullptr && path[0] == '/'; }

bool makeDirectories(const std::string& path) {
  if (path.empty()) return false;
  if (directoryExists(path)) return true;
  std::string p = path;
  if (p.size() > 1 && p.back() == '/') p.pop_back();

  // Walk back to the nearest folder that exists.
  size_t start = std::string::npos;
  for (size_t slash = p.find_last_of('/'); slash != std::string::npos && slash > 0;
       slash = p.find_last_of('/', slash - 1)) {
    if (directoryExists(p.substr(0, slash))) {
      start = slash;
      break;
    }
  }
  if (start == std::string::npos) {
    // The root always exists; a relative path whose first part is missing
    // is not created.
    if (p[0] != '/') return false;
    start = 0;
  }
  // Then create each missing level below it. A level that cannot be made
  // (a name too long, a full disk) takes the levels this call made with it:
  // a failed call leaves the tree as it found it.
  std::vector<std::string> made;
  auto createLevel = [&made](const std::string& level) {
    if (mkdir(level.c_str(), kFolderMode) == 0) {
      made.push_back(level);
      return true;
    }
    if (createFolder(level)) return true;
    logMessage(LOG_WARNING, "makeDirectories: cannot create %s: %s", level.c_str(), strerror(errno));
    for (auto it = made.rbegin(); it != made.rend(); ++it) rmdir(it->c_str());
    return false;
  };
  for (size_t slash = p.find('/', start + 1); slash != std::string::npos; slash = p.find('/', slash + 1)) {
    if (!createLevel(p.substr(0, slash))) return false;
  }
  return createLevel(p);
}

bool makeParentDirectories(const std::string& filePath) {
  if (filePath.empty()) return false;
  size_t end = filePath.size();
  if (filePath.back() == '/') --end;  // a folder path: use the '/' before it
  if (end == 0) return true;
  size_t slash = filePath.find_last_of('/', end - 1);
  if (slash == std::string::npos || slash == 0) return true;
  return makeDirectories(filePath.substr(0, slash));
}

bool removePath(const std::string& path) { return remove(path.c_str()) == 0; }

bool renamePath(const std::string& from, const std::string& to) { return rename(from.c_str(), to.c_str()) == 0; }

int64_t getFileModifiedTime(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return 0;
  return static_cast<int64_t>(st.st_mtime);
}

}  // namespace vorel
