/*
 * Finds the player's pictures folder and writes an RGBA image there as a PNG file. savePicture
 * checks the image and the home folder, makes the folder if it is missing, encodes the picture
 * wholly in memory and only then opens a file, so an encoding failure leaves no picture file
 * behind. Each failure comes back as an empty path, with its reason in error when the caller
 * passes one.
 */
#include "publisher/login/account_picture.h"

#include <fcntl.h>
#include <stb_image_write.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/foundation/file_ops.h"

namespace vorel::publisher::AccountPicture {

namespace {

std::string home() {
  const char* value = getenv("HOME");
  return value ? value : "";
}

// XDG_PICTURES_DIR="$HOME/Pictures" in the user's user-dirs.dirs.
std::string configuredPicturesDir() {
  const char* config = getenv("XDG_CONFIG_HOME");
  std::string folder = config && *config ? config : home() + "/.config";
  std::ifstream in(folder + "/user-dirs.dirs");
  std::string line;
  const std::string key = "XDG_PICTURES_DIR=";
  while (std::getline(in, line)) {
    if (line.compare(0, key.size(), key) != 0) continue;
    std::string value = line.substr(key.size());
    // The first matching line decides. Its value must be quoted right to the end of the line, or
    // no folder counts as configured.
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') return {};
    value = value.substr(1, value.size() - 2);
    if (value.compare(0, 5, "$HOME") == 0) value = home() + value.substr(5);
    return value;
  }
  return {};
}

// The PNG encoder may hand over its output in several pieces, so each call appends to the vector.
void appendBytes(void* context, void* data, int size) {
  auto* bytes = static_cast<std::vector<unsigned char>*>(context);
  auto* begin = static_cast<unsigned char*>(data);
  bytes->insert(bytes->end(), begin, begin + size);
}

}  // namespace

std::string picturesDir() {
  std::string configured = configuredPicturesDir();
  // A relative or empty entry (the folder is switched off) means none.
  if (!configured.empty() && configured.front() == '/' && configured != home()) return configured;
  return home() + "/Pictures";
}

std::string savePicture(const RgbaImage& image, const std::string& baseName, std::string* error) {
  auto fail = [error](const std::string& why) {
    if (error) *error = why;
    return std::string();
  };
  // The encoder reads width * height * 4 bytes without knowing the buffer's size. The cast makes
  // the product a size_t, so it is not computed in int.
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() < static_cast<size_t>(image.width) * image.height * 4) {
    return fail("no picture was taken");
  }
  if (home().empty()) return fail("no home folder");
  std::string folder = picturesDir();
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) {
    std::filesystem::create_directories(std::filesystem::path(folder).parent_path(), ec);
    // The parents above get the default mode; the folder itself is made here so that it is private
    // from the start. EEXIST is fine: someone else made it in the meantime.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return fail("cannot make " + folder);
  }
  std::vector<unsigned char> png;
  if (!stbi_write_png_to_func(appendBytes, &png, image.width, image.height, 4, image.pixels.data(),
                              image.width * 4)) {
    return fail("the picture could not be encoded");
  }
  // A new file every time: an existing one (or a link planted in its place)
  // is never written through.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path = folder + "/" + baseName + (attempt ? "-" + std::to_string(attempt) : "") + ".png";
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return fail("cannot write " + path + ": " + strerror(errno));
    }
    bool written = fileops::writeAll(fd, png.data(), png.size());
    // Closing can report a write error that came late, so it counts as a failed write and the
    // partial file is removed.
    if (close(fd) != 0) written = false;
    if (!written) {
      unlink(path.c_str());
      return fail("cannot write " + path);
    }
    return path;
  }
  return fail("too many pictures named " + baseName);
}

}  // namespace vorel::publisher::AccountPicture
