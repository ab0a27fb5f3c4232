#include "publisher/core/sdk_bundle.h"

#include <sys/stat.h>

#include <filesystem>

#include "platform/foundation/paths.h"

namespace vorel::publisher::sdkbundle {

namespace {

bool pathExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

std::string relativeImagePath(std::string_view name) {
  if (pathExists(bundleDir() + "/PVSDK.bundle")) return "PVSDK.bundle/" + std::string(name);
  return std::string(name);
}

std::string imageFile(std::string_view name) {
  std::string file(name);
  if (file.find('.') == std::string::npos) file += ".png";
  return bundleDir() + "/" + relativeImagePath(file);
}

std::string folder() {
  std::string path = bundleDir() + "/PVSDK.bundle";
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec) && !std::filesystem::is_empty(path, ec)) return path;
  return bundleDir();
}

}  // namespace vorel::publisher::sdkbundle
