/*
 * Walks a folder tree depth first and reports how the walk ended. walkFolder drops trailing
 * slashes and starts Walk::below at depth 1; below lists one folder whole, visits its entries and
 * calls itself for those that are folders by lstat. A bound met at any level is passed up through
 * the calls above it and ends the whole walk.
 */
#include "runtime/files/folder_walk.h"

#include <dirent.h>

#include <cstring>
#include <vector>

namespace vorel {

namespace {

bool listNames(const std::string& folder, std::vector<std::string>* names) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return false;
  while (dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    names->emplace_back(entry->d_name);
  }
  ::closedir(dir);
  return true;
}

struct Walk {
  const std::function<void(const WalkEntry&)>& visit;
  size_t maxEntries;
  size_t visited = 0;

  WalkEnd below(const std::string& diskFolder, const std::string& relative, int depth) {
    std::vector<std::string> names;
    if (!listNames(diskFolder, &names)) return depth == 1 ? WalkEnd::kUnreadable : WalkEnd::kDone;
    // An empty folder at the last level is still within the bound; only a name at depth 257 ends
    // the walk, before it is visited.
    if (!names.empty() && depth > kMaxFolderDepth) return WalkEnd::kTooDeep;
    for (const std::string& name : names) {
      // Counted before lstat, so passed-over entries use up the bound too.
      if (++visited > maxEntries) return WalkEnd::kTooMany;
      WalkEntry entry;
      entry.relative = relative.empty() ? name : relative + "/" + name;
      entry.diskPath = diskFolder + "/" + name;
      entry.depth = depth;
      if (::lstat(entry.diskPath.c_str(), &entry.own) != 0) continue;
      visit(entry);
      if (!S_ISDIR(entry.own.st_mode)) continue;
      const WalkEnd end = below(entry.diskPath, entry.relative, depth + 1);
      // Below depth 1 a folder that cannot be listed comes back as kDone, so its siblings are
      // still walked.
      if (end == WalkEnd::kTooDeep || end == WalkEnd::kTooMany) return end;
    }
    return WalkEnd::kDone;
  }
};

}  // namespace

WalkEnd walkFolder(const std::string& folder, const std::function<void(const WalkEntry&)>& visit,
                   size_t maxEntries) {
  std::string root = folder;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  Walk walk{visit, maxEntries};
  return walk.below(root, std::string(), 1);
}

std::string walkEndText(WalkEnd end) {
  switch (end) {
    case WalkEnd::kTooDeep:
      return "the folder is more than " + std::to_string(kMaxFolderDepth) + " levels deep";
    case WalkEnd::kTooMany:
      return "the folder holds more than " + std::to_string(kMaxWalkEntries) + " entries";
    case WalkEnd::kUnreadable:
      return "the folder cannot be read";
    case WalkEnd::kDone:
      break;
  }
  return std::string();
}

int pathDepth(const std::string& relative) {
  int depth = 0;
  // "a//./b/" gives 2: the empty names and "." add nothing. A ".." would count as a name like any
  // other.
  for (size_t start = 0; start < relative.size();) {
    size_t end = relative.find('/', start);
    if (end == std::string::npos) end = relative.size();
    const size_t length = end - start;
    if (length > 0 && !(length == 1 && relative[start] == '.')) ++depth;
    start = end + 1;
  }
  return depth;
}

}  // namespace vorel
