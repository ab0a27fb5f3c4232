/*
 * Packs a game folder into a zip and tells which entry files a folder or a package has at its
 * root. Packing walks the tree, reads one file at a time into memory and writes it as one entry.
 * The first failure stops the walk and supplies the error text, but the zip is still closed. A
 * partly written package stays on disk for the caller to remove.
 */
#include "rt2/host/game_folder_package.h"

#include <minizip/zip.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "rt2/io/zip_reader.h"

namespace vorel {

namespace {

bool readWhole(const std::filesystem::path& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

bool packGameFolder(const std::string& folder, const std::string& packagePath, std::string* error) {
  namespace fs = std::filesystem;
  std::error_code ec;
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
  std::string bytes;
  for (auto end = fs::recursive_directory_iterator(); ok && it != end; it.increment(ec)) {
    if (ec) break;
    // Links are not followed: a folder cannot bring in files from outside.
    if (it->is_symlink(ec) || !it->is_regular_file(ec)) continue;
    // With folder /g, the file /g/js/a.js is stored as js/a.js, so index.html lands at the root
    // where gamePackageRoot looks for it.
    const std::string name = it->path().lexically_relative(folder).generic_string();
    if (name.empty() || !readWhole(it->path(), &bytes)) {
      if (error) *error = "cannot read " + it->path().string();
      ok = false;
      break;
    }
    zip_fileinfo info{};
    // The last argument asks for zip64 sizes once the file no longer fits the 32-bit fields.
    ok = zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                               Z_BEST_SPEED, bytes.size() >= 0xffffffffu) == ZIP_OK;
    // Written in pieces: the zip interface takes 32-bit lengths.
    for (size_t at = 0; ok && at < bytes.size(); at += 1u << 30) {
      // A 2.5 GiB file goes out as 1, 1 and 0.5 GiB.
      const size_t piece = std::min(bytes.size() - at, static_cast<size_t>(1u << 30));
      ok = zipWriteInFileInZip(zip, bytes.data() + at, static_cast<unsigned>(piece)) == ZIP_OK;
    }
    // The close comes first in the condition so that it runs even after a failed write.
    ok = zipCloseFileInZip(zip) == ZIP_OK && ok;
    if (!ok && error) *error = "cannot write " + packagePath;
  }
  // A failed step of the walk ends the loop with ec set.
  if (ec && ok) {
    if (error) *error = "cannot read " + folder + ": " + ec.message();
    ok = false;
  }
  // Closing writes the zip's central directory, so a failure here fails the whole package.
  if (zipClose(zip, nullptr) != ZIP_OK && ok) {
    if (error) *error = "cannot write " + packagePath;
    ok = false;
  }
  return ok;
}

GameRoot gameFolderRoot(const std::string& folder) {
  std::error_code ec;
  GameRoot root;
  // With an error code passed, a missing file gives false instead of an exception.
  root.hasPage = std::filesystem::is_regular_file(folder + "/index.html", ec);
  root.hasGameJs = std::filesystem::is_regular_file(folder + "/game.js", ec);
  return root;
}

bool gamePackageRoot(const std::string& packagePath, GameRoot* root) {
  ZipReader reader;
  if (!reader.openFile(packagePath)) return false;
  root->hasPage = reader.contains("index.html");
  root->hasGameJs = reader.contains("game.js");
  return true;
}

}  // namespace vorel
