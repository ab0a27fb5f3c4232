#include "rt2/io/file_manager.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "platform/foundation/log.h"
#include "rt2/core/util/charset.h"
#include "rt2/core/util/file_util.h"
#include "rt2/core/util/text_codec.h"
#include "rt2/io/package_list.h"

namespace vorel {

namespace {

struct FileManagerState {
  std::string workDirectory;
  std::string packageKey;
  PackageList packages;
  // Replies kept in memory by path; read on workers, written on the
  // transfer thread.
  std::mutex keptMutex;
  std::map<std::string, std::shared_ptr<const std::vector<uint8_t>>> kept;
  uint64_t keptBytes = 0;
};

FileManagerState& state() {
  static FileManagerState instance;
  return instance;
}

std::shared_ptr<const std::vector<uint8_t>> keptCopy(const std::string& path) {
  std::lock_guard<std::mutex> lock(state().keptMutex);
  auto it = state().kept.find(path);
  return it == state().kept.end() ? nullptr : it->second;
}

// A buffer of n bytes copied from source, with a NUL after them.
ByteBuffer bufferOf(const void* source, uint64_t n) {
  ByteBuffer buffer;
  if (n == 0) return buffer;
  auto* block = static_cast<uint8_t*>(malloc(n + 1));
  if (!block) return buffer;
  memcpy(block, source, n);
  block[n] = 0;
  buffer.adopt(block, n);
  return buffer;
}

bool isUtf8Name(const char* charset) { return strcasecmp(charset, "utf-8") == 0 || strcasecmp(charset, "utf8") == 0; }

// The bytes as UTF-8 text: byte-order marks honoured, other charsets converted.
ByteBuffer decodeText(const std::string& path, ByteBuffer bytes, const char* requested) {
  const char* charset = requested && *requested ? requested : "utf-8";
  const uint8_t* data = bytes.data();
  uint64_t size = bytes.size();
  if (size < 3) {
    if (size == 2 && ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF))) {
      return ByteBuffer();
    }
  } else if (data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) {
    bytes = bufferOf(data + 3, size - 3);
    charset = "utf-8";
  } else if ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF)) {
    bool bigEndian = data[0] == 0xFE;
    uint64_t unitCount = (size - 2) / 2;  // an odd last byte is dropped
    std::u16string units(unitCount, u'\0');
    for (uint64_t i = 0; i < unitCount; ++i) {
      uint8_t a = data[2 + 2 * i], b = data[3 + 2 * i];
      units[i] = static_cast<char16_t>(bigEndian ? (a << 8 | b) : (b << 8 | a));
    }
    std::string text = utf16ToUtf8(std::u16string_view(units));
    bytes = bufferOf(text.data(), text.size());
    charset = "utf-8";
  }
  if (bytes.empty()) return ByteBuffer();
  if (!isUtf8Name(charset)) {
    size_t length = 0;
    char* converted = convertToUtf8(bytes.data(), bytes.size(), &length, charset);
    if (!converted) {
      logMessage(LOG_ERROR, "File %s Covert to charset \"%s\" failed", path.c_str(), charset);
      return bytes;
    }
    ByteBuffer result;
    result.adopt(converted, length);
    return result;
  }
  return bytes;
}

}  // namespace

void FileManager::reset() {
  state().workDirectory.clear();
  state().packageKey.clear();
  std::lock_guard<std::mutex> lock(state().keptMutex);
  state().kept.clear();
  state().keptBytes = 0;
}

void FileManager::setWorkDirectory(const std::string& path) {
  logMessage(LOG_WARNING, "work directory: %s", path.c_str());
  state().workDirectory = path;
  if (path.empty() || path.back() != '/') state().workDirectory += '/';
}

std::string FileManager::getWorkDirectory() { return state().workDirectory; }

void FileManager::setPackageKey(const std::string& key) { state().packageKey = key; }

std::string FileManager::getPackageKey() { return state().packageKey; }

ByteBuffer FileManager::readFile(const std::string& path, bool raw, const char* charset) {
  if (path.empty()) return ByteBuffer();
  ByteBuffer bytes;
  if (isAbsolutePath(path)) {
    if (auto copy = keptCopy(path)) {
      bytes = bufferOf(copy->data(), copy->size());
    } else {
      bytes = readWholeFile(path);
    }
  } else {
    bytes = state().packages.readFile(path);
    if (!bytes.empty()) return bytes;  // package files are returned as stored
    bytes = readBundleFile(path);
  }
  if (raw || bytes.empty()) return bytes;
  return decodeText(path, std::move(bytes), charset);
}

ByteBuffer FileManager::readPackageFile(const std::string& relativePath) {
  return state().packages.readFile(relativePath);
}

bool FileManager::exists(const std::string& path) {
  if (path.empty()) return false;
  if (isAbsolutePath(path)) return keptCopy(path) || fileExists(path);
  if (state().packages.contains(path)) return true;
  return bundleFileExists(path);
}

bool FileManager::keepInMemory(const std::string& path, std::vector<uint8_t> bytes) {
  FileManagerState& s = state();
  std::lock_guard<std::mutex> lock(s.keptMutex);
  auto it = s.kept.find(path);
  const uint64_t replaced = it == s.kept.end() ? 0 : it->second->size();
  if (s.keptBytes - replaced + bytes.size() > kMaxKeptInMemory) return false;
  s.keptBytes = s.keptBytes - replaced + bytes.size();
  s.kept[path] = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
  return true;
}

void FileManager::dropFromMemory(const std::string& path) {
  FileManagerState& s = state();
  std::lock_guard<std::mutex> lock(s.keptMutex);
  auto it = s.kept.find(path);
  if (it == s.kept.end()) return;
  s.keptBytes -= it->second->size();
  s.kept.erase(it);
}

bool FileManager::isInPackage(const std::string& relativePath) { return state().packages.contains(relativePath); }

PackageFileInfo FileManager::getPackageFileInfo(const std::string& relativePath) {
  return state().packages.getFileInfo(relativePath);
}

bool FileManager::writeFile(const std::string& path, const void* bytes, uint64_t length) {
  return writeWholeFile(path, bytes, length);
}

bool FileManager::appendFile(const std::string& path, const void* bytes, uint64_t length) {
  return appendToFile(path, bytes, length);
}

bool FileManager::remove(const std::string& path) { return removePath(path); }

bool FileManager::rename(const std::string& from, const std::string& to) { return renamePath(from, to); }

bool FileManager::isDirectory(const std::string& path) {
  if (path.empty()) return false;
  if (isAbsolutePath(path)) return directoryExists(path);
  return bundleDirectoryExists(path);
}

bool FileManager::makeDirectory(const std::string& path) { return makeDirectories(path); }

bool FileManager::makeParentDirectory(const std::string& filePath) {
  size_t slash = filePath.rfind('/');
  if (slash == std::string::npos) return false;
  std::string folder = filePath.substr(0, slash);
  if (folder.empty() || directoryExists(folder)) return true;
  return makeDirectories(folder);
}

bool FileManager::loadPackage(const std::string& path) { return state().packages.open(path, state().packageKey); }

void FileManager::closePackages() { state().packages.closeAll(); }

size_t FileManager::packageCount() { return state().packages.size(); }

}  // namespace vorel
