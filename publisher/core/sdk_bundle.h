#pragma once
// Where the SDK's pictures are: the folder "PVSDK.bundle" inside the
// application's bundle folder (the one the caller's folders name), when it
// is shipped. Stateless; any thread.

#include <string>
#include <string_view>

namespace vorel::publisher::sdkbundle {

// "PVSDK.bundle/<name>" when the SDK bundle is shipped in `bundle`, else
// the name.
std::string relativeImagePath(const std::string& bundle, std::string_view name);
// The file of the SDK's picture of that name (".png" added when the name
// has no extension): relativeImagePath of it, in the application's bundle.
std::string imageFile(const std::string& bundle, std::string_view name);
// The SDK bundle folder when it holds anything, else the application's
// bundle.
std::string folder(const std::string& bundle);

}  // namespace vorel::publisher::sdkbundle
