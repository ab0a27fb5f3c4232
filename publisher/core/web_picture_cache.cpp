/*
 * Makes the picture cache at the first request, in the publisher-images subfolder of the caches
 * folder, and hands out that same object afterwards.
 */
#include "publisher/core/web_picture_cache.h"

#include "platform/foundation/paths.h"
#include "platform/ui/ui_image_cache.h"

namespace vorel::publisher {

WebPictureCache::WebPictureCache(const AppFolders& folders) : folders_(folders) {}
WebPictureCache::~WebPictureCache() = default;

UiImageCache& WebPictureCache::images() {
  if (!images_) images_ = std::make_unique<UiImageCache>(folders_.caches() + "/publisher-images");
  return *images_;
}

}  // namespace vorel::publisher
