/*
 * Judges every name the archive lists before it creates anything, then writes the entries one by
 * one below the destination. The archive is opened twice: through the reader, which supplies
 * contents and sizes, and through minizip directly, which also shows the names the reader leaves
 * out. A refusal up to the name check leaves the disk untouched; after that a failed entry only
 * clears the result and the loop goes on, so false can come with files already written.
 */
#include "shell/archive_unzip.h"

#include <minizip/unzip.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/foundation/log.h"
#include "runtime/core/util/file_util.h"
#include "runtime/files/zip_reader.h"

namespace vorel {

namespace {

// Every name the archive's directory lists, unsafe ones included (the
// reader leaves those out of its index, but their presence alone makes
// the archive suspect). False when the directory cannot be read.
bool listRawNames(const std::string& archivePath, std::vector<std::string>* names) {
  unzFile zip = unzOpen64(archivePath.c_str());
  if (!zip) return false;
  bool ok = true;
  for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
    unz_file_info64 info;
    char name[4096];
    // A name of 4096 bytes or more would be cut off, so it fails the whole listing instead of
    // being judged by its first part.
    if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK ||
        info.size_filename >= sizeof name) {
      ok = false;
      break;
    }
    // The length comes from the directory, so a zero byte inside a name does not shorten what the
    // checks see.
    names->emplace_back(name, info.size_filename);
  }
  unzClose(zip);
  return ok;
}

}  // namespace

bool unzipArchiveToFolder(const std::string& archivePath, const std::string& destination) {
  ZipReader reader;
  if (!reader.openFile(archivePath)) {
    logMessage(LOG_ERROR, "Not a readable zip archive: %s", archivePath.c_str());
    return false;
  }
  std::vector<std::string> raw;
  if (!listRawNames(archivePath, &raw)) {
    logMessage(LOG_ERROR, "Cannot list the entries of %s", archivePath.c_str());
    return false;
  }
  for (const std::string& name : raw) {
    if (name.empty() || ZipReader::isUnsafeEntryName(name) || name.find('\\') != std::string::npos) {
      logMessage(LOG_ERROR, "Archive %s has an entry outside its folder (%s); nothing is unzipped",
                 archivePath.c_str(), name.c_str());
      return false;
    }
  }
  if (!makeDirectories(destination)) {
    logMessage(LOG_ERROR, "Cannot create folder %s", destination.c_str());
    return false;
  }
  bool ok = true;
  for (const std::string& name : reader.entryNames()) {
    std::string path = destination + "/" + name;
    // A trailing slash marks a folder entry, which has no contents to read or compare.
    if (name.back() == '/') {
      ok &= makeDirectories(path);
      continue;
    }
    PackageFileInfo info = reader.getFileInfo(name);
    ByteBuffer bytes = reader.readFile(name);
    // An entry of size 0 also reads as empty, so empty bytes count as damage only when the
    // directory promises some.
    if (bytes.empty() && info.size != 0) {
      logMessage(LOG_ERROR, "Archive entry %s of %s is damaged", name.c_str(), archivePath.c_str());
      ok = false;
      continue;
    }
    if (!makeParentDirectories(path) || !writeWholeFile(path, bytes.data(), bytes.size())) {
      logMessage(LOG_ERROR, "Cannot write %s", path.c_str());
      ok = false;
      continue;
    }
    // What reached the disk, against what the archive's directory promises
    // (the bytes themselves passed the entry's CRC as they were read).
    std::error_code error;
    uintmax_t written = std::filesystem::file_size(path, error);
    if (error || written != bytes.size() || bytes.size() != info.size) {
      logMessage(LOG_ERROR, "%s holds %llu bytes where the archive has %llu", path.c_str(),
                 static_cast<unsigned long long>(error ? 0 : written), static_cast<unsigned long long>(info.size));
      ok = false;
    }
  }
  return ok;
}

}  // namespace vorel
