/*
 * Turns a game's location into a stable folder name in two steps: first an identity, which is a
 * trimmed path or a URL's origin, then a readable part of it joined to a hash. The same identity
 * gives the same name each time, so changing either step would send existing games to new, empty
 * folders.
 */
#include "runtime/host/game_data_folder.h"

#include <cctype>

#include "runtime/core/util/md5.h"

namespace vorel {

namespace {

std::string lowered(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Letters, digits, '.', '-' and '_' kept; anything else becomes '_'; at
// most 40 characters.
std::string readablePart(const std::string& text) {
  // Dots alone, or no text at all, end up as "game".
  std::string out;
  for (char c : text) {
    if (out.size() >= 40) break;
    const bool plain = std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
    out.push_back(plain ? c : '_');
  }
  // Never "." or "..": a name of its own.
  if (out.find_first_not_of('.') == std::string::npos) out = "game";
  return out;
}

}  // namespace

std::string gameDataIdentity(const std::string& folderOrPackage, const std::string& url) {
  if (!folderOrPackage.empty()) {
    // Trailing slashes go, so "/games/a/" and "/games/a" are one game; a lone "/" stays.
    std::string path = folderOrPackage;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
  }
  const size_t scheme = url.find("://");
  if (scheme == std::string::npos || scheme == 0) return std::string();
  const size_t hostStart = scheme + 3;
  size_t hostEnd = url.find_first_of("/?#", hostStart);
  if (hostEnd == std::string::npos) hostEnd = url.size();
  std::string authority = url.substr(hostStart, hostEnd - hostStart);
  // User and password are not part of the origin.
  const size_t at = authority.rfind('@');
  if (at != std::string::npos) authority.erase(0, at + 1);
  if (authority.empty()) return std::string();
  return lowered(url.substr(0, scheme)) + "://" + lowered(authority);
}

std::string gameDataFolderName(const std::string& identity) {
  if (identity.empty()) return std::string();
  std::string readable;
  const size_t scheme = identity.find("://");
  // A path starting with '/' may itself contain "://", so it is kept out of the URL branch.
  if (scheme != std::string::npos && identity[0] != '/') {
    readable = identity.substr(scheme + 3);
  } else {
    const size_t slash = identity.find_last_of('/');
    readable = slash == std::string::npos ? identity : identity.substr(slash + 1);
  }
  // The hash covers the whole identity, so "/a/demo" and "/b/demo" share the readable "demo" but
  // get different folders. A name has at most 40 + 1 + 16 = 57 characters.
  return readablePart(readable.empty() ? std::string("game") : readable) + "-" + md5HexString(identity).substr(0, 16);
}

}  // namespace vorel
