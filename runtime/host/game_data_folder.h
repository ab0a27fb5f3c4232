#pragma once
// Where vorel-player keeps the data of the game it runs. Each game has a
// data root of its own under the player's, so that one game's storage,
// indexedDB, user files and cache are never another's (a game clearing its
// storage clears only its own): <root>/games/<name>-<hash>, where the
// game is known by its folder, its package file or, for a page fetched
// over the network, its URL's origin (scheme, host and port), as a browser
// keeps the data of a site. <name> is a readable part of that (the folder
// or file name, the host and port), <hash> the first 16 hex digits of the
// MD5 of the whole.
//
// The application (vorel-app) runs one game and keeps its data where it
// always was: it does not call this.

#include <string>

namespace vorel {

// What the game is known by: a folder's or package's absolute path as
// given, or the origin of an http(s) URL ("http://host:port"; the scheme
// and host in lower case). "" for a URL without a host.
std::string gameDataIdentity(const std::string& folderOrPackage, const std::string& url);

// The folder name for an identity ("" for an empty identity).
std::string gameDataFolderName(const std::string& identity);

}  // namespace vorel
