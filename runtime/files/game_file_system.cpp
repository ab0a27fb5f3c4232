/*
 * Turns the path text a script names into a root kind plus a disk path, then answers existence,
 * stat, read, quota and extraction questions about it. resolveGamePath comes first: it joins the
 * text to a root folder and clears the disk path when staysInsideFolder finds that it leads out.
 * Package paths are then looked up in the loaded packages, writable ones on disk. The functions
 * keep no state of their own; roots, rules and packages come from GameFiles, so
 * makeFileSystemRoots has to run before a disk path can result.
 */
#include "runtime/files/game_file_system.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "platform/foundation/log.h"
#include "runtime/core/util/file_util.h"
#include "runtime/core/util/option_keys.h"
#include "runtime/dom/entry_page.h"
#include "runtime/files/folder_walk.h"
#include "runtime/files/game_files.h"

namespace vorel {

namespace {

constexpr char kUserScheme[] = "user://";

// True when a '/'-separated path has a ".." segment.
bool hasParentSegment(const std::string& path) {
  size_t start = 0;
  // The bound is <= so that the last segment is examined too; after it, start becomes size + 1 and
  // the loop ends. For "a/.." the segments are [0,1) and [2,4), and the second matches, while
  // names such as "a..b" or "..." pass.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end - start == 2 && path.compare(start, 2, "..") == 0) return true;
    start = end + 1;
  }
  return false;
}

bool endsWith(const std::string& text, const char* suffix) {
  const size_t n = std::char_traits<char>::length(suffix);
  // The length test comes first because the unsigned subtraction would wrap for a text shorter
  // than the suffix.
  return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

std::string realFolder(const std::string& path) {
  char resolved[PATH_MAX];
  // realpath fails when a component of the path does not exist, so an empty answer means "not on
  // disk" as well as "not resolvable".
  if (!::realpath(path.c_str(), resolved)) return std::string();
  return resolved;
}

}  // namespace

// The names passed here are the keys makeFileSystemRoots registers, trailing '/' included, so both
// lists must change together.
std::string gameRootFolder(GameFiles& files, GamePathKind kind) {
  switch (kind) {
    case kGamePathPackage:
      return files.fileSystemRoot("package/");
    case kGamePathUser:
      return files.fileSystemRoot("user/");
    case kGamePathCache:
      return files.fileSystemRoot("cache/");
    case kGamePathTmp:
      return files.fileSystemRoot("tmp/");
    default:
      return std::string();
  }
}

bool staysInsideFolder(const std::string& diskPath, const std::string& folder) {
  // Trailing slashes go because realpath answers without them, and the comparisons below add their
  // own '/'.
  std::string root = folder;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  if (diskPath.compare(0, root.size(), root) != 0) return false;
  // The root is resolved as well, since the work folder may itself lie behind a symbolic link;
  // comparing a resolved path with an unresolved root would then refuse the game's own files.
  const std::string realRoot = realFolder(root);
  // Without the root on disk nothing below it exists to lead elsewhere.
  if (realRoot.empty()) return true;

  std::string probe = diskPath;
  while (probe.size() > 1 && probe.back() == '/') probe.pop_back();
  // Climbs from the full path to its deepest part that exists, because a file about to be written
  // has no real path yet. With root /w/user and path /w/user/a/b.txt, where only /w/user/a exists,
  // lstat fails once, the probe shrinks to /w/user/a, and that folder's real path decides.
  while (probe.size() >= root.size()) {
    struct stat st{};
    // lstat sees the link itself, so a dangling link counts as existing and reaches the check
    // below; stat would fail on it and the climb would step past it.
    if (::lstat(probe.c_str(), &st) == 0) {
      const std::string real = realFolder(probe);
      if (real.empty()) return false;  // a dangling link: writing would follow it
      // The added '/' keeps a sibling such as /w/user2 from matching the real root /w/user.
      return real == realRoot || real.compare(0, realRoot.size() + 1, realRoot + "/") == 0;
    }
    const size_t slash = probe.rfind('/');
    if (slash == std::string::npos || slash == 0) break;
    probe.resize(slash);
  }
  return true;
}

bool isGamePackagePath(GameFiles& files, const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  // A relative name is judged by its text alone; whether a package or the bundle holds it is not
  // asked here.
  if (path[0] != '/') {
    for (size_t start = 0; start <= path.size();) {
      size_t end = path.find('/', start);
      if (end == std::string::npos) end = path.size();
      if (path.compare(start, end - start, "..") == 0) return false;
      start = end + 1;
    }
    return true;
  }
  // An absolute path has a '/' before each segment, so "/../" inside it and "/.." at its end cover
  // the places a parent segment can stand.
  if (path.find("/../") != std::string::npos || (path.size() >= 3 && path.compare(path.size() - 3, 3, "/..") == 0)) {
    return false;
  }
  for (const std::string& folder :
       {files.workDirectory(), files.rules().preloadFolder, files.bundleFolder()}) {
    // An unset folder is empty and is skipped. The folder "/" is skipped too, because it would
    // admit any absolute path; setWorkDirectory stores "/" when given an empty text.
    if (folder.size() > 1 && folder[0] == '/' && staysInsideFolder(path, folder)) return true;
  }
  return false;
}

GamePath resolveGamePath(GameFiles& files, const std::string& text) {
  GamePath result;
  result.path = text;
  // The system's calls end a name at its first NUL: "a\0b" would name "a".
  if (text.find('\0') != std::string::npos) {
    logMessage(LOG_WARNING, "game path %s... holds a NUL character", text.c_str());
    return result;
  }
  // sizeof counts the closing NUL of the literal, hence the - 1: seven characters are compared and
  // cut off.
  if (text.compare(0, sizeof kUserScheme - 1, kUserScheme) == 0) {
    const std::string rest = text.substr(sizeof kUserScheme - 1);
    const size_t slash = rest.find('/');
    const std::string host = rest.substr(0, slash);
    std::string below = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
    if (host == "user") {
      result.kind = kGamePathUser;
    } else if (host == "cache") {
      result.kind = kGamePathCache;
    } else if (host == "tmp") {
      result.kind = kGamePathTmp;
    } else {
      // The kind is still the initial kGamePathInvalid here, so an unknown host needs no further
      // marking.
      return result;
    }
    while (!below.empty() && below[0] == '/') below.erase(0, 1);
    if (hasParentSegment(below)) {
      // The kind was already set from the host, so it has to be taken back.
      result.kind = kGamePathInvalid;
      return result;
    }
    const std::string root = gameRootFolder(files, result.kind);
    // Before the roots are made the kind stays valid while diskPath is empty, which is why callers
    // test diskPath as well as the kind.
    if (!root.empty()) result.diskPath = root + below;
  } else {
    if (text.find("://") != std::string::npos) return result;
    if (!text.empty() && (text[0] == '.' || text[0] == ':')) return result;
    std::string below = text;
    while (!below.empty() && below[0] == '/') below.erase(0, 1);
    if (hasParentSegment(below)) return result;
    result.kind = kGamePathPackage;
    // Packages are asked by names without a leading '/', so "/js/a.txt" is stored as "js/a.txt".
    result.path = below;
    const std::string root = gameRootFolder(files, kGamePathPackage);
    if (!root.empty()) result.diskPath = root + below;
  }
  // The segment checks above see only the text; this one looks at the disk, where a link below the
  // root can point elsewhere.
  if (!result.diskPath.empty() && !staysInsideFolder(result.diskPath, gameRootFolder(files, result.kind))) {
    logMessage(LOG_WARNING, "game path %s leads outside its root", text.c_str());
    result.kind = kGamePathInvalid;
    result.diskPath.clear();
  }
  return result;
}

bool gameFileExists(GameFiles& files, const GamePath& path) {
  switch (path.kind) {
    case kGamePathInvalid:
      return false;
    case kGamePathPackage:
      // The loaded packages decide, not the extracted copy: a file left under the package root
      // does not make its entry exist.
      return !path.path.empty() && files.isInPackage(path.path);
    default: {
      if (path.diskPath.empty()) return false;
      struct stat st{};
      return ::stat(path.diskPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    }
  }
}

bool gameDirectoryExists(const GamePath& path) {
  // The range test relies on the three writable kinds being consecutive in GamePathKind.
  if (path.kind < kGamePathUser || path.kind > kGamePathTmp || path.diskPath.empty()) return false;
  struct stat st{};
  return ::stat(path.diskPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {

// What the game's writable folders hold, in bytes (links not followed).
uint64_t gameFolderBytes(GameFiles& files) {
  uint64_t total = 0;
  // Extracted package copies and sub-packages lie under other roots and do not count against the
  // quota.
  for (GamePathKind kind : {kGamePathUser, kGamePathCache, kGamePathTmp}) {
    const std::string root = gameRootFolder(files, kind);
    if (root.empty()) continue;
    // The game's own folders never pass the walk's bounds (mkdir, rename and
    // unzip keep them within); the count of one that does stops where it met them.
    walkFolder(root, [&total](const WalkEntry& entry) {
      if (S_ISREG(entry.own.st_mode)) total += static_cast<uint64_t>(entry.own.st_size);
    }, SIZE_MAX);
  }
  return total;
}

bool fitsQuota(GameFiles& files, uint64_t removedBytes, uint64_t newBytes) {
  const int64_t quota = files.rules().fileSystemQuota;
  // A quota of zero or less means no limit. A write that does not grow the folders returns here
  // too, before the walk over the disk, so it passes even when the total is already past the
  // quota.
  if (quota <= 0 || newBytes <= removedBytes) return true;
  const uint64_t used = gameFolderBytes(files);
  // With 100 bytes used, 30 replaced and 50 new, the total would be 120. The min keeps the
  // unsigned subtraction from wrapping when the replaced bytes exceed what the walk counted.
  const uint64_t after = used - std::min(used, removedBytes) + newBytes;
  if (after <= static_cast<uint64_t>(quota)) return true;
  logMessage(LOG_WARNING, "fs: a write of %llu bytes is refused: the game's files would take %llu bytes, past %lld (option %s)",
             static_cast<unsigned long long>(newBytes), static_cast<unsigned long long>(after),
             static_cast<long long>(quota), kFileSystemQuotaOption);
  return false;
}

}  // namespace

bool fitsFileSystemQuota(GameFiles& files, const std::string& diskPath, uint64_t newBytes) {
  struct stat st{};
  // A missing file or a folder counts as zero bytes replaced, so the whole of newBytes is then
  // growth.
  const uint64_t now = ::stat(diskPath.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : 0;
  return fitsQuota(files, now, newBytes);
}

bool fitsFileSystemQuotaAdding(GameFiles& files, uint64_t newBytes) { return fitsQuota(files, 0, newBytes); }

bool downloadFitsFileSystemQuota(GameFiles& files, const std::string& target, const std::string& downloadFile,
                                 uint64_t newBytes) {
  uint64_t held = 0;
  // With a target of 40 bytes and a download file of 10, up to 50 new bytes pass without a walk.
  for (const std::string* path : {&target, &downloadFile}) {
    struct stat st{};
    if (::stat(path->c_str(), &st) == 0 && S_ISREG(st.st_mode)) held += static_cast<uint64_t>(st.st_size);
  }
  return fitsQuota(files, held, newBytes);
}

ByteBuffer readGameFile(GameFiles& files, const GamePath& path, bool raw) {
  switch (path.kind) {
    case kGamePathInvalid:
      return ByteBuffer();
    case kGamePathPackage:
      // Package bytes come back as stored whatever raw says; the flag matters for the writable
      // roots alone.
      return files.readPackageFile(path.path);
    default:
      if (path.diskPath.empty()) return ByteBuffer();
      return files.readFile(path.diskPath, raw);
  }
}

std::optional<StatInfo> statGamePath(GameFiles& files, const GamePath& path) {
  if (endsWith(path.path, ".js")) return std::nullopt;
  if (gameFileExists(files, path)) {
    StatInfo info;
    if (path.kind == kGamePathPackage) {
      const PackageFileInfo entry = files.packageFileInfo(path.path);
      // The octal mode reads as a regular file that its owner may read and write.
      info.mode = 0100600;
      info.size = static_cast<int64_t>(entry.size);
      info.lastAccessedTime = entry.dosDate;
      info.lastModifiedTime = entry.dosDate;
      return info;
    }
    struct stat st{};
    // The file can vanish between the existence check and this call, so a failure here answers "no
    // stat" too.
    if (::stat(path.diskPath.c_str(), &st) != 0) return std::nullopt;
    info.mode = st.st_mode;
    info.size = st.st_size;
    info.lastAccessedTime = st.st_atime;
    info.lastModifiedTime = st.st_mtime;
    return info;
  }
  // gameDirectoryExists refuses package paths, so a folder inside a package gets no stat.
  if (gameDirectoryExists(path)) {
    struct stat st{};
    if (::stat(path.diskPath.c_str(), &st) != 0) return std::nullopt;
    StatInfo info;
    info.mode = st.st_mode;
    info.size = st.st_size;
    info.lastAccessedTime = st.st_atime;
    info.lastModifiedTime = st.st_mtime;
    info.isDirectory = true;
    return info;
  }
  return std::nullopt;
}

std::string statToJson(const StatInfo& stat) {
  // The labels take 57 characters and four 64-bit numbers at most 80, so the text fits with its
  // NUL. isDirectory is not written.
  char text[160];
  std::snprintf(text, sizeof text, "{\"mode\":%ld,\"size\":%ld,\"lastAccessedTime\":%ld,\"lastModifiedTime\":%ld}",
                static_cast<long>(stat.mode), static_cast<long>(stat.size),
                static_cast<long>(stat.lastAccessedTime), static_cast<long>(stat.lastModifiedTime));
  return text;
}

std::string staticUnzipFile(GameFiles& files, const std::string& gamePath) {
  const GamePath path = resolveGamePath(files, gamePath);
  if (path.kind != kGamePathPackage || !gameFileExists(files, path)) {
    logMessage(LOG_ERROR, "staticUnzipFile fileExist fail: [%s]", gamePath.c_str());
    return std::string();
  }
  if (path.diskPath.empty() || !makeParentDirectories(path.diskPath)) {
    logMessage(LOG_ERROR, "staticUnzipFile makeParentDir fail: [%s]", gamePath.c_str());
    return std::string();
  }
  const ByteBuffer bytes = files.readPackageFile(path.path);
  // The temporary file lies beside its target, so the rename stays within one file system and
  // replaces the old copy in one step.
  const std::string temp = path.diskPath + ".part";
  if (!writeWholeFile(temp, bytes.data(), bytes.size()) || ::rename(temp.c_str(), path.diskPath.c_str()) != 0) {
    ::unlink(temp.c_str());
    logMessage(LOG_ERROR, "staticUnzipFile writeFile fail: [%s]", gamePath.c_str());
    return std::string();
  }
  return path.diskPath;
}

std::string getDiskPath(GameFiles& files, const std::string& gamePath) {
  const GamePath path = resolveGamePath(files, gamePath);
  if (!gameFileExists(files, path)) return std::string();
  // path.path has lost its leading slashes and resolves to the same entry again. Each call writes
  // the copy anew, so asking repeatedly costs a full extraction every time.
  if (path.kind == kGamePathPackage) return staticUnzipFile(files, path.path);
  return path.diskPath;
}

std::string parentDirectory(const std::string& path) {
  std::string text = path;
  // "/a/b/" gives "/a", while "/a" gives an empty text because its only '/' is the first
  // character.
  if (!text.empty() && text.back() == '/') text.pop_back();
  const size_t slash = text.rfind('/');
  return slash == std::string::npos ? std::string() : text.substr(0, slash);
}

bool ensureParentDirectory(const std::string& path) {
  const std::string parent = parentDirectory(path);
  // No parent in the text means there is nothing to make, which counts as success.
  if (parent.empty()) return true;
  if (makeDirectories(parent)) return true;
  logMessage(LOG_ERROR, "mkdir [%s] failed", parent.c_str());
  return false;
}

}  // namespace vorel
