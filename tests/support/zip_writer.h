#pragma once
// Writes small zip files (game packages) for tests.

#include <map>
#include <string>

namespace vorel::test {

// One deflated entry per name (stored as they are when `stored`); false when
// the file could not be written.
bool writeZip(const std::string& path, const std::map<std::string, std::string>& files, bool stored = false);

// Damages the named entry of a zip written by writeZip: the CRC its
// directory records no longer matches its data, so reading it fails its
// check while the other entries read well. False when there is no such
// entry.
bool damageZipEntry(const std::string& path, const std::string& name);

}  // namespace vorel::test
