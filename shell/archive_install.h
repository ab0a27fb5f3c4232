#pragma once
// Installs an archive so that the live folder never holds half of it: the
// archive is unzipped into a staging folder beside its target, every entry
// is read back against the archive's size, and only then is the staging
// folder swapped in whole (an atomic exchange of the two folders where the
// file system offers one). A damaged archive, a full disk or an unsafe
// entry leaves the live folder as it was. Any thread; one install per
// target at a time.

#include <string>

namespace vorel {

// Unzips the archive over a copy of `folder` (an update package adds and
// replaces files of the game) and swaps the copy in. A missing folder is
// made from the archive alone. True when the folder now holds the archive.
bool installArchiveOverFolder(const std::string& archivePath, const std::string& folder);

// Unzips the archive into a fresh staging folder inside `destination`, then
// moves each of its top-level entries into `destination`, replacing what
// is there under that name (the shipped game archive holds "game/").
bool installArchiveIntoFolder(const std::string& archivePath, const std::string& destination);

}  // namespace vorel
