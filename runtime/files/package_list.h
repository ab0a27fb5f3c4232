#pragma once
// The opened game packages, in the order they were opened. Lookups walk
// them from first to last and the first package that holds a name
// answers. One mutex guards the list and serialises every read, because a
// minizip handle keeps a current-entry state and workers read packages.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/core/util/byte_buffer.h"
#include "runtime/files/package_file_info.h"

namespace vorel {

class GameFiles;
class ZipReader;

class PackageList {
 public:
  PackageList();
  ~PackageList();
  PackageList(const PackageList&) = delete;
  PackageList& operator=(const PackageList&) = delete;

  // Opens a package and appends it. An absolute path without a key is read
  // from disk as needed; otherwise the whole file is read through `files`
  // (a relative path: its loaded packages, then the bundle), deciphered
  // when a key is given, and read from memory. False, list unchanged, when
  // the file is missing or is no zip.
  bool open(const std::string& path, const std::string& key, GameFiles& files);
  bool openPlain(const std::string& path, GameFiles& files) { return open(path, std::string(), files); }
  void closeAll();

  bool contains(const std::string& name);
  // The first non-empty answer in list order; a corrupt entry reads as
  // missing, so a later package holding the name answers.
  ByteBuffer readFile(const std::string& name);
  PackageFileInfo getFileInfo(const std::string& name);
  size_t size();

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<ZipReader>> readers_;
};

}  // namespace vorel
