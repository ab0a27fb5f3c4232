#pragma once
// The runtime's image: the native side of the script class Image and of
// every image that WebGL, Canvas 2D, the GL command batch and the display
// list draw. An image keeps its encoded form (the bytes of a data URL, or
// the path of a file) and only its header (width, height, components);
// pixels are decoded anew for every texture upload.
//
// Main thread only. Loading reads the header on a worker, but the worker
// only fills an ImageLoadResult; the image itself changes in the main-thread
// completion (applyLoadResult), so scripts never see a half-written image.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "runtime/core/util/byte_buffer.h"
#include "runtime/core/core_object.h"

namespace vorel {

class AsyncTaskSystem;

class ImageSystem;
class ResourceFiles;

enum ImageSourceKind : int32_t {
  kImageSourceNone = 0,
  kImageSourceFile = 1,
  kImageSourceBytes = 2,
};

// What a header read found, made off the main thread and applied on it.
struct ImageLoadResult {
  bool ok = false;
  int32_t sourceKind = kImageSourceNone;
  int32_t width = 0;
  int32_t height = 0;
  int32_t components = 0;
  ByteBuffer bytes;      // encoded bytes (loads from data)
  std::string path;      // the file (loads from a path)
};

// Header reads behind the loads; any thread, they touch no image. The
// pixels are decoded once to check them and dropped, so a truncated or
// broken file fails here rather than at its first upload. Failures log
// "Could not load image <reason>" at ERROR. Images of more than `maxPixels`
// pixels fail (0: no bound).
ImageLoadResult readImageInfoFromBytes(const uint8_t* bytes, size_t size, int64_t maxPixels);
// With keepBytes the file's bytes are kept as a load from data keeps
// them (the result is of kImageSourceBytes): for a file that may be moved,
// replaced or removed after the load (downloads, the game's own files), so
// that the picture that loaded is the one drawn. Otherwise (files of the
// game's folder, packages and the bundle) the path is kept and the file
// read again for each upload.
// The files read through are the game's (null: plain files and the bundle).
ImageLoadResult readImageInfoFromFile(ResourceFiles* files, const std::string& path, int64_t maxPixels,
                                      bool keepBytes = false);

class Image : public CoreObject {
 public:
  // Texture -1, no data; takes the next image id of the run's registry and
  // registers there. Without a registry (tests) the id is 0, which names no
  // image.
  explicit Image(ImageSystem* registry);
  // Deletes the 2D texture, then disposes.
  ~Image() override;

  // Synchronous loads (main thread): read the header and keep the bytes or
  // the path. Both go through applyLoadResult.
  bool loadInfoFromBytes(const uint8_t* bytes, size_t size);
  bool loadInfoFromFile(const std::string& path, bool keepBytes = false);
  // Stores a header read elsewhere. For data: true when the image now holds
  // encoded bytes. For a file: true once the path is kept.
  bool applyLoadResult(ImageLoadResult&& result);

  // Refuses (false, nothing changed) components above 4, or an image that
  // already holds encoded bytes: an image keeps the data of its first
  // successful load until it is disposed.
  bool setInfo(const uint8_t* bytes, size_t size, int32_t width, int32_t height,
               int32_t components);

  // Frees the data, zeroes the header and unregisters the image; the source
  // kind and the id stay.
  void dispose();
  // The game files of the registry's context that the image's file is
  // read from (null: plain files and the bundle); a load on a worker keeps
  // them.
  const std::shared_ptr<ResourceFiles>& files() const { return files_; }
  // The most pixels the image may decode to: its registry's run's budget
  // (the default without a registry).
  int64_t pixelBudget() const { return pixelBudget_; }
  // The registry is going (ImageSystem's destructor).
  void forgetRegistry() { registry_ = nullptr; }

  // GL internal format, format and type of the decoded pixels, from the
  // format code; GL_INVALID_VALUE (1281) for an image without a header.
  uint32_t getInternalFormat() const;
  uint32_t getFormat() const;
  uint32_t getType() const;

  int32_t sourceKind() const { return sourceKind_; }
  bool hasFilePath() const { return !filePath_.empty(); }
  const std::string& filePath() const { return filePath_; }
  const ByteBuffer& encodedBytes() const { return encodedBytes_; }
  uint32_t imageId() const { return imageId_; }

  // The record, public like the plain fields it holds.
  int32_t texture = -1;  // the 2D renderer's GL texture of this image, -1 none
  int32_t width = 0;
  int32_t height = 0;
  int32_t components = 0;
  bool isCompressed = false;
  int32_t formatCode = 0;
  bool complete = false;
  // The number of the latest asynchronous load started: a load that
  // finishes after a later one began is dropped.
  uint32_t latestLoad = 0;

 private:
  ByteBuffer encodedBytes_;
  std::string filePath_;
  int32_t sourceKind_ = kImageSourceNone;
  uint32_t imageId_ = 0;
  ImageSystem* registry_ = nullptr;  // where the image is registered, if anywhere
  std::shared_ptr<ResourceFiles> files_;
  int64_t pixelBudget_;
};

// The asynchronous loads behind the script methods loadByBase64 and
// loadByPath. An empty text does nothing. Otherwise `complete` is cleared,
// the image's wrapper is protected, the header is read on a worker, and in a
// later frame the image is updated and its script method "onload" (success)
// or "onerror" (failure) is called, then the protection is dropped. A load
// overtaken by a later one on the same image changes nothing and calls
// nothing. The work runs on the tasks given (the calling script's context's)
// and answers in that context's frames; without workers nothing loads
// (logged).
void loadImageFromBase64(Image* image, const std::string& text, AsyncTaskSystem* tasks);
// keepBytes as readImageInfoFromFile takes it.
void loadImageFromPath(Image* image, const std::string& path, AsyncTaskSystem* tasks, bool keepBytes = false);

}  // namespace vorel
