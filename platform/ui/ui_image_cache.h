#pragma once
// Pictures of image nodes loaded from URLs and kept on disk: one file per
// URL in the cache folder, named by a digest of the URL; a later load of
// the same URL shows the file without a transfer. Only http(s) URLs load.
// A URL that does not load, a reply other than 200 or bytes that are no
// picture leave the node on its placeholder (state Failed) with a log line.
//
// The transfer runs on the URL session's workers; the node is touched only
// on the main thread, and not at all when it is gone by then. Main thread
// only.

#include <functional>
#include <memory>
#include <string>

namespace vorel {

class UiImage;
class UrlSession;

class UiImageCache {
 public:
  // The folder is created when missing.
  explicit UiImageCache(std::string folder);
  ~UiImageCache();
  UiImageCache(const UiImageCache&) = delete;
  UiImageCache& operator=(const UiImageCache&) = delete;

  // Shows the placeholder at once, then the picture when it is there; done
  // (may be empty) runs after the node changed, on the main thread.
  void load(UiImage& image, const std::string& url, std::function<void(UiImage&)> done = {});
  // Where the picture of the URL is (or would be) kept.
  std::string cachedPath(const std::string& url) const;

 private:
  std::string folder_;
  std::unique_ptr<UrlSession> session_;
};

// Whether the file holds a picture stb can read (PNG, JPEG, GIF, BMP).
bool isReadablePicture(const std::string& bytes);

}  // namespace vorel
