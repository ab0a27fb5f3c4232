#pragma once
// Where the SDK's pictures are: the bundle folder "PVSDK.bundle" beside the
// program, when it is shipped. Stateless; any thread.

#include <string>
#include <string_view>

namespace vorel::publisher::sdkbundle {

// "PVSDK.bundle/<name>" when the SDK bundle is shipped, else the name.
std::string relativeImagePath(std::string_view name);
// The file of the SDK's picture of that name (".png" added when the name
// has no extension): relativeImagePath of it, in the application's bundle.
std::string imageFile(std::string_view name);
// The bundle folder when it holds anything, else the application's bundle.
std::string folder();

}  // namespace vorel::publisher::sdkbundle
