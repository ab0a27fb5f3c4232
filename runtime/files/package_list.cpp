/*
 * Holds the opened zip readers behind one lock and answers lookups by asking them in turn. A new
 * reader is prepared by one of two routes, straight from disk or from bytes in memory, and joins
 * the list only once it has opened, so a failed open just drops it.
 */
#include "runtime/files/package_list.h"

#include "platform/foundation/log.h"
#include "runtime/core/util/file_util.h"
#include "runtime/files/game_files.h"
#include "runtime/files/package_cipher.h"
#include "runtime/files/zip_reader.h"

namespace vorel {

PackageList::PackageList() = default;

PackageList::~PackageList() { closeAll(); }

bool PackageList::open(const std::string& path, const std::string& key, GameFiles& files) {
  auto reader = std::make_unique<ZipReader>();
  reader->setEntryLimit(files.rules().maxPackageEntrySize);
  bool opened = false;
  if (key.empty() && !path.empty() && path[0] == '/') {
    if (!fileExists(path)) {
      logMessage(LOG_ERROR, "package %s could not be read", path.c_str());
      return false;
    }
    opened = reader->openFile(path);
  } else {
    ByteBuffer bytes = files.readFile(path, true, nullptr);
    if (bytes.empty()) {
      logMessage(LOG_ERROR, "package %s could not be read", path.c_str());
      return false;
    }
    // The bytes are deciphered in place before the reader sees them, since the zip structure
    // itself is enciphered too.
    if (!key.empty() && !rc4Apply(key, bytes.data(), bytes.size())) return false;
    opened = reader->openMemory(std::move(bytes));
  }
  if (!opened) {
    logMessage(LOG_ERROR, "package %s is not a valid zip%s", path.c_str(), key.empty() ? "" : " under the package key");
    return false;
  }
  // Locked only for the append: reading a relative path above goes through the loaded packages,
  // which take this same non-recursive mutex, so holding it earlier would deadlock.
  std::lock_guard<std::mutex> lock(mutex_);
  readers_.push_back(std::move(reader));
  return true;
}

void PackageList::closeAll() {
  std::lock_guard<std::mutex> lock(mutex_);
  readers_.clear();
}

bool PackageList::contains(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& reader : readers_) {
    if (reader->contains(name)) return true;
  }
  return false;
}

ByteBuffer PackageList::readFile(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& reader : readers_) {
    ByteBuffer bytes = reader->readFile(name);
    // An entry of zero length also looks empty here, so the search goes on past it.
    if (!bytes.empty()) return bytes;
  }
  return ByteBuffer();
}

PackageFileInfo PackageList::getFileInfo(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& reader : readers_) {
    // Chosen by name alone, unlike readFile, which moves on when an entry reads as empty.
    if (reader->contains(name)) return reader->getFileInfo(name);
  }
  return PackageFileInfo();
}

size_t PackageList::size() {
  std::lock_guard<std::mutex> lock(mutex_);
  return readers_.size();
}

}  // namespace vorel
