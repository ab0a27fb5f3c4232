/*
 * Points an image node at a remote picture: the placeholder is set first, then the address goes to
 * a shared disk cache or, when it is not http(s), the node is emptied of its earlier picture.
 */
#include "publisher/center/pv_su_images.h"

#include <memory>

#include "platform/foundation/paths.h"
#include "platform/ui/ui_image_cache.h"
#include "platform/ui/ui_web_view.h"
#include "publisher/core/url_encode.h"

namespace vorel::publisher {

namespace {

UiImageCache& images() {
  // Built on the first call and kept for the rest of the run.
  static UiImageCache cache(cachesDir() + "/publisher-images");
  return cache;
}

}  // namespace

void setGameIconWithUrlStr(UiImage& image, const std::string& url, const std::string& placeholder,
                           std::function<void()> changed) {
  image.placeholderPath = placeholder.empty() ? std::string() : URLEncode::sdkImageNamed(placeholder);
  std::string scheme = urlScheme(url);
  if (scheme != "http" && scheme != "https") {
    image.url.clear();
    image.path.clear();
    image.state = UiImage::State::Empty;
    return;
  }
  images().load(image, url, [changed = std::move(changed)](UiImage&) {
    // The default argument is an empty function, and calling one would throw.
    if (changed) changed();
  });
}

}  // namespace vorel::publisher
