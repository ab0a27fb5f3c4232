/*
 * Saves encoded image bytes as a new file in the album folder, in a fixed order: the first bytes
 * must show a known format, the folder must exist or be created, the photo must fit the album's
 * bounds, and only then is a file name claimed and the data written. A refusal at any of these
 * steps logs a line and returns false. No count is kept between calls: the folder itself is
 * measured for each save, so photos taken out make room at once.
 */
#include "runtime/core/photo_album.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/foundation/file_ops.h"
#include "platform/foundation/log.h"
#include "platform/foundation/paths.h"
#include "runtime/core/util/file_util.h"

namespace vorel {
namespace {

// The file extension of an encoded image, by its first bytes; null when the
// bytes are no image we know.
const char* imageExtension(const unsigned char* b, size_t n) {
  if (n >= 8 && memcmp(b, "\x89PNG\r\n\x1a\n", 8) == 0) return "png";
  if (n >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return "jpg";
  if (n >= 6 && (memcmp(b, "GIF87a", 6) == 0 || memcmp(b, "GIF89a", 6) == 0)) return "gif";
  if (n >= 2 && b[0] == 'B' && b[1] == 'M') return "bmp";
  // Bytes 4 to 7 of a RIFF header hold a size that differs from file to file, so they are skipped.
  if (n >= 12 && memcmp(b, "RIFF", 4) == 0 && memcmp(b + 8, "WEBP", 4) == 0) return "webp";
  return nullptr;
}

// Whether a photo of `length` bytes fits beside what the album holds.
bool fitsAlbum(const std::string& dir, size_t length) {
  size_t photos = 0;
  uint64_t bytes = 0;
  if (DIR* folder = opendir(dir.c_str())) {
    while (dirent* entry = readdir(folder)) {
      struct stat st{};
      // Skips "." and "..", hidden files and entries that cannot be examined. A symbolic link
      // counts with its own size, not its target's.
      if (entry->d_name[0] == '.' || fstatat(dirfd(folder), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      ++photos;
      bytes += static_cast<uint64_t>(st.st_size);
    }
    closedir(folder);
  }
  // With 999 photos one more still goes in, with 1000 none; the byte bound may be reached exactly.
  if (photos < kMaxAlbumPhotos && bytes + length <= kMaxAlbumBytes) return true;
  logMessage(LOG_WARNING,
             "saveImageToPhotoAlbum: the album holds %zu photos of %llu bytes; a photo of %zu bytes would pass "
             "its bounds (%zu photos, %llu bytes): nothing saved",
             photos, static_cast<unsigned long long>(bytes), length, kMaxAlbumPhotos,
             static_cast<unsigned long long>(kMaxAlbumBytes));
  return false;
}

}  // namespace

std::string photoAlbumDir(const AppFolders& folders) { return folders.documents() + "/Photos"; }

bool saveImageToPhotoAlbum(const AppFolders& folders, const void* bytes, size_t length) {
  const unsigned char* data = static_cast<const unsigned char*>(bytes);
  const char* extension = data ? imageExtension(data, length) : nullptr;
  if (extension == nullptr) {
    logMessage(LOG_WARNING, "saveImageToPhotoAlbum: the %zu bytes are no image; nothing saved", data ? length : 0);
    return false;
  }
  std::string dir = photoAlbumDir(folders);
  if (!makeDirectories(dir)) {
    logMessage(LOG_ERROR, "saveImageToPhotoAlbum: cannot create %s", dir.c_str());
    return false;
  }
  if (!fitsAlbum(dir, length)) return false;
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  char stamp[32];
  strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", &local);
  // A new file every time: never replace an earlier photo.
  for (int n = 0; n < 1000; ++n) {
    // Appended piece by piece: GCC 12 warns of an overlapping copy in
    // "_" + std::to_string(n), a known false alarm (-Wrestrict).
    std::string path = dir + "/IMG_" + stamp;
    // For a stamp S the names tried are IMG_S.png, IMG_S_1.png and so on up to IMG_S_999.png.
    if (n) path.append("_").append(std::to_string(n));
    path.append(".").append(extension);
    // O_EXCL makes the check for an existing file and its creation one step, so a file that
    // appears in between is not overwritten.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      logMessage(LOG_ERROR, "saveImageToPhotoAlbum: cannot create %s: %s", path.c_str(), strerror(errno));
      return false;
    }
    bool ok = fileops::writeAll(fd, data, length);
    // Some write errors show up only at close, so its result counts as well.
    if (close(fd) != 0) ok = false;
    if (!ok) {
      // A half-written photo would otherwise stay and count against the bounds.
      unlink(path.c_str());
      logMessage(LOG_ERROR, "saveImageToPhotoAlbum: cannot write %s", path.c_str());
      return false;
    }
    logMessage(LOG_INFO, "image saved to %s", path.c_str());
    return true;
  }
  logMessage(LOG_ERROR, "saveImageToPhotoAlbum: no free file name in %s", dir.c_str());
  return false;
}

}  // namespace vorel
