#pragma once
// One open zip archive, read through minizip from a file or from a block of
// memory. Entry names are indexed once at open; reading an entry inflates
// it whole, and a stored (uncompressed) entry is read in one piece from
// where its bytes lie, so a read costs about what the entry's bytes cost.
// Not thread-safe: minizip keeps a current-entry state, so the package
// list serialises every read.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "runtime/core/util/byte_buffer.h"
#include "runtime/files/package_file_info.h"

namespace vorel {

struct ZipEntryInfo {
  uint64_t directoryOffset = 0;  // minizip's position record of the entry
  uint64_t fileNumber = 0;
  uint64_t size = 0;             // uncompressed
  uint64_t compressedSize = 0;   // as stored
  uint32_t dosDate = 0;
  uint32_t crc = 0;              // of the uncompressed bytes
  uint16_t method = 0;           // 0 stored, 8 deflated
  uint16_t flags = 0;            // general purpose bits (1: encrypted)
  bool verified = false;         // a stored entry whose CRC matched once
};

class ZipReader {
 public:
  // Entries that claim more than the entry limit (setEntryLimit: the
  // integer option kMaxPackageEntrySizeOption, bytes; this by default) are
  // not inflated: a package is outside input, and every read of an entry
  // holds all of it in memory.
  static constexpr uint64_t kMaxEntrySize = 128ull << 20;
  // Nor are entries above 1 MiB that inflate to more than this many times
  // their stored size (real files stay far below; a crafted stream of
  // repeats reaches a thousand).
  static constexpr uint64_t kMaxInflationRatio = 256;

  ZipReader();
  ~ZipReader();
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;

  // Closes what was open, then opens the archive file; false when minizip
  // cannot read it as a zip.
  bool openFile(const std::string& path);
  // The same over bytes in memory; the reader takes the bytes and keeps
  // them while it is open.
  bool openMemory(ByteBuffer bytes);
  void close();
  bool isOpen() const { return handle_ != nullptr; }

  // Bytes one entry may inflate to (0 or less: no limit).
  void setEntryLimit(int bytes) { entryLimit_ = bytes; }

  bool contains(const std::string& name) const { return entries_.count(name) != 0; }
  // The inflated entry (with a NUL after it that the size does not count);
  // empty when the name is missing or the entry is corrupt (CRC mismatch,
  // short read).
  ByteBuffer readFile(const std::string& name);
  PackageFileInfo getFileInfo(const std::string& name) const;
  size_t entryCount() const { return entries_.size(); }
  // The names of the readable entries in the archive's own order.
  std::vector<std::string> entryNames() const;

  // The entries left out for their names (isUnsafeEntryName), in the
  // archive's order.
  const std::vector<std::string>& refusedEntryNames() const { return refused_; }

  // Names that must never be served or written out: absolute ones and
  // ones with a ".." segment.
  static bool isUnsafeEntryName(const std::string& name);

  // Memory source seen by minizip's I/O table.
  struct MemorySource {
    const uint8_t* data = nullptr;
    uint64_t size = 0;
    uint64_t position = 0;
  };

 private:
  bool buildEntries();
  // The bytes of a stored entry straight from the archive's file or block
  // (readFile calls it only when it holds one): false, logged, when the
  // entry is corrupt.
  bool readStored(const std::string& name, ZipEntryInfo& entry, uint8_t* block);

  void* handle_ = nullptr;  // unzFile
  int entryLimit_ = static_cast<int>(kMaxEntrySize);
  int fd_ = -1;             // the archive file, for reads of stored entries
  // The file as it was when its entries were checked: a stored entry's CRC
  // is checked on its first read, and again only once the file changed.
  int64_t fileSize_ = -1;
  int64_t fileTime_ = -1;
  MemorySource memory_;
  ByteBuffer bytes_;        // owned archive bytes when opened from memory
  std::unordered_map<std::string, ZipEntryInfo> entries_;
  std::vector<std::string> refused_;
};

}  // namespace vorel
