/*
 * Copies a package entry out to disk on demand and answers with the path of the copy. The name is
 * checked first, then looked up in the packages, and the entry's size is compared with what
 * already lies at the target. Only when the two differ is the entry read and written, so repeated
 * calls cost little more than a stat.
 */
#include "runtime/files/package_extract.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "platform/foundation/log.h"
#include "runtime/core/util/file_util.h"
#include "runtime/files/game_files.h"

namespace vorel {

namespace {

// Compares whole segments between slashes: "a/../b" is refused, while "a..b/c" passes because no
// segment is exactly "..".
bool staysInside(const std::string& path) {
  if (path.empty() || path[0] == '/') return false;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (path.compare(start, end - start, "..") == 0 && end - start == 2) return false;
    start = end + 1;
  }
  return true;
}

// The fallback relies on the work folder being stored with a trailing '/': "/w/" gives
// "/w/package/".
std::string packageRoot(const GameFiles& files) {
  std::string root = files.fileSystemRoot("package/");
  if (!root.empty()) return root;
  const std::string work = files.workDirectory();
  return work.empty() ? std::string() : work + "package/";
}

}  // namespace

std::string extractPackageFileToDisk(GameFiles& files, const std::string& gamePath) {
  std::string name = gamePath;
  while (name.rfind("./", 0) == 0) name.erase(0, 2);
  if (!staysInside(name) || !files.isInPackage(name)) return "";
  const std::string root = packageRoot(files);
  if (root.empty()) {
    logMessage(LOG_ERROR, "package file %s: no work folder to write it to", name.c_str());
    return "";
  }
  const std::string target = root + name;
  const PackageFileInfo info = files.packageFileInfo(name);
  struct stat st{};
  if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) == info.size) {
    return target;
  }

  ByteBuffer bytes = files.readPackageFile(name);
  // Written beside the target and renamed over it, so a reader never sees
  // half a file.
  const std::string temp = target + ".part";
  // The parent folder must exist before the temporary file can be created in it; a failure at any
  // of the three steps ends in the same cleanup.
  if (!makeParentDirectories(target) || !writeWholeFile(temp, bytes.data(), bytes.size()) ||
      ::rename(temp.c_str(), target.c_str()) != 0) {
    logMessage(LOG_ERROR, "package file %s: cannot write %s", name.c_str(), target.c_str());
    ::unlink(temp.c_str());
    return "";
  }
  return target;
}

}  // namespace vorel
