/*
 * Gives tests their scratch folders, their paths into the source and build trees, whole-file reads
 * and writes, and deeply nested JSON. Fixture paths are built on the source folder, so moving that
 * folder through the environment moves them as well.
 */
#include "tests/support/test_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace vorel::test {

TempDir::TempDir() {
  // mkdtemp writes the final name over the X's, so it needs this writable string.
  std::string pattern = (std::filesystem::temp_directory_path() / "vorel-test-XXXXXX").string();
  char* made = mkdtemp(pattern.data());
  path_ = made ? made : pattern;
}

TempDir::~TempDir() {
  // With an error code remove_all reports failure without throwing, which a destructor must not
  // do.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::file(const std::string& relative) const { return path_ + "/" + relative; }

std::string sourceDir() {
  const char* env = getenv("VOREL_SOURCE_DIR");
  return env ? env : VOREL_SOURCE_DIR_DEFAULT;
}

std::string generatedScriptsDir() { return VOREL_GENERATED_SCRIPTS_DIR; }

std::string builtFile(const std::string& relative) {
  std::error_code ec;
  // The link names the running program itself, so the result does not depend on the working
  // directory.
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
  return (program.parent_path() / relative).lexically_normal().string();
}

std::string fixturesDir() { return sourceDir() + "/tests/fixtures"; }
std::string fixture(const std::string& relative) { return fixturesDir() + "/" + relative; }

// A file that cannot be opened reads as "", just like an empty one.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string nestedJson(size_t depth, bool objects, bool closed) {
  std::string text;
  // An object level takes six characters, five to open and one to close; the extra one is the
  // number.
  text.reserve(depth * 6 + 1);
  for (size_t i = 0; i < depth; ++i) text += objects ? "{\"a\":" : "[";
  text += "1";
  if (closed) text.append(depth, objects ? '}' : ']');
  return text;
}

void writeFile(const std::string& path, const std::string& content) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  out << content;
}

}  // namespace vorel::test
