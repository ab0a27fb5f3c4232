#include "publisher/ui/screen_pictures.h"

#include <memory>
#include <string>

#include "platform/ui/ui_image_cache.h"
#include "platform/ui/ui_web_view.h"
#include "publisher/core/sdk_bundle.h"

namespace vorel::publisher {

void setGameIcon(WebPictureCache& pictures, UiImage& image, const std::string& url, const std::string& placeholder,
                 std::function<void()> changed) {
  image.placeholderPath = placeholder.empty() ? std::string() : sdkbundle::imageFile(pictures.folders().bundle(), placeholder);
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
  pictures.images().load(image, url, [changed = std::move(changed), later](UiImage&) {
    if (*later && changed) changed();
  });
  *later = true;
}

std::unique_ptr<UiImage> makeSdkImage(const std::string& bundle, std::string name, UiRect frame,
                                      const std::string& file) {
  auto image = std::make_unique<UiImage>(std::move(name));
  image->frame = frame;
  image->placeholderPath = sdkbundle::imageFile(bundle, file);
  return image;
}

}  // namespace vorel::publisher
