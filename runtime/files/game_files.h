#pragma once
// The game's files: the work folder (under which the game file system, the
// disk cache, databases and logs live), the opened game packages (zip
// archives whose files read as if they lay on disk), the replies kept in
// memory for want of disk room, and whole-file reads with text decoding.
// One object per run of a game; whoever makes the run's parts owns it and
// hands it to the code that reads the game's files.
//
// Paths: a relative path means "inside a loaded package, else inside the
// application bundle's resource folder"; an absolute path means the file
// system.
//
// Threads: readFile, exists and the package operations are called from the
// main thread and from the async workers; the package list and the kept
// replies are locked. The work folder, the bundle folder and the package
// key are written only during start.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/core/resource_files.h"
#include "runtime/core/util/byte_buffer.h"
#include "runtime/core/util/option_keys.h"
#include "runtime/files/package_file_info.h"
#include "runtime/files/package_list.h"
#include "runtime/files/zip_reader.h"

namespace vorel {

class RuntimeOptions;

// What the run's options say about the game's files. Workers read them, so
// the owner takes them from the options once, at start, as it sets the
// package key; each is its option's default until then.
struct GameFileRules {
  // The game folder's bytes ("fileSystemQuota"; 0: no quota).
  int64_t fileSystemQuota = kDefaultFileSystemQuota;
  // What one unzip writes in all ("maxDownloadSize"; 0: no bound).
  int64_t maxUnzipBytes = kDefaultMaxDownloadSize;
  // One package entry, inflated ("maxPackageEntrySize"; 0 or less: none).
  int maxPackageEntrySize = static_cast<int>(ZipReader::kMaxEntrySize);
  // A folder whose files a game path may name as well ("preloadPath").
  std::string preloadFolder;

  static GameFileRules of(const RuntimeOptions& options);
};

// Also what the layers below io read the run's files through
// (runtime/core/resource_files.h).
class GameFiles final : public ResourceFiles {
 public:
  GameFiles();
  ~GameFiles() override;
  GameFiles(const GameFiles&) = delete;
  GameFiles& operator=(const GameFiles&) = delete;

  // Work folder and package key become empty; replies kept in memory go.
  void reset();

  // Logs "work directory: %s" at WARNING, stores the path with a trailing '/'.
  void setWorkDirectory(const std::string& path);
  std::string workDirectory() const;

  // The application bundle's resource folder relative paths fall back to
  // (the run's AppFolders' bundle, set at start; until then the one next
  // to the executable). reset() keeps it.
  void setBundleFolder(const std::string& path) { bundle_ = path; }
  const std::string& bundleFolder() const { return bundle_; }

  // The game file system's roots under the work folder ("user/", "cache/",
  // "tmp/", "package/", "subpacks/"), made on disk (a failure is logged).
  void makeFileSystemRoots();
  // The native folder of a root, ending in "/"; empty before
  // makeFileSystemRoots and for any other name.
  std::string fileSystemRoot(const std::string& root) const;
  // 1, 2, 3...: the numbers that keep the names of the temporary files made
  // in these files' "tmp/" root apart (any thread).
  uint32_t nextTempFileNumber() const { return ++tempFileCount_; }
  // Script callbacks held by the live file operations on these files
  // (runtime/files/fs_operations.h); any thread.
  void countKeptCallback(int32_t change) const { keptCallbacks_ += change; }
  int32_t keptCallbacks() const { return keptCallbacks_.load(); }

  // Key of enciphered packages (the "encKey" option); empty means packages
  // are plain zip files.
  void setPackageKey(const std::string& key);
  std::string packageKey() const;
  // Written during start only.
  void setRules(const GameFileRules& rules) { rules_ = rules; }
  const GameFileRules& rules() const { return rules_; }

  // A reply the disk cache had no room to store: until dropped, readFile
  // and exists answer for its absolute path with these bytes, for the rest
  // of the run. False, nothing kept, when the copies held would pass
  // kMaxKeptInMemory bytes.
  bool keepInMemory(const std::string& path, std::vector<uint8_t> bytes);
  void dropFromMemory(const std::string& path);
  static constexpr uint64_t kMaxKeptInMemory = uint64_t{256} << 20;

  // The whole file. Absolute paths are read from disk; relative ones from
  // the first package that holds them (returned exactly as stored, never
  // decoded), else from the bundle. Unless raw, the bytes are decoded to
  // UTF-8: a UTF-8 byte-order mark is dropped, UTF-16 with a mark is
  // converted, and a charset other than UTF-8 (an IANA name; null or empty
  // means UTF-8) is converted. Empty when the file is found nowhere. The
  // buffer holds a NUL after the data that its size does not count.
  ByteBuffer readFile(const std::string& path, bool raw = true, const char* charset = nullptr);
  // The entry from the first package that holds the relative name, as stored.
  ByteBuffer readPackageFile(const std::string& relativePath);

  // Absolute: an existing regular file. Relative: a loaded package holds
  // it, else the bundle has a regular file of that name. Empty: false.
  bool exists(const std::string& path) override;
  // readFile raw, and decoded from the charset (empty: UTF-8).
  ByteBuffer readBytes(const std::string& path) override;
  std::string readText(const std::string& path, const std::string& charset) override;
  // A loaded package holds exactly that name.
  bool isInPackage(const std::string& relativePath);
  PackageFileInfo packageFileInfo(const std::string& relativePath);
  // Absolute: an existing folder; relative: a folder under the bundle.
  bool isDirectory(const std::string& path) const;

  // Opens a zip package (deciphered with the package key when one is set)
  // and appends it to the package list. A relative path is read from the
  // packages already loaded, then from the bundle. False, with the list
  // unchanged, when the file is missing or is no zip under the key.
  bool loadPackage(const std::string& path);
  // Closes every package.
  void closePackages();
  size_t packageCount();

 private:
  std::shared_ptr<const std::vector<uint8_t>> keptCopy(const std::string& path);

  std::string workDirectory_;
  std::string bundle_;
  std::string packageKey_;
  GameFileRules rules_;
  // Written at start, read by workers afterwards.
  mutable std::mutex rootsMutex_;
  std::map<std::string, std::string> roots_;
  PackageList packages_;
  // Replies kept in memory by path; read on workers, written on the
  // transfer thread.
  std::mutex keptMutex_;
  std::map<std::string, std::shared_ptr<const std::vector<uint8_t>>> kept_;
  uint64_t keptBytes_ = 0;
  mutable std::atomic<uint32_t> tempFileCount_{0};
  mutable std::atomic<int32_t> keptCallbacks_{0};
};

}  // namespace vorel
