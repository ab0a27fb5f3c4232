#pragma once
// Helpers shared by the test executables.

#include <cstddef>
#include <string>

namespace vorel::test {

// A fresh folder under the system's temp folder, removed with its content
// when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // path() + "/" + relative
  std::string file(const std::string& relative) const;

 private:
  std::string path_;
};

// The folder of committed test fixtures (tests/fixtures).
std::string fixturesDir();
std::string fixture(const std::string& relative);
// The repository's root folder.
std::string sourceDir();
// The built-in script modules the build makes from tables (the GL command
// batch's gl_batch_protocol.js), looked up after runtime/scripts/shared.
std::string generatedScriptsDir();
// A file of the build tree, named by its path from the running test
// program's folder: the programs' compile flags then name no clone's own
// folder, and a compiler cache shared by clones serves them.
std::string builtFile(const std::string& relative);

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& content);

// `depth` JSON containers nested inside each other around the number 1:
// arrays "[[1]]" or objects {"a":{"a":1}}; left open when `closed` is false.
// The depths hostile input is tried at: a thousand, and past any stack.
std::string nestedJson(size_t depth, bool objects, bool closed = true);
inline constexpr size_t kHostileJsonDepths[] = {1000, 100000, 300000};

}  // namespace vorel::test
