/*
 * Packs a game folder into a zip with minizip, and tells which entry files a folder or a package
 * has at its root. The packer walks the folder recursively, opens one entry per accepted file,
 * streams the file into it and closes it before the next. One success flag runs through the walk:
 * the first failure ends it and sets the error text, and the archive is still closed. The two root
 * checks need no packing first and fill the same struct.
 */
#include "runtime/host/game_folder_package.h"

#include <minizip/zip.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "platform/foundation/log.h"
#include "runtime/files/game_files.h"
#include "runtime/files/zip_reader.h"

namespace vorel {

namespace {

// Copies the file into the open entry in pieces, so that a large file
// never sits in memory whole.
bool copyInto(zipFile zip, const std::filesystem::path& path, bool* readFailed) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *readFailed = true;
    return false;
  }
  std::vector<char> piece(1u << 20);
  while (in) {
    in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
    const std::streamsize got = in.gcount();
    // The last read of a file comes up short and fails the stream, yet its bytes count: 2.5 MiB
    // goes out as 1, 1 and 0.5 MiB. After an exact multiple the extra read yields 0 and is
    // skipped.
    if (got > 0 && zipWriteInFileInZip(zip, piece.data(), static_cast<unsigned>(got)) != ZIP_OK) return false;
  }
  if (in.bad()) *readFailed = true;
  return !in.bad();
}

// The bound the runtime's package reader puts on one entry.
uint64_t entryBound(const GameFileRules& rules) {
  const int limit = rules.maxPackageEntrySize;
  // Zero or a negative limit means no bound, as no size exceeds UINT64_MAX.
  return limit > 0 ? static_cast<uint64_t>(limit) : UINT64_MAX;
}

}  // namespace

bool packGameFolder(const std::string& folder, const std::string& packagePath, const GameFileRules& rules,
                    std::string* error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // Opened before the zip, so an unreadable folder leaves no package behind.
  fs::recursive_directory_iterator it(folder, fs::directory_options::none, ec);
  if (ec) {
    if (error) *error = "cannot read " + folder + ": " + ec.message();
    return false;
  }
  zipFile zip = zipOpen64(packagePath.c_str(), APPEND_STATUS_CREATE);
  if (!zip) {
    if (error) *error = "cannot write " + packagePath;
    return false;
  }
  bool ok = true;
  const uint64_t bound = entryBound(rules);
  for (auto end = fs::recursive_directory_iterator(); ok && it != end; it.increment(ec)) {
    if (ec) break;
    // Links are not followed: a folder cannot bring in files from outside.
    if (it->is_symlink(ec) || !it->is_regular_file(ec)) continue;
    // With folder "/g", the file "/g/img/a.png" becomes "img/a.png".
    const std::string name = it->path().lexically_relative(folder).generic_string();
    const uint64_t size = it->file_size(ec);
    if (name.empty() || ec) {
      if (error) *error = "cannot read " + it->path().string();
      ok = false;
      break;
    }
    if (size > bound) {
      // The package reader would refuse the entry: it is not read at all.
      logMessage(LOG_ERROR, "game folder: %s is left out: %llu bytes, more than a package entry may hold (%llu, option %s)",
                 name.c_str(), static_cast<unsigned long long>(size), static_cast<unsigned long long>(bound),
                 kMaxPackageEntrySizeOption);
      // The flag stays true, so a left-out file alone does not fail the packing.
      continue;
    }
    zip_fileinfo info{};
    bool readFailed = false;
    ok = zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                               Z_BEST_SPEED, size >= 0xffffffffu) == ZIP_OK &&
         copyInto(zip, it->path(), &readFailed);
    // The close stands left of && so that it runs even after a failed copy.
    ok = zipCloseFileInZip(zip) == ZIP_OK && ok;
    if (!ok && error) *error = (readFailed ? "cannot read " + it->path().string() : "cannot write " + packagePath);
  }
  // A failed increment turns the iterator into the end one, so the loop may finish without seeing
  // the error.
  if (ec && ok) {
    if (error) *error = "cannot read " + folder + ": " + ec.message();
    ok = false;
  }
  // Closed whatever happened before; an earlier error keeps its own text.
  if (zipClose(zip, nullptr) != ZIP_OK && ok) {
    if (error) *error = "cannot write " + packagePath;
    ok = false;
  }
  return ok;
}

GameRoot gameFolderRoot(const std::string& folder) {
  std::error_code ec;
  GameRoot root;
  root.hasPage = std::filesystem::is_regular_file(folder + "/index.html", ec);
  root.hasGameJs = std::filesystem::is_regular_file(folder + "/game.js", ec);
  return root;
}

bool gamePackageRoot(const std::string& packagePath, GameRoot* root) {
  ZipReader reader;
  // On failure the caller's root is left untouched.
  if (!reader.openFile(packagePath)) return false;
  root->hasPage = reader.contains("index.html");
  root->hasGameJs = reader.contains("game.js");
  return true;
}

}  // namespace vorel
