// Linked GL programs kept on disk (program_binary_cache.h).

#include "runtime/render/gl/program_binary_cache.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <utility>

#include "platform/foundation/log.h"

namespace vorel {

namespace {

namespace fs = std::filesystem;

using Digest = std::array<uint8_t, 32>;

// Magic and version open every file, and load() drops a file where either differs. A change to
// Header or to the order of the parts after it therefore needs a new kVersion, so that files
// already on disk count as misses instead of being misread.
constexpr char kMagic[8] = {'v', 'o', 'r', 'e', 'l', 'p', 'g', 'm'};
constexpr uint32_t kVersion = 1;
constexpr const char* kSuffix = ".program";

// Hashes `a` alone, or `a`, a zero byte and `b`. With the separator, "ab" + "c" and "a" + "bc"
// give different digests, so pathFor() keeps such driver and key pairs in different files.
Digest sha256(const std::string& a, const std::string& b = std::string()) {
  Digest out{};
  EVP_MD_CTX* md = EVP_MD_CTX_new();
  if (!md) return out;
  EVP_DigestInit_ex(md, EVP_sha256(), nullptr);
  EVP_DigestUpdate(md, a.data(), a.size());
  if (!b.empty()) {
    const char nul = '\0';  // the two texts cannot run into each other
    EVP_DigestUpdate(md, &nul, 1);
    EVP_DigestUpdate(md, b.data(), b.size());
  }
  unsigned int length = 0;
  EVP_DigestFinal_ex(md, out.data(), &length);
  EVP_MD_CTX_free(md);
  return out;
}

Digest sha256Of(const std::vector<uint8_t>& bytes) {
  return sha256(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Two lowercase digits a byte, high half first: 0x3f becomes "3f", and a 32-byte digest 64
// characters that are valid in any file name.
std::string hex(const Digest& digest) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(digest.size() * 2);
  for (uint8_t b : digest) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// The file: magic, version, format, driver length, binary length, the
// key's digest, the binary's digest, the driver's text, the binary.
struct Header {
  // store() writes this struct and load() copies it back as raw memory, so the file has the
  // machine's byte order and this exact field order. The fields add up to 8 + 4 * 4 + 8 + 32 + 32
  // = 96 bytes.
  char magic[8];
  uint32_t version;
  uint32_t format;
  uint32_t driverLength;
  // Fills the four bytes that would otherwise be padding, so that binaryLength starts at offset
  // 24, a multiple of 8.
  uint32_t reserved;
  uint64_t binaryLength;
  uint8_t keyDigest[32];
  uint8_t binaryDigest[32];
};

// Reads the whole file, or returns false when it is missing, larger than `most` or shorter than
// its size said. The size is checked before the resize, so an oversized file costs no memory.
bool readAll(const std::string& path, uint64_t most, std::string* out) {
  std::error_code ec;
  const uintmax_t size = fs::file_size(path, ec);
  if (ec || size > most) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->resize(size_t(size));
  in.read(out->data(), std::streamsize(size));
  return in.gcount() == std::streamsize(size);
}

}  // namespace

ProgramBinaryCache::ProgramBinaryCache(std::string folder, std::string driver, uint64_t maxBytes)
    : folder_(std::move(folder)), driver_(std::move(driver)), maxBytes_(maxBytes) {}

// The driver is part of the name, so after a driver change the same key leads to another file and
// the old one is no longer looked up.
std::string ProgramBinaryCache::pathFor(const std::string& key) const {
  return folder_ + "/" + hex(sha256(driver_, key)) + kSuffix;
}

std::optional<ProgramBinary> ProgramBinaryCache::load(const std::string& key) {
  const std::string path = pathFor(key);
  std::error_code ec;
  // A missing file is the ordinary miss: it returns here, without the warning and removal that a
  // mismatching file gets below.
  if (!fs::exists(path, ec)) return std::nullopt;
  std::string text;
  // A file larger than the whole folder may hold was not written here.
  const bool read = readAll(path, maxBytes_ + sizeof(Header) + driver_.size(), &text);
  Header header{};
  bool ok = read && text.size() >= sizeof(Header);
  if (ok) std::memcpy(&header, text.data(), sizeof(Header));
  // Each test runs only if those before it passed. The exact size equation is what bounds the copy
  // below: with a 20-byte driver text and a 1000-byte binary the file must have 96 + 20 + 1000 =
  // 1116 bytes, so one cut short or extended fails here.
  ok = ok && std::memcmp(header.magic, kMagic, sizeof(kMagic)) == 0 && header.version == kVersion &&
       header.driverLength == driver_.size() &&
       text.size() == sizeof(Header) + header.driverLength + header.binaryLength &&
       text.compare(sizeof(Header), driver_.size(), driver_) == 0;
  const Digest keyDigest = sha256(key);
  ok = ok && std::memcmp(header.keyDigest, keyDigest.data(), keyDigest.size()) == 0;
  ProgramBinary binary;
  if (ok) {
    const auto* start = reinterpret_cast<const uint8_t*>(text.data()) + sizeof(Header) + header.driverLength;
    binary.format = header.format;
    binary.bytes.assign(start, start + header.binaryLength);
    const Digest binaryDigest = sha256Of(binary.bytes);
    // The digest is taken over the copied bytes, so a changed byte in the binary is found before
    // the driver is handed it. An empty binary counts as a mismatch, as store() does not write
    // one.
    ok = !binary.bytes.empty() && std::memcmp(header.binaryDigest, binaryDigest.data(), binaryDigest.size()) == 0;
  }
  if (!ok) {
    logMessage(LOG_WARNING, "program cache: %s is not a program this driver stored; removed", path.c_str());
    fs::remove(path, ec);
    return std::nullopt;
  }
  // Used now: the bound removes files used longest ago first.
  fs::last_write_time(path, fs::file_time_type::clock::now(), ec);
  ++hits_;
  return binary;
}

bool ProgramBinaryCache::store(const std::string& key, const ProgramBinary& binary) {
  // At the default bound of 32 MiB, a binary above 8 MiB is refused before anything touches the
  // disk.
  if (binary.bytes.empty() || binary.bytes.size() > maxBytes_ / 4) return false;
  std::error_code ec;
  fs::create_directories(folder_, ec);
  Header header{};
  std::memcpy(header.magic, kMagic, sizeof(kMagic));
  header.version = kVersion;
  header.format = binary.format;
  header.driverLength = uint32_t(driver_.size());
  header.binaryLength = binary.bytes.size();
  const Digest keyDigest = sha256(key);
  const Digest binaryDigest = sha256Of(binary.bytes);
  std::memcpy(header.keyDigest, keyDigest.data(), keyDigest.size());
  std::memcpy(header.binaryDigest, binaryDigest.data(), binaryDigest.size());
  // Written beside it and renamed over it: another process reading the
  // file sees the old one or the new one whole.
  static std::atomic<uint64_t> serial{0};
  const std::string path = pathFor(key);
  // The process id separates processes, and the serial, shared by all caches in this process,
  // separates writes within one. The part file lies in the same folder as its target, so the
  // rename stays within one file system.
  const std::string part = path + "." + std::to_string(getpid()) + "-" + std::to_string(++serial) + ".part";
  bool ok = false;
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(&header), sizeof(header));
    out.write(driver_.data(), std::streamsize(driver_.size()));
    out.write(reinterpret_cast<const char*>(binary.bytes.data()), std::streamsize(binary.bytes.size()));
    // Flushed before the stream is tested, so a write that fails only when the buffer is emptied
    // still counts. The end of the block closes the file before it is renamed.
    out.flush();
    ok = bool(out);
  }
  if (ok) {
    fs::rename(part, path, ec);
    ok = !ec;
  }
  if (!ok) {
    fs::remove(part, ec);
    return false;
  }
  // Called after the rename, because a recount in holdBound() must find the new file in the
  // folder.
  holdBound(path, sizeof(header) + driver_.size() + binary.bytes.size());
  return true;
}

void ProgramBinaryCache::remove(const std::string& key) {
  std::error_code ec;
  fs::remove(pathFor(key), ec);
}

// Keeps a running total and walks the folder only when there is no total yet or it passes the
// bound. `kept` is the file just stored, which is not removed even if its time sorts first.
void ProgramBinaryCache::holdBound(const std::string& kept, uint64_t added) {
  if (folderBytes_) {
    *folderBytes_ += added;
    if (*folderBytes_ <= maxBytes_) return;
  }
  struct Entry {
    fs::file_time_type used;
    uint64_t size;
    std::string path;
  };
  std::vector<Entry> entries;
  uint64_t total = 0;
  std::error_code ec;
  // The walk uses error codes throughout: an entry that vanishes or cannot be read is skipped, and
  // an error in stepping ends the loop.
  for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code entryError;
    if (!it->is_regular_file(entryError)) continue;
    const std::string path = it->path().string();
    const uint64_t size = it->file_size(entryError);
    if (entryError) continue;
    const fs::file_time_type used = it->last_write_time(entryError);
    if (entryError) continue;
    total += size;
    entries.push_back({used, size, path});
  }
  // The walk has already counted the new file, so the total replaces the running one and `added`
  // is not added again.
  folderBytes_ = total;
  if (total <= maxBytes_) return;
  // Oldest use first, by the write time that load() renews on a hit. With a bound of 100 and files
  // of 40, 50 and 30 from oldest to newest, the total of 120 drops to 80 after the first removal
  // and the loop stops.
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.used < b.used; });
  for (const Entry& entry : entries) {
    if (total <= maxBytes_) break;
    if (entry.path == kept) continue;
    // Only a file that was really removed lowers the total; after a failed removal the loop goes
    // on to the next oldest.
    if (fs::remove(entry.path, ec)) total -= entry.size;
  }
  folderBytes_ = total;
}

}  // namespace vorel
