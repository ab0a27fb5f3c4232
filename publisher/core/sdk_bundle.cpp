/*
 * Resolves picture names to paths, checking the disk on each call, so nothing is cached.
 */
#include "publisher/core/sdk_bundle.h"

#include <sys/stat.h>

#include <filesystem>

namespace vorel::publisher::sdkbundle {

namespace {

bool pathExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

std::string relativeImagePath(const std::string& bundle, std::string_view name) {
  // Any entry of that name counts, even an empty folder, whereas folder() asks for a directory
  // with content.
  if (pathExists(bundle + "/PVSDK.bundle")) return "PVSDK.bundle/" + std::string(name);
  return std::string(name);
}

std::string imageFile(const std::string& bundle, std::string_view name) {
  std::string file(name);
  // A dot anywhere in the name counts as an extension: "close" becomes "close.png", "close.jpg"
  // stays.
  if (file.find('.') == std::string::npos) file += ".png";
  return bundle + "/" + relativeImagePath(bundle, file);
}

std::string folder(const std::string& bundle) {
  std::string path = bundle + "/PVSDK.bundle";
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec) && !std::filesystem::is_empty(path, ec)) return path;
  return bundle;
}

}  // namespace vorel::publisher::sdkbundle
