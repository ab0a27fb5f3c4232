#pragma once
// The disk cache of the pictures the SDK's screens load from addresses in
// replies (setGameIcon, publisher/ui/screen_pictures.h). It lives in the
// caches folder of the folders it is made with. Made on first use. Main
// thread only.

#include <memory>
#include <string>

#include "platform/foundation/paths.h"

namespace vorel {
class UiImageCache;
}  // namespace vorel

namespace vorel::publisher {

class WebPictureCache {
 public:
  explicit WebPictureCache(const AppFolders& folders);
  ~WebPictureCache();
  WebPictureCache(const WebPictureCache&) = delete;
  WebPictureCache& operator=(const WebPictureCache&) = delete;

  // The cache in the caches folder.
  UiImageCache& images();
  // The folders it was made with (their bundle holds the placeholders).
  const AppFolders& folders() const { return folders_; }

 private:
  const AppFolders folders_;
  std::unique_ptr<UiImageCache> images_;
};

}  // namespace vorel::publisher
