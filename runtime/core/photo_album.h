#pragma once
// The photo album that scripts and the publisher's screens save images to:
// on this platform the folder Documents/Photos under the data root of the
// caller's folders. Each image keeps the encoded bytes it was given, in a
// new file named after the time of saving.

#include <cstddef>
#include <cstdint>
#include <string>

namespace vorel {

class AppFolders;

std::string photoAlbumDir(const AppFolders& folders);

// The album holds at most this many photos and bytes: past either, a new
// photo is refused (a log line says so) until some are taken out.
constexpr size_t kMaxAlbumPhotos = 1000;
constexpr uint64_t kMaxAlbumBytes = uint64_t{256} << 20;

// Saves encoded image bytes (PNG, JPEG, GIF, BMP or WebP). Bytes that are
// no image of these kinds (by their first bytes: callers that can decode
// check the rest), and a photo past the album's bounds, are not saved (a
// log line says so). The answer is for tests and the log; callers need
// none.
bool saveImageToPhotoAlbum(const AppFolders& folders, const void* bytes, size_t length);

}  // namespace vorel
