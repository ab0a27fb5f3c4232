#pragma once
// Encoding pixels as PNG (libpng) or JPEG (stb_image_write): into memory,
// into PNG data URLs and into files; and taking data URLs apart.

#include <cstddef>
#include <cstdint>
#include <string>

namespace vorel {

class AppFolders;

// RGBA pixels (stride width x 4) as a PNG in a malloc'd block (caller frees)
// with its size in `outSize`; rows bottom-up when flipY. Null on failure.
uint8_t* encodePNG(bool flipY, const uint8_t* pixels, int width, int height, size_t* outSize);

// "data:image/png;base64," and the base64 of the PNG of RGBA pixels. A
// target size <= 0 means the source size; the pixels are resized only when
// both target sides differ from the source. A failed encode gives the prefix
// with an empty payload.
std::string pixelsToDataURL(const uint8_t* pixels, int width, int height, bool flipY,
                            int targetWidth, int targetHeight);

// Writes pixels of `components` channels (resized to the target size when it
// differs) as a JPEG (quality: integer part, 0 -> 90, limited to 1..100) or
// as a PNG (RGBA only). True when the whole file was written; a failure is
// logged and leaves no partial file behind.
bool saveImageFile(const std::string& path, const uint8_t* pixels, int width, int height,
                   bool flipY, int targetWidth, int targetHeight, int components,
                   double quality, bool asJPEG);

// Whether a canvas region saved to a file at width x height is within what
// the runtime writes: each side positive and within the texture limit, and
// 64 M pixels in all (256 MB of RGBA, far beyond any screen). A page gives
// the size; past it, the resize alone would take gigabytes.
bool savedImageSizeFits(int32_t width, int32_t height, int32_t textureLimit);

// The base64 part of a data URL: after ";base64," (or from byte 7 when the
// MIME part has no ";"); for a text with "?" and no "data:image", the part
// before the "?"; otherwise empty.
std::string dataURLPayload(const std::string& text);

// Decodes the data URL's payload and saves the image bytes in the photo
// album of the folders; `name` (its "/" made "_") only names the image in
// the log. False, logged, when the payload holds no image that decodes
// whole within maxPixels (0: no bound), or the album refuses it.
bool saveDataURLToPhotoAlbum(const AppFolders& folders, const std::string& name, const std::string& dataURL,
                             int64_t maxPixels);

// The JPEG quality that saveImageFile writes for a requested quality.
int jpegQuality(double quality);

}  // namespace vorel
