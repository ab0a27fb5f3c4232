/*
 * Keeps a map from image id to a borrowed Image pointer, so erasing an entry or clearing the map
 * frees no image. The first image under an id holds it until that same image is removed.
 */
#include "runtime/render/image/image_system.h"

#include "platform/foundation/log.h"
#include "runtime/core/native_context.h"
#include "runtime/core/util/option_keys.h"
#include "runtime/core/util/options.h"
#include "runtime/render/image/image.h"
#include "runtime/render/image/image_decode.h"

namespace vorel {

// Without a context the budget is looked up in noOptions(), with kDefaultMaxImagePixels as the
// fallback.
ImageSystem::ImageSystem(NativeContext* context)
    : context_(context),
      pixelBudget_((context ? *context->options : noOptions()).getCount(kMaxImagePixelsOption, kDefaultMaxImagePixels)) {
  images_.max_load_factor(1.0f);
}

ImageSystem::~ImageSystem() {
  // forgetRegistry must not call back into remove, because erasing an entry here would invalidate
  // the loop's iterator.
  for (auto& [id, image] : images_) image->forgetRegistry();
  images_.clear();
}

bool ImageSystem::add(Image* image) {
  if (!image) return false;
  return images_.emplace(image->imageId(), image).second;
}

Image* ImageSystem::get(uint32_t id) const {
  auto it = images_.find(id);
  return it == images_.end() ? nullptr : it->second;
}

void ImageSystem::remove(Image* image) {
  if (!image) return;
  auto it = images_.find(image->imageId());
  // Only the entry of this very image goes: another image registered under
  // the same id first keeps its entry.
  if (it == images_.end() || it->second != image) {
    logMessage(LOG_ERROR, "Deleting image FAILED! Image object img is not in the cache. img:%p",
               static_cast<void*>(image));
    return;
  }
  images_.erase(it);
}

}  // namespace vorel
