#pragma once
// data: URLs as a browser reads them: "data:[<media type>][;base64],<data>".
// The data is percent-decoded, then base64-decoded when the media type part
// ends with ";base64". Without a media type the text is
// "text/plain;charset=US-ASCII"; one that starts with ';' is text/plain
// with those parameters.

#include <optional>
#include <string>
#include <string_view>

namespace vorel {

struct DataUrl {
  std::string mediaType;
  std::string bytes;
};

// True when the URL's scheme is "data" (in any case).
bool isDataUrl(std::string_view url);
// The media type and bytes; nothing when the URL is no data: URL or has
// no ',' after its media type.
std::optional<DataUrl> readDataUrl(std::string_view url);

}  // namespace vorel
