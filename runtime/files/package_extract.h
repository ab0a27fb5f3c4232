#pragma once
// Files inside a loaded game package that a library must read from disk
// (a font handed to FreeType by path): the file is written once under the
// package root of the game file system and its disk path handed out.

#include <string>

namespace vorel {

class GameFiles;

// Writes the package file of that game path (relative, as the packages
// of the files name their files; a leading "./" is ignored) to the
// package root on disk
// and returns the disk path; a file already there with the entry's size is
// kept. "" when no loaded package holds the path, when the path would leave
// the root (absolute, or with ".."), when there is no work folder, or when
// writing failed (logged). The package root is the game file system's
// "package/" root, or "package/" under the work folder before the roots
// are set.
std::string extractPackageFileToDisk(GameFiles& files, const std::string& gamePath);

}  // namespace vorel
