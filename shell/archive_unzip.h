#pragma once
// Unzips an archive file into a folder (the shipped game archive and update
// packages), creating folders and overwriting files. An archive with an
// entry whose name is absolute or holds ".." is refused whole, before
// anything is written. Any thread.

#include <string>

namespace vorel {

// True when every entry was written.
bool unzipArchiveToFolder(const std::string& archivePath, const std::string& destination);

}  // namespace vorel
