/*
 * Indexes a zip archive once when it is opened and then reads single entries by name, from a file
 * or from a block of memory. Both open calls drop the previous archive, get a minizip handle and
 * run buildEntries, which records each accepted entry's directory position. readFile jumps back to
 * that position, so entries can be read in any order. Reads move the one shared handle, so two of
 * them must not overlap.
 */
#include "rt2/io/zip_reader.h"

#include <minizip/unzip.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "rt2/core/util/log.h"
#include "rt2/core/util/option_keys.h"
#include "rt2/core/util/options.h"

namespace vorel {

namespace {

// minizip 1.1 reads archives only through an I/O table; this one presents
// a block of memory as a seekable read-only file.
voidpf ZCALLBACK memoryOpen(voidpf opaque, const void* /*filename*/, int mode) {
  // Refusing write modes here is what keeps the source read-only. The stream returned is the
  // source itself, so one source carries one read position.
  if ((mode & ZLIB_FILEFUNC_MODE_WRITE) != 0) return nullptr;
  auto* source = static_cast<ZipReader::MemorySource*>(opaque);
  source->position = 0;
  return source;
}

uLong ZCALLBACK memoryRead(voidpf /*opaque*/, voidpf stream, void* buf, uLong size) {
  auto* source = static_cast<ZipReader::MemorySource*>(stream);
  if (source->position >= source->size) return 0;
  // The position is below the size here, so this cannot wrap. With 100 bytes, position 90 and a
  // request for 20, 10 are copied and the next read returns 0.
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
  // Compared by subtraction because base + offset could wrap around. With size 100 and position
  // 95, a relative offset of 10 fails since 95 > 90; seeking exactly to the end, 100, is allowed.
  if (offset > source->size || base > source->size - offset) return -1;
  source->position = base + offset;
  return 0;
}

// Nothing to release: the memory belongs to the ZipReader, which drops it in close.
int ZCALLBACK memoryClose(voidpf, voidpf) { return 0; }
int ZCALLBACK memoryError(voidpf, voidpf) { return 0; }

}  // namespace

ZipReader::ZipReader() = default;

ZipReader::~ZipReader() { close(); }

bool ZipReader::openFile(const std::string& path) {
  close();
  handle_ = unzOpen64(path.c_str());
  if (!handle_) return false;
  if (!buildEntries()) {
    close();
    return false;
  }
  return true;
}

bool ZipReader::openMemory(ByteBuffer bytes) {
  close();
  if (bytes.empty()) return false;
  bytes_ = std::move(bytes);
  // Taken after the move, since the pointer must refer to the buffer that bytes_ now holds.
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
  // minizip keeps this pointer for the life of the handle, so memory_ must stay at the same
  // address while the archive is open.
  io.opaque = &memory_;
  // minizip wants a non-null name; the I/O table ignores it.
  handle_ = unzOpen2_64("memory", &io);
  if (!handle_ || !buildEntries()) {
    close();
    return false;
  }
  return true;
}

// Can be called repeatedly and after a failed open. The handle goes before the memory, because
// minizip may still use the source until unzClose returns.
void ZipReader::close() {
  entries_.clear();
  refused_.clear();
  if (handle_) {
    unzClose(static_cast<unzFile>(handle_));
    handle_ = nullptr;
  }
  memory_ = MemorySource{};
  bytes_.clear();
}

// Compares whole segments, so "a/../b" and "a\.." are refused while "a..b" and "..." pass.
bool ZipReader::isUnsafeEntryName(const std::string& name) {
  if (name.empty()) return false;
  if (name[0] == '/' || name[0] == '\\') return true;
  // Windows-made archives may use '\' as the separator, so both count.
  size_t start = 0;
  // A trailing separator leaves start equal to the size, giving one last empty segment. After the
  // final segment start is size + 1, which ends the loop.
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string::npos) end = name.size();
    if (end - start == 2 && name.compare(start, 2, "..") == 0) return true;
    start = end + 1;
  }
  return false;
}

// Only a failure to reach the first entry fails the open; an error further on ends the walk and
// keeps the entries found so far.
bool ZipReader::buildEntries() {
  unzFile file = static_cast<unzFile>(handle_);
  int status = unzGoToFirstFile(file);
  if (status == UNZ_END_OF_LIST_OF_FILE) return true;  // an empty archive
  if (status != UNZ_OK) return false;
  std::vector<char> name(2048);
  while (status == UNZ_OK) {
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(file, &info, name.data(), name.size(), nullptr, 0, nullptr, 0) != UNZ_OK) break;
    // Equality also needs a larger buffer, for the closing NUL: a name of 2048 bytes grows it to
    // 2049, and the query is repeated to get the whole name.
    if (info.size_filename >= name.size()) {
      name.resize(info.size_filename + 1);
      if (unzGetCurrentFileInfo64(file, &info, name.data(), name.size(), nullptr, 0, nullptr, 0) != UNZ_OK) break;
    }
    std::string entryName(name.data(), strnlen(name.data(), info.size_filename));
    // Names ending in '/' are directories and are left out. For a repeated name the first recorded
    // entry wins.
    if (!entryName.empty() && entryName.back() != '/') {
      if (isUnsafeEntryName(entryName)) {
        logMessage(LOG_WARNING, "zip entry \"%s\" refused: absolute name or \"..\" segment", entryName.c_str());
        refused_.push_back(entryName);
      } else if (!entries_.count(entryName)) {
        unz64_file_pos position{};
        if (unzGetFilePos64(file, &position) == UNZ_OK) {
          ZipEntryInfo entry;
          entry.directoryOffset = position.pos_in_zip_directory;
          entry.fileNumber = position.num_of_file;
          entry.size = info.uncompressed_size;
          entry.compressedSize = info.compressed_size;
          entry.dosDate = static_cast<uint32_t>(info.dosDate);
          entries_.emplace(std::move(entryName), entry);
        }
      }
    }
    status = unzGoToNextFile(file);
  }
  return true;
}

// Restores the archive's directory order by sorting on the file number. The name pointers refer to
// keys in entries_, which does not change during the call.
std::vector<std::string> ZipReader::entryNames() const {
  std::vector<std::pair<uint64_t, const std::string*>> ordered;
  ordered.reserve(entries_.size());
  for (const auto& [name, entry] : entries_) ordered.emplace_back(entry.fileNumber, &name);
  std::sort(ordered.begin(), ordered.end());
  std::vector<std::string> names;
  names.reserve(ordered.size());
  for (const auto& item : ordered) names.push_back(*item.second);
  return names;
}

ByteBuffer ZipReader::readFile(const std::string& name) {
  ByteBuffer result;
  auto it = entries_.find(name);
  if (it == entries_.end() || !handle_) return result;
  const ZipEntryInfo& entry = it->second;
  // The option replaces the built-in limit, and zero or a negative value turns this check off. It
  // runs before anything is allocated.
  const int limit = getIntOption(kMaxPackageEntrySizeOption, static_cast<int>(kMaxEntrySize));
  if (limit > 0 && entry.size > static_cast<uint64_t>(limit)) {
    logMessage(LOG_ERROR, "zip entry %s is too large (%llu bytes, at most %d)", name.c_str(),
               static_cast<unsigned long long>(entry.size), limit);
    return result;
  }
  // Entries of up to 1 MiB are exempt from the ratio check. Dividing the size, rather than
  // multiplying the compressed size, avoids an overflow.
  if (entry.size > (1u << 20) && entry.size / kMaxInflationRatio > entry.compressedSize) {
    logMessage(LOG_ERROR, "zip entry %s is refused: %llu bytes stored inflate to %llu", name.c_str(),
               static_cast<unsigned long long>(entry.compressedSize), static_cast<unsigned long long>(entry.size));
    return result;
  }
  unzFile file = static_cast<unzFile>(handle_);
  unz64_file_pos position{entry.directoryOffset, entry.fileNumber};
  if (unzGoToFilePos64(file, &position) != UNZ_OK) return result;
  if (unzOpenCurrentFile(file) != UNZ_OK) return result;

  // The extra byte holds the terminating zero set below, and gives an empty entry a real block
  // too.
  auto* block = static_cast<uint8_t*>(malloc(entry.size + 1));
  if (!block) {
    unzCloseCurrentFile(file);
    return result;
  }
  uint64_t total = 0;
  bool failed = false;
  while (total < entry.size) {
    uint64_t want = entry.size - total;
    // Each request is capped at 1 GiB so that the byte count fits the int result; an entry of 3
    // GiB needs at least three rounds.
    unsigned chunk = want > (1u << 30) ? (1u << 30) : static_cast<unsigned>(want);
    int n = unzReadCurrentFile(file, block + total, chunk);
    if (n < 0) {
      failed = true;
      break;
    }
    // An early end of data leaves total below the declared size, which the check after the loop
    // turns into a failure.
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
  // The size passed excludes the extra zero byte. The block is not freed here after this call,
  // unlike on the failure path.
  result.adopt(block, entry.size);
  return result;
}

// Answers from the index without touching the archive; an unknown name gives a default
// PackageFileInfo.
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
