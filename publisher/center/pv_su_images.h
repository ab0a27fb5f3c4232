#pragma once
// Pictures of the user centre's screens: an address from a reply shown in
// an image node over a placeholder from the SDK bundle. Only http(s)
// addresses load (through one disk cache under the caches folder); any
// other value leaves the placeholder. Main thread only.

#include <functional>
#include <string>

#include "platform/ui/ui_node.h"

namespace vorel::publisher {

// placeholder: a file name in the SDK bundle, or empty for none; changed
// runs when a picture arrived (the screen redraws).
void setGameIconWithUrlStr(UiImage& image, const std::string& url, const std::string& placeholder,
                           std::function<void()> changed = {});

}  // namespace vorel::publisher
