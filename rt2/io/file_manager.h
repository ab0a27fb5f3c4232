#pragma once
// The runtime's one entry point for file access. It knows the work folder
// (under which the game file system, the disk cache, databases and logs
// live), keeps the list of opened game packages (zip archives whose files
// read as if they lay on disk) and reads whole files with text decoding.
//
// Paths: a relative path means "inside a loaded package, else inside the
// application bundle's resource folder"; an absolute path means the file
// system. Every operation is static and works on the one process-wide state.
//
// Threads: readFile, exists and the package operations are called from the
// main thread and from the async workers; the package list is locked. The
// work folder and the package key are written only during start.

#include <cstdint>
#include <string>
#include <vector>

#include "rt2/core/util/byte_buffer.h"
#include "rt2/io/game_files.h"

namespace vorel {

class FileManager {
 public:
  // The one object every static below works on, while callers move over to
  // the game files their run is given.
  static GameFiles& shared();

  // Work folder and package key become empty; replies kept in memory go.
  static void reset();

  // Logs "work directory: %s" at WARNING, stores the path with a trailing '/'.
  static void setWorkDirectory(const std::string& path);
  static std::string getWorkDirectory();

  // Key of enciphered packages (the "encKey" option); empty means packages
  // are plain zip files.
  static void setPackageKey(const std::string& key);
  static std::string getPackageKey();

  // A reply the disk cache had no room to store: until dropped, readFile
  // and exists answer for its absolute path with these bytes, for the rest
  // of the run. False, nothing kept, when the copies held would pass
  // kMaxKeptInMemory bytes.
  static bool keepInMemory(const std::string& path, std::vector<uint8_t> bytes);
  static void dropFromMemory(const std::string& path);
  static constexpr uint64_t kMaxKeptInMemory = GameFiles::kMaxKeptInMemory;

  // The whole file. Absolute paths are read from disk; relative ones from
  // the first package that holds them (returned exactly as stored, never
  // decoded), else from the bundle. Unless raw, the bytes are decoded to
  // UTF-8: a UTF-8 byte-order mark is dropped, UTF-16 with a mark is
  // converted, and a charset other than UTF-8 (an IANA name; null or empty
  // means UTF-8) is converted. Empty when the file is found nowhere. The
  // buffer holds a NUL after the data that its size does not count.
  static ByteBuffer readFile(const std::string& path, bool raw = true, const char* charset = nullptr);
  // The entry from the first package that holds the relative name, as stored.
  static ByteBuffer readPackageFile(const std::string& relativePath);

  // Absolute: an existing regular file. Relative: a loaded package holds
  // it, else the bundle has a regular file of that name. Empty: false.
  static bool exists(const std::string& path);
  // A loaded package holds exactly that name.
  static bool isInPackage(const std::string& relativePath);
  static PackageFileInfo getPackageFileInfo(const std::string& relativePath);

  static bool writeFile(const std::string& path, const void* bytes, uint64_t length);
  // False for an empty or relative path.
  static bool appendFile(const std::string& path, const void* bytes, uint64_t length);
  // A file or an empty folder.
  static bool remove(const std::string& path);
  static bool rename(const std::string& from, const std::string& to);
  // Absolute: an existing folder; relative: a folder under the bundle.
  static bool isDirectory(const std::string& path);
  // The folder and every missing parent (mode 0777).
  static bool makeDirectory(const std::string& path);
  // The folder before the last '/' of a file path: false when there is no
  // '/', true when it exists or could be made.
  static bool makeParentDirectory(const std::string& filePath);

  // Opens a zip package (deciphered with the package key when one is set)
  // and appends it to the package list. A relative path is read from the
  // packages already loaded, then from the bundle. False, with the list
  // unchanged, when the file is missing or is no zip under the key.
  static bool loadPackage(const std::string& path);
  // Closes every package.
  static void closePackages();
  static size_t packageCount();
};

}  // namespace vorel
