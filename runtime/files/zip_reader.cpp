/*
 * Indexes a zip archive's directory once at open and then serves entries by name from that index.
 * Both ways of opening end in buildEntries, which records each accepted entry's position, sizes
 * and CRC, so a read can jump to the entry without searching the archive. Reads take one of two
 * paths: stored entries are copied directly from the file or memory block, the rest are inflated
 * by minizip. The current entry, the index and the checked marks are shared by all reads, so calls
 * must not overlap.
 */
#include "runtime/files/zip_reader.h"

#include <fcntl.h>
#include <minizip/unzip.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/foundation/log.h"

namespace vorel {

namespace {

// A file's modification time in one number, to tell whether it changed.
int64_t modifiedNanoseconds(const struct stat& info) {
  return info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec;
}

// minizip 1.1 reads archives only through an I/O table; this one presents
// a block of memory as a seekable read-only file.
voidpf ZCALLBACK memoryOpen(voidpf opaque, const void* /*filename*/, int mode) {
  if ((mode & ZLIB_FILEFUNC_MODE_WRITE) != 0) return nullptr;
  auto* source = static_cast<ZipReader::MemorySource*>(opaque);
  source->position = 0;
  return source;
}

uLong ZCALLBACK memoryRead(voidpf /*opaque*/, voidpf stream, void* buf, uLong size) {
  auto* source = static_cast<ZipReader::MemorySource*>(stream);
  // At the end of the block this returns 0, and near it a short count, as a file read would.
  if (source->position >= source->size) return 0;
  uint64_t available = source->size - source->position;
  uint64_t n = size < available ? size : available;
  memcpy(buf, source->data + source->position, n);
  source->position += n;
  return static_cast<uLong>(n);
}

uLong ZCALLBACK memoryWrite(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK memoryTell(voidpf /*opaque*/, voidpf stream) {
  return static_cast<ZipReader::MemorySource*>(stream)->position;
}

long ZCALLBACK memorySeek(voidpf /*opaque*/, voidpf stream, ZPOS64_T offset, int origin) {
  auto* source = static_cast<ZipReader::MemorySource*>(stream);
  uint64_t base;
  switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: base = 0; break;
    case ZLIB_FILEFUNC_SEEK_CUR: base = source->position; break;
    case ZLIB_FILEFUNC_SEEK_END: base = source->size; break;
    default: return -1;
  }
  // Written as a subtraction so that base + offset cannot wrap. With size 100 and base 40, offset
  // 60 lands on 100, the end, and is allowed; offset 61 fails because 40 is above 39. From the end
  // only offset 0 passes.
  if (offset > source->size || base > source->size - offset) return -1;
  source->position = base + offset;
  return 0;
}

// Nothing to release: the source is a member of the reader, which also owns the bytes.
int ZCALLBACK memoryClose(voidpf, voidpf) { return 0; }
int ZCALLBACK memoryError(voidpf, voidpf) { return 0; }

}  // namespace

ZipReader::ZipReader() = default;

ZipReader::~ZipReader() { close(); }

bool ZipReader::openFile(const std::string& path) {
  close();
  handle_ = unzOpen64(path.c_str());
  if (!handle_) return false;
  // A second descriptor, apart from minizip's own, for the direct reads of stored entries. Failing
  // to get it does not fail the open: fd_ stays -1 and those entries are read through minizip
  // instead.
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat opened{};
  if (fd_ >= 0 && fstat(fd_, &opened) == 0) {
    fileSize_ = opened.st_size;
    fileTime_ = modifiedNanoseconds(opened);
  }
  if (!buildEntries()) {
    close();
    return false;
  }
  return true;
}

bool ZipReader::openMemory(ByteBuffer bytes) {
  close();
  if (bytes.empty()) return false;
  // The bytes are moved into the member before their address is taken, so the pointer minizip
  // reads through refers to the buffer that stays alive with the reader.
  bytes_ = std::move(bytes);
  memory_.data = bytes_.data();
  memory_.size = bytes_.size();
  memory_.position = 0;

  zlib_filefunc64_def io{};
  io.zopen64_file = memoryOpen;
  io.zread_file = memoryRead;
  io.zwrite_file = memoryWrite;
  io.ztell64_file = memoryTell;
  io.zseek64_file = memorySeek;
  io.zclose_file = memoryClose;
  io.zerror_file = memoryError;
  // minizip keeps this pointer until the handle is closed, so memory_ must not change its address
  // while the archive is open.
  io.opaque = &memory_;
  // minizip wants a non-null name; the I/O table ignores it.
  handle_ = unzOpen2_64("memory", &io);
  if (!handle_ || !buildEntries()) {
    close();
    return false;
  }
  return true;
}

// Can be called at any time, also on a reader that never opened or whose open failed halfway. The
// handle goes before memory_ and bytes_, because minizip reads through them while it is open. The
// entry limit is kept for the next open.
void ZipReader::close() {
  entries_.clear();
  refused_.clear();
  if (handle_) {
    unzClose(static_cast<unzFile>(handle_));
    handle_ = nullptr;
  }
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  fileSize_ = fileTime_ = -1;
  memory_ = MemorySource{};
  bytes_.clear();
}

bool ZipReader::isUnsafeEntryName(const std::string& name) {
  if (name.empty()) return false;
  if (name[0] == '/' || name[0] == '\\') return true;
  // Windows-made archives may use '\' as the separator, so both count.
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string::npos) end = name.size();
    // Only a whole segment counts: in "a\..\b" the segment from 2 to 4 matches, while "..a" is
    // three characters long and passes.
    if (end - start == 2 && name.compare(start, 2, "..") == 0) return true;
    start = end + 1;
  }
  return false;
}

// Walks the central directory once from first to last. A record that cannot be read ends the walk,
// and the entries indexed up to there are kept; only a failure to reach the first record fails the
// open.
bool ZipReader::buildEntries() {
  unzFile file = static_cast<unzFile>(handle_);
  int status = unzGoToFirstFile(file);
  if (status == UNZ_END_OF_LIST_OF_FILE) return true;  // an empty archive
  if (status != UNZ_OK) return false;
  std::vector<char> name(2048);
  while (status == UNZ_OK) {
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(file, &info, name.data(), name.size(), nullptr, 0, nullptr, 0) != UNZ_OK) break;
    // minizip ends the name with a NUL only when there is room for it, so a name of exactly 2048
    // bytes is fetched again into a buffer of 2049. The larger buffer then serves the following
    // entries.
    if (info.size_filename >= name.size()) {
      name.resize(info.size_filename + 1);
      if (unzGetCurrentFileInfo64(file, &info, name.data(), name.size(), nullptr, 0, nullptr, 0) != UNZ_OK) break;
    }
    std::string entryName(name.data(), strnlen(name.data(), info.size_filename));
    // A trailing '/' marks a folder record, which has no bytes to serve. Among entries of the same
    // name the first in the directory is kept.
    if (!entryName.empty() && entryName.back() != '/') {
      if (isUnsafeEntryName(entryName)) {
        logMessage(LOG_WARNING, "zip entry \"%s\" refused: absolute name or \"..\" segment", entryName.c_str());
        refused_.push_back(entryName);
      } else if (!entries_.count(entryName)) {
        // This record lets a later read return straight to the entry instead of walking the
        // directory by name.
        unz64_file_pos position{};
        if (unzGetFilePos64(file, &position) == UNZ_OK) {
          ZipEntryInfo entry;
          entry.directoryOffset = position.pos_in_zip_directory;
          entry.fileNumber = position.num_of_file;
          entry.size = info.uncompressed_size;
          entry.compressedSize = info.compressed_size;
          entry.dosDate = static_cast<uint32_t>(info.dosDate);
          entry.crc = static_cast<uint32_t>(info.crc);
          entry.method = static_cast<uint16_t>(info.compression_method);
          entry.flags = static_cast<uint16_t>(info.flag);
          entries_.emplace(std::move(entryName), entry);
        }
      }
    }
    status = unzGoToNextFile(file);
  }
  return true;
}

std::vector<std::string> ZipReader::entryNames() const {
  std::vector<std::pair<uint64_t, const std::string*>> ordered;
  ordered.reserve(entries_.size());
  // The map has no order of its own, so the names are sorted by their number in the archive. The
  // pointers refer to the map's keys and stay valid because nothing is inserted or removed
  // meanwhile.
  for (const auto& [name, entry] : entries_) ordered.emplace_back(entry.fileNumber, &name);
  std::sort(ordered.begin(), ordered.end());
  std::vector<std::string> names;
  names.reserve(ordered.size());
  for (const auto& item : ordered) names.push_back(*item.second);
  return names;
}

// The size checks use what the directory claims and come before the allocation, so a refused entry
// costs no memory. After that the block belongs to this function: each failure path frees it, and
// success hands it to the result.
ByteBuffer ZipReader::readFile(const std::string& name) {
  ByteBuffer result;
  auto it = entries_.find(name);
  if (it == entries_.end() || !handle_) return result;
  ZipEntryInfo& entry = it->second;
  const int limit = entryLimit_;
  if (limit > 0 && entry.size > static_cast<uint64_t>(limit)) {
    logMessage(LOG_ERROR, "zip entry %s is too large (%llu bytes, at most %d)", name.c_str(),
               static_cast<unsigned long long>(entry.size), limit);
    return result;
  }
  // Dividing the size avoids the overflow that multiplying the stored size could bring. An entry
  // of 2 MiB gives 2097152 / 256 = 8192, so it is refused when stored in 8191 bytes and read when
  // stored in 8192.
  if (entry.size > (1u << 20) && entry.size / kMaxInflationRatio > entry.compressedSize) {
    logMessage(LOG_ERROR, "zip entry %s is refused: %llu bytes stored inflate to %llu", name.c_str(),
               static_cast<unsigned long long>(entry.compressedSize), static_cast<unsigned long long>(entry.size));
    return result;
  }
  // The extra byte holds the closing NUL and keeps the request above zero for an empty entry.
  auto* block = static_cast<uint8_t*>(malloc(entry.size + 1));
  if (!block) {
    logMessage(LOG_ERROR, "zip entry %s: no memory for %llu bytes", name.c_str(),
               static_cast<unsigned long long>(entry.size));
    return result;
  }
  const bool canReadDirectly = memory_.data || fd_ >= 0;
  // The direct path fits only bytes that lie in the archive exactly as they are to be returned:
  // not compressed, not encrypted, and with both sizes equal.
  if (canReadDirectly && entry.method == 0 && (entry.flags & 1) == 0 && entry.compressedSize == entry.size) {
    if (!readStored(name, entry, block)) {
      free(block);
      return result;
    }
    block[entry.size] = 0;
    result.adopt(block, entry.size);
    return result;
  }

  unzFile file = static_cast<unzFile>(handle_);
  unz64_file_pos position{entry.directoryOffset, entry.fileNumber};
  if (unzGoToFilePos64(file, &position) != UNZ_OK || unzOpenCurrentFile(file) != UNZ_OK) {
    free(block);
    return result;
  }
  uint64_t total = 0;
  bool failed = false;
  while (total < entry.size) {
    uint64_t want = entry.size - total;
    // minizip returns the count as an int, so a request is capped at 1 GiB to keep it in range.
    unsigned chunk = want > (1u << 30) ? (1u << 30) : static_cast<unsigned>(want);
    int n = unzReadCurrentFile(file, block + total, chunk);
    if (n < 0) {
      failed = true;
      break;
    }
    // The data ended before the claimed size; the check of total below turns this into a failure.
    if (n == 0) break;
    total += static_cast<uint64_t>(n);
  }
  // The CRC is only checked once the whole entry was read; the close reports it.
  int closeStatus = unzCloseCurrentFile(file);
  if (failed || closeStatus != UNZ_OK || total < entry.size) {
    logMessage(LOG_WARNING, "zip entry %s is corrupt (%s)", name.c_str(),
               closeStatus == UNZ_CRCERROR ? "CRC mismatch" : "short read");
    free(block);
    return result;
  }
  block[entry.size] = 0;
  result.adopt(block, entry.size);
  return result;
}

bool ZipReader::readStored(const std::string& name, ZipEntryInfo& entry, uint8_t* block) {
  // minizip finds where the bytes start (after the local header and its
  // extra field) when it opens the entry; nothing is read through it.
  unzFile file = static_cast<unzFile>(handle_);
  unz64_file_pos position{entry.directoryOffset, entry.fileNumber};
  if (unzGoToFilePos64(file, &position) != UNZ_OK || unzOpenCurrentFile(file) != UNZ_OK) {
    logMessage(LOG_WARNING, "zip entry %s is corrupt (bad local header)", name.c_str());
    return false;
  }
  // The offset has to be asked for while the entry is open, so this comes before the close.
  const uint64_t offset = unzGetCurrentFileZStreamPos64(file);
  unzCloseCurrentFile(file);

  uint64_t total = 0;
  if (memory_.data) {
    // The offset is compared first so that the subtraction cannot go below zero; an entry reaching
    // past the block leaves total at 0 and is reported as a short read.
    if (offset <= memory_.size && entry.size <= memory_.size - offset) {
      memcpy(block, memory_.data + offset, entry.size);
      total = entry.size;
    }
  } else if (fd_ >= 0) {
    struct stat now{};
    // If the file's state could not be taken at open, the stored values are still -1 and the first
    // read lands here, which records them.
    if (fstat(fd_, &now) == 0 && (now.st_size != fileSize_ || modifiedNanoseconds(now) != fileTime_)) {
      // Changed under us: what was checked before is checked again.
      for (auto& item : entries_) item.second.verified = false;
      fileSize_ = now.st_size;
      fileTime_ = modifiedNanoseconds(now);
    }
    while (total < entry.size) {
      uint64_t want = entry.size - total;
      // pread takes its own position, so no seek is needed. It may return less than asked, and the
      // loop then continues from where it stopped.
      ssize_t n = pread(fd_, block + total, want > (1u << 30) ? (1u << 30) : want, static_cast<off_t>(offset + total));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      total += static_cast<uint64_t>(n);
    }
  } else {
    return false;
  }
  if (total < entry.size) {
    logMessage(LOG_WARNING, "zip entry %s is corrupt (short read)", name.c_str());
    return false;
  }
  // Spares the CRC pass over the whole entry on repeated reads.
  if (entry.verified) return true;
  uLong crc = crc32(0L, Z_NULL, 0);
  for (uint64_t at = 0; at < entry.size;) {
    // zlib takes the length as a uInt, so large entries are summed in pieces with the CRC carried
    // along: 2.5 GiB takes two pieces of 1 GiB and one of half that.
    uInt chunk = entry.size - at > (1u << 30) ? (1u << 30) : static_cast<uInt>(entry.size - at);
    crc = crc32(crc, block + at, chunk);
    at += chunk;
  }
  if (static_cast<uint32_t>(crc) != entry.crc) {
    logMessage(LOG_WARNING, "zip entry %s is corrupt (CRC mismatch)", name.c_str());
    return false;
  }
  // Set only after a match, so a corrupt entry is checked, and refused, again on its next read.
  entry.verified = true;
  return true;
}

// A missing name and an empty entry both give size 0; contains tells them apart.
PackageFileInfo ZipReader::getFileInfo(const std::string& name) const {
  PackageFileInfo info;
  auto it = entries_.find(name);
  if (it != entries_.end()) {
    info.size = it->second.size;
    info.dosDate = it->second.dosDate;
  }
  return info;
}

}  // namespace vorel
