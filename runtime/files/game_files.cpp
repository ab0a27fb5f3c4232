/*
 * Holds what a game reads from: the work folder and its roots, the opened packages, the bundle
 * folder and copies kept in memory. An absolute path is looked up among the kept copies, then on
 * disk; a relative one in the packages, then in the bundle. Bytes from outside the packages become
 * UTF-8 text unless the caller wants them raw. setWorkDirectory goes before makeFileSystemRoots
 * and setPackageKey before loadPackage, since the later call uses the value the earlier one
 * stored. Roots and kept copies are guarded by a mutex each.
 */
#include "runtime/files/game_files.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "platform/foundation/log.h"
#include "platform/foundation/paths.h"
#include "runtime/core/util/charset.h"
#include "runtime/core/util/file_util.h"
#include "runtime/core/util/text_codec.h"
#include "runtime/core/util/options.h"

namespace vorel {

namespace {

// A buffer of n bytes copied from source, with a NUL after them.
ByteBuffer bufferOf(const void* source, uint64_t n) {
  ByteBuffer buffer;
  if (n == 0) return buffer;
  // The extra byte holds the NUL and is not part of the size passed to adopt. A failed allocation
  // gives an empty buffer, which callers cannot tell from empty input.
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
    // Two bytes that are just a UTF-16 mark are an empty text. Shorter input skips the mark tests,
    // which would read past its end.
    if (size == 2 && ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF))) {
      return ByteBuffer();
    }
  } else if (data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) {
    // The copy is made before the assignment replaces the buffer that data points into. The mark
    // also overrides the requested charset, so the conversion below is skipped.
    bytes = bufferOf(data + 3, size - 3);
    charset = "utf-8";
  } else if ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF)) {
    bool bigEndian = data[0] == 0xFE;
    // A file of 7 bytes has a 2-byte mark and 5 more, which make 2 units.
    uint64_t unitCount = (size - 2) / 2;  // an odd last byte is dropped
    std::u16string units(unitCount, u'\0');
    for (uint64_t i = 0; i < unitCount; ++i) {
      uint8_t a = data[2 + 2 * i], b = data[3 + 2 * i];
      // The bytes 0x00 0x41 after a big-endian mark give 0x0041, the letter A; after a
      // little-endian mark the same letter is stored as 0x41 0x00.
      units[i] = static_cast<char16_t>(bigEndian ? (a << 8 | b) : (b << 8 | a));
    }
    std::string text = utf16ToUtf8(std::u16string_view(units));
    bytes = bufferOf(text.data(), text.size());
    charset = "utf-8";
  }
  // A file holding nothing but a UTF-8 mark ends here, as its copy has no bytes.
  if (bytes.empty()) return ByteBuffer();
  if (!isUtf8Name(charset)) {
    size_t length = 0;
    char* converted = convertToUtf8(bytes.data(), bytes.size(), &length, charset);
    if (!converted) {
      logMessage(LOG_ERROR, "File %s Covert to charset \"%s\" failed", path.c_str(), charset);
      // A failed conversion hands back the unconverted bytes, so the caller still gets the content
      // but cannot count on it being UTF-8.
      return bytes;
    }
    ByteBuffer result;
    result.adopt(converted, length);
    return result;
  }
  return bytes;
}

}  // namespace

GameFiles::GameFiles() : bundle_(defaultBundleFolder()) {}
GameFiles::~GameFiles() = default;

void GameFiles::setWorkDirectory(const std::string& path) {
  logMessage(LOG_WARNING, "work directory: %s", path.c_str());
  workDirectory_ = path;
  // The folder is kept with a trailing '/', so names can be appended directly; an empty path
  // becomes "/".
  if (path.empty() || path.back() != '/') workDirectory_ += '/';
}

std::string GameFiles::workDirectory() const { return workDirectory_; }

void GameFiles::makeFileSystemRoots() {
  std::string base = workDirectory_;
  if (!base.empty() && base.back() != '/') base += '/';
  std::lock_guard<std::mutex> lock(rootsMutex_);
  for (const char* root : {"user/", "cache/", "tmp/", "package/", "subpacks/"}) {
    std::string folder = base + root;
    if (!makeDirectories(folder)) {
      logMessage(LOG_ERROR, "file system root %s could not be created", folder.c_str());
    }
    // The root is registered even when its folder could not be made, so paths still resolve and
    // the failure shows in later disk operations.
    roots_[root] = folder;
  }
}

std::string GameFiles::fileSystemRoot(const std::string& root) const {
  std::lock_guard<std::mutex> lock(rootsMutex_);
  auto it = roots_.find(root);
  // An empty answer means makeFileSystemRoots has not run or the name is not one of its keys.
  return it == roots_.end() ? std::string() : it->second;
}

GameFileRules GameFileRules::of(const RuntimeOptions& options) {
  GameFileRules rules;
  // The rule's own initial value is passed along as the default for an option that is not set.
  rules.fileSystemQuota = options.getCount(kFileSystemQuotaOption, rules.fileSystemQuota);
  // The unzip bound is read from the download size option, so changing that option moves both.
  rules.maxUnzipBytes = options.getCount(kMaxDownloadSizeOption, rules.maxUnzipBytes);
  rules.maxPackageEntrySize = options.getInt(kMaxPackageEntrySizeOption, rules.maxPackageEntrySize);
  rules.preloadFolder = options.getString(kPreloadPathOption, "");
  return rules;
}

void GameFiles::setPackageKey(const std::string& key) { packageKey_ = key; }

std::string GameFiles::packageKey() const { return packageKey_; }

std::shared_ptr<const std::vector<uint8_t>> GameFiles::keptCopy(const std::string& path) {
  std::lock_guard<std::mutex> lock(keptMutex_);
  auto it = kept_.find(path);
  // The shared pointer lets a reader go on with its copy after the lock is released, even if the
  // entry is replaced or dropped meanwhile.
  return it == kept_.end() ? nullptr : it->second;
}

ByteBuffer GameFiles::readFile(const std::string& path, bool raw, const char* charset) {
  if (path.empty()) return ByteBuffer();
  ByteBuffer bytes;
  if (isAbsolutePath(path)) {
    // A kept copy hides the file on disk until dropFromMemory or reset removes it, so later
    // changes on disk are not seen here.
    if (auto copy = keptCopy(path)) {
      bytes = bufferOf(copy->data(), copy->size());
    } else {
      bytes = readWholeFile(path);
    }
  } else {
    bytes = packages_.readFile(path);
    if (!bytes.empty()) return bytes;  // package files are returned as stored
    // Reached when the packages gave no bytes, which includes an entry that is empty. Unlike
    // package files, bundle files go on to the decoding below.
    bytes = readBundleFile(bundle_, path);
  }
  if (raw || bytes.empty()) return bytes;
  return decodeText(path, std::move(bytes), charset);
}

ByteBuffer GameFiles::readPackageFile(const std::string& relativePath) { return packages_.readFile(relativePath); }

ByteBuffer GameFiles::readBytes(const std::string& path) { return readFile(path, /*raw=*/true, nullptr); }

std::string GameFiles::readText(const std::string& path, const std::string& charset) {
  // An empty charset becomes null, which decodeText takes as UTF-8.
  ByteBuffer bytes = readFile(path, false, charset.empty() ? nullptr : charset.c_str());
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

bool GameFiles::exists(const std::string& path) {
  if (path.empty()) return false;
  // A kept copy counts as existing even without a file on disk, matching the order in readFile.
  if (isAbsolutePath(path)) return keptCopy(path) || fileExists(path);
  if (packages_.contains(path)) return true;
  return bundleFileExists(bundle_, path);
}

bool GameFiles::keepInMemory(const std::string& path, std::vector<uint8_t> bytes) {
  std::lock_guard<std::mutex> lock(keptMutex_);
  auto it = kept_.find(path);
  const uint64_t replaced = it == kept_.end() ? 0 : it->second->size();
  // Replacing a file first gives back its old size: with 100 bytes kept, 30 of them this file's, a
  // new copy of 50 makes 120. On refusal the old copy and the count stay as they were.
  if (keptBytes_ - replaced + bytes.size() > kMaxKeptInMemory) return false;
  // The size is added before the move on the next line, which empties bytes.
  keptBytes_ = keptBytes_ - replaced + bytes.size();
  kept_[path] = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
  return true;
}

void GameFiles::dropFromMemory(const std::string& path) {
  std::lock_guard<std::mutex> lock(keptMutex_);
  auto it = kept_.find(path);
  if (it == kept_.end()) return;
  // The size is read before the erase, which may free the copy, and keptBytes_ stays the sum of
  // the entries.
  keptBytes_ -= it->second->size();
  kept_.erase(it);
}

void GameFiles::reset() {
  workDirectory_.clear();
  packageKey_.clear();
  std::lock_guard<std::mutex> lock(keptMutex_);
  kept_.clear();
  keptBytes_ = 0;
}

bool GameFiles::isInPackage(const std::string& relativePath) { return packages_.contains(relativePath); }

PackageFileInfo GameFiles::packageFileInfo(const std::string& relativePath) {
  return packages_.getFileInfo(relativePath);
}

bool GameFiles::isDirectory(const std::string& path) const {
  if (path.empty()) return false;
  if (isAbsolutePath(path)) return directoryExists(path);
  // A relative folder is looked for in the bundle alone; the packages are not asked.
  return bundleDirectoryExists(bundle_, path);
}

// The key is taken as it stands at this call, so setPackageKey has to come first.
bool GameFiles::loadPackage(const std::string& path) { return packages_.open(path, packageKey_, *this); }

void GameFiles::closePackages() { packages_.closeAll(); }

size_t GameFiles::packageCount() { return packages_.size(); }

}  // namespace vorel
