/*
 * Gives static access to files through one process-wide GameFiles object, which holds the work
 * folder, the package key, the packages and the replies kept in memory. Reading, lookup and
 * package calls are forwarded to that object. Writing, appending, removing, renaming and making
 * folders bypass it and hand the path unchanged to the file helpers.
 */
#include "rt2/io/file_manager.h"

#include "rt2/core/util/file_util.h"

namespace vorel {

GameFiles& FileManager::shared() {
  // Built on the first call; the language guarantees a single construction even when several
  // threads arrive together.
  static GameFiles instance;
  return instance;
}

void FileManager::reset() { shared().reset(); }

void FileManager::setWorkDirectory(const std::string& path) { shared().setWorkDirectory(path); }
std::string FileManager::getWorkDirectory() { return shared().workDirectory(); }
void FileManager::setPackageKey(const std::string& key) { shared().setPackageKey(key); }
std::string FileManager::getPackageKey() { return shared().packageKey(); }

ByteBuffer FileManager::readFile(const std::string& path, bool raw, const char* charset) {
  return shared().readFile(path, raw, charset);
}

ByteBuffer FileManager::readPackageFile(const std::string& relativePath) {
  return shared().readPackageFile(relativePath);
}

bool FileManager::exists(const std::string& path) { return shared().exists(path); }

bool FileManager::keepInMemory(const std::string& path, std::vector<uint8_t> bytes) {
  return shared().keepInMemory(path, std::move(bytes));
}

void FileManager::dropFromMemory(const std::string& path) { shared().dropFromMemory(path); }

bool FileManager::isInPackage(const std::string& relativePath) { return shared().isInPackage(relativePath); }

PackageFileInfo FileManager::getPackageFileInfo(const std::string& relativePath) {
  return shared().packageFileInfo(relativePath);
}

// Unlike readFile, this makes no lookup in packages or the bundle, and it does not put the work
// folder in front of the path.
bool FileManager::writeFile(const std::string& path, const void* bytes, uint64_t length) {
  return writeWholeFile(path, bytes, length);
}

bool FileManager::appendFile(const std::string& path, const void* bytes, uint64_t length) {
  return appendToFile(path, bytes, length);
}

bool FileManager::remove(const std::string& path) { return removePath(path); }

bool FileManager::rename(const std::string& from, const std::string& to) { return renamePath(from, to); }

bool FileManager::isDirectory(const std::string& path) { return shared().isDirectory(path); }

bool FileManager::makeDirectory(const std::string& path) { return makeDirectories(path); }

bool FileManager::makeParentDirectory(const std::string& filePath) {
  size_t slash = filePath.rfind('/');
  // For "a/b/c.txt" the folder is "a/b"; for "c.txt" there is none and the result is false.
  // "/c.txt" gives an empty folder, meaning the root, which needs no making.
  if (slash == std::string::npos) return false;
  std::string folder = filePath.substr(0, slash);
  if (folder.empty() || directoryExists(folder)) return true;
  return makeDirectories(folder);
}

bool FileManager::loadPackage(const std::string& path) { return shared().loadPackage(path); }

void FileManager::closePackages() { shared().closePackages(); }

size_t FileManager::packageCount() { return shared().packageCount(); }

}  // namespace vorel
