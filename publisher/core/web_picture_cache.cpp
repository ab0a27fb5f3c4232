#include "publisher/core/web_picture_cache.h"

#include "platform/foundation/paths.h"
#include "platform/ui/ui_image_cache.h"

namespace vorel::publisher {

WebPictureCache::WebPictureCache() = default;
WebPictureCache::~WebPictureCache() = default;

UiImageCache& WebPictureCache::images() {
  std::string wanted = cachesDir() + "/publisher-images";
  if (!images_ || folder_ != wanted) {
    images_ = std::make_unique<UiImageCache>(wanted);
    folder_ = wanted;
  }
  return *images_;
}

}  // namespace vorel::publisher
