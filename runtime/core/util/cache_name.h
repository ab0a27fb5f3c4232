#pragma once
// The relative file name under which a resource of a URL is stored. The
// disk cache names every cached file this way and the resource locator looks
// a URL up in the preload folder under the same name, so a folder prepared
// ahead of time must follow exactly these rules: they are part of the
// runtime's file layout and must never change.
//
//   name = scheme "/" host "/" path       (escaped; see cache_name.cpp)
//          "#index" when it ends with '/'
//          "#/" query  (or the query's MD5 when it has 32 bytes or more)
//          "#null" when it then ends with '/'
// The fragment never takes part. A name never climbs out of its folder: no
// part of it can be "." or "..", and it never starts with '/'.
//
// That name escapes a byte as "#0" and the byte's low four bits, so
// different URLs can share it ("a:b" and "a*b"); it stays the name of the
// preload folder's files. A disk cache entry takes the entry name instead:
// the same rules, but a byte escapes as "#x" and its two hexadecimal
// digits, and '#' escapes too, so two URLs never share an entry. A URL
// without anything to escape has one name in both forms; where they
// differ, no name of the first form ever contains "#x".

#include <string>

#include "runtime/core/util/url.h"

namespace vorel {

struct CacheName {
  std::string name;              // the full relative file name
  std::string nameWithoutQuery;  // the same before the query was added
  std::string entryName;         // the disk cache's name: one URL, one name
};

// Both names are empty for a URL without a scheme.
CacheName cacheNameForUrl(const Url& url);
// nameWithoutQuery up to and including its last '/'; empty when it has none.
std::string cacheDirForUrl(const CacheName& name);

}  // namespace vorel
