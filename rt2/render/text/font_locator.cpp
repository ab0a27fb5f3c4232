#include "rt2/render/text/font_locator.h"

#include <sys/stat.h>

namespace vorel {

namespace {

bool isRegularFile(const std::string& path) {
  struct stat info {};
  return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

std::string resolveFontResource(const std::string& name) {
  return name;
}

bool fontFileExists(const std::string& path) {
  if (path.empty()) return false;
  return isRegularFile(fontFullPath(path));
}

std::string fontFullPath(const std::string& path) {
  return path;
}

}  // namespace vorel
