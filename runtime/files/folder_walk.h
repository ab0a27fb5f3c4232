#pragma once
// Walks through a folder tree of the game's files, bounded: a tree a page
// made (or a zip it unpacked) may be thousands of levels deep or hold
// millions of entries, and a walk past the bounds would hold the thread
// (and, recursing, the stack) for as long. No real game keeps a tree near
// them. Links are visited, never followed; each folder is read whole and
// closed before the walk goes below it, so a walk holds one descriptor.
//
// Any thread; touches only the disk.

#include <sys/stat.h>

#include <cstddef>
#include <functional>
#include <string>

namespace vorel {

// Levels below a folder a walk goes (and a game path may have below its
// root), and entries a walk visits.
constexpr int kMaxFolderDepth = 256;
constexpr size_t kMaxWalkEntries = 100000;

struct WalkEntry {
  std::string relative;  // below the walked folder, '/' separated
  std::string diskPath;
  struct stat own {};    // lstat: a link is a link
  int depth = 1;         // 1 for the folder's own entries
};

enum class WalkEnd {
  kDone,
  kUnreadable,  // the folder itself cannot be listed
  kTooDeep,     // an entry lies more than kMaxFolderDepth levels below
  kTooMany,     // more than the entry bound
};

// Visits every entry below the folder, a folder before what it holds, in
// the order the system lists them. Entries without lstat and folders below
// the first level that cannot be listed are passed over. Past a bound the
// walk stops at once, having visited part of the tree.
WalkEnd walkFolder(const std::string& folder, const std::function<void(const WalkEntry&)>& visit,
                   size_t maxEntries = kMaxWalkEntries);

// The text of a walk past its bounds ("the folder is more than 256 levels
// deep"), for an error text; "" for kDone.
std::string walkEndText(WalkEnd end);

// The number of '/'-separated names in a path (empty names and "." not counted).
int pathDepth(const std::string& relative);

}  // namespace vorel
