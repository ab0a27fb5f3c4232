#pragma once
// The disk cache of the pictures the SDK's screens load from addresses in
// replies (setGameIcon, publisher/ui/screen_pictures.h). It lives in the
// caches folder of the data root in use: a process that changes its data
// root, as tests do, gets a cache there. Made on first use. Main thread
// only.

#include <memory>
#include <string>

namespace vorel {
class UiImageCache;
}  // namespace vorel

namespace vorel::publisher {

class WebPictureCache {
 public:
  WebPictureCache();
  ~WebPictureCache();
  WebPictureCache(const WebPictureCache&) = delete;
  WebPictureCache& operator=(const WebPictureCache&) = delete;

  // The cache of the caches folder now in use.
  UiImageCache& images();

 private:
  std::unique_ptr<UiImageCache> images_;
  std::string folder_;
};

}  // namespace vorel::publisher
