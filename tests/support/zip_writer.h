#pragma once
// Writes small zip files (game packages) for tests.

#include <map>
#include <string>

namespace vorel::test {

// One deflated entry per name; false when the file could not be written.
bool writeZip(const std::string& path, const std::map<std::string, std::string>& files);

}  // namespace vorel::test
