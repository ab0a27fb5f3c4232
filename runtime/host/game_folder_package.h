#pragma once
// A game folder as a game package: the runtime's mini-game and
// local-package modes read a game from a zip package only, so the player
// packs a folder into a temporary zip first. Every regular file below the
// folder becomes an entry named by its path relative to the folder ('/'
// separators); links and other special files are left out.

#include <string>

namespace vorel {

struct GameFileRules;

// Writes the package; false (with `error` set) when the folder cannot be
// read, holds a file larger than the rules let the runtime read from a
// package, or the package cannot be written.
bool packGameFolder(const std::string& folder, const std::string& packagePath, const GameFileRules& rules,
                    std::string* error);

// What a game folder or package holds at its root: a page (index.html) or a
// mini-game (game.js).
struct GameRoot {
  bool hasPage = false;
  bool hasGameJs = false;
};
GameRoot gameFolderRoot(const std::string& folder);
// False when the package cannot be opened as a zip.
bool gamePackageRoot(const std::string& packagePath, GameRoot* root);

}  // namespace vorel
