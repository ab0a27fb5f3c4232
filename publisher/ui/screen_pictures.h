#pragma once
// Pictures of the SDK's screens (the user centre, the top-up): an address
// from a reply shown in an image node over a placeholder from the SDK
// bundle, and pictures of the bundle itself. Only http(s) addresses load
// (through the disk cache given, under the caches folder); any other value
// leaves the placeholder. Main thread only.

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/ui_node.h"
#include "publisher/core/web_picture_cache.h"

namespace vorel::publisher {

// placeholder: a file name in the SDK bundle (of the cache's folders), or
// empty for none; changed runs when a picture arrived later (the screen
// redraws); a picture the cache already holds shows at once, without it.
void setGameIcon(WebPictureCache& pictures, UiImage& image, const std::string& url, const std::string& placeholder,
                 std::function<void()> changed = {});

// An image node showing a picture of the SDK bundle in the application's
// bundle folder `bundle` (a file name there).
std::unique_ptr<UiImage> makeSdkImage(const std::string& bundle, std::string name, UiRect frame,
                                      const std::string& file);

}  // namespace vorel::publisher
