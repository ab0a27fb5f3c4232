/*
 * Builds a small archive through minizip, and spoils one entry of a finished archive by rewriting
 * the file's bytes directly, leaving the entry's data untouched.
 */
#include "tests/support/zip_writer.h"

#include <minizip/zip.h>

#include <fstream>
#include <iterator>

namespace vorel::test {

bool writeZip(const std::string& path, const std::map<std::string, std::string>& files, bool stored) {
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (!zip) return false;
  bool ok = true;
  for (const auto& [name, body] : files) {
    zip_fileinfo info{};
    ok = ok && zipOpenNewFileInZip(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, stored ? 0 : Z_DEFLATED,
                                   stored ? 0 : Z_DEFAULT_COMPRESSION) == ZIP_OK;
    ok = ok && zipWriteInFileInZip(zip, body.data(), static_cast<unsigned>(body.size())) == ZIP_OK;
    ok = ok && zipCloseFileInZip(zip) == ZIP_OK;
  }
  // Runs even after a failed entry, because it also releases the handle; the earlier failure still
  // makes the result false.
  return zipClose(zip, nullptr) == ZIP_OK && ok;
}

bool damageZipEntry(const std::string& path, const std::string& name) {
  std::string bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Central directory headers: signature PK\1\2, CRC at 16, name length at
  // 28, name at 46.
  const std::string signature("PK\x01\x02", 4);
  for (size_t at = bytes.find(signature); at != std::string::npos; at = bytes.find(signature, at + 4)) {
    // A header's fixed part is 46 bytes; later matches lie even nearer the end, so the search can
    // stop.
    if (at + 46 > bytes.size()) break;
    // Low byte first: 05 01 gives 5 + 256 = 261. The casts keep bytes from 0x80 up from turning
    // negative.
    size_t length = static_cast<unsigned char>(bytes[at + 28]) | static_cast<unsigned char>(bytes[at + 29]) << 8;
    if (bytes.compare(at + 46, length, name) != 0 || length != name.size()) continue;
    // Flipping all eight bits guarantees a different CRC; a second call on the same entry restores
    // it.
    bytes[at + 16] = static_cast<char>(bytes[at + 16] ^ 0xFF);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
  }
  return false;
}

}  // namespace vorel::test
