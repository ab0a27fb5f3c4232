#include "publisher/ui/screen_pictures.h"

#include <memory>
#include <string>

#include "platform/foundation/paths.h"
#include "platform/ui/ui_image_cache.h"
#include "platform/ui/ui_web_view.h"
#include "publisher/core/sdk_bundle.h"

namespace vorel::publisher {

namespace {

// One cache for the caches folder of the data root in use (a process that
// changes its data root, as tests do, gets a cache there).
UiImageCache& images() {
  static std::unique_ptr<UiImageCache> cache;
  static std::string folder;
  std::string wanted = cachesDir() + "/publisher-images";
  if (!cache || folder != wanted) {
    cache = std::make_unique<UiImageCache>(wanted);
    folder = wanted;
  }
  return *cache;
}

}  // namespace

void setGameIcon(UiImage& image, const std::string& url, const std::string& placeholder,
                           std::function<void()> changed) {
  image.placeholderPath = placeholder.empty() ? std::string() : sdkbundle::imageFile(placeholder);
  std::string scheme = urlScheme(url);
  if (scheme != "http" && scheme != "https") {
    image.url.clear();
    image.path.clear();
    image.state = UiImage::State::Empty;
    return;
  }
  // A picture already on disk is shown by load() itself: the screen draws
  // it with the rest, so no redraw is asked for in the middle of building.
  auto later = std::make_shared<bool>(false);
  images().load(image, url, [changed = std::move(changed), later](UiImage&) {
    if (*later && changed) changed();
  });
  *later = true;
}

std::unique_ptr<UiImage> makeSdkImage(std::string name, UiRect frame, const std::string& file) {
  auto image = std::make_unique<UiImage>(std::move(name));
  image->frame = frame;
  image->placeholderPath = sdkbundle::imageFile(file);
  return image;
}

}  // namespace vorel::publisher
