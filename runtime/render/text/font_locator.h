#pragma once
// How the text code finds font files: names from scripts resolve like any
// other resource URL, and relative paths are read from the application's
// resource folder.

#include <string>

namespace vorel {

class NativeContext;

// The local file a font name or URL resolves to for the context (it need
// not exist); the name itself when it cannot be resolved.
std::string resolveFontResource(NativeContext* context, const std::string& name);

// Whether a path names an existing file: through the context's game files
// (absolute, inside a loaded package or in the application's resource
// folder); without a context, a plain file or one in the resource folder,
// which is all FreeType opens.
bool fontFileExists(NativeContext* context, const std::string& path);

// The bundle folder a context's relative font paths are read from: its
// folders' bundle; without a context, the one next to the executable.
std::string fontBundleFolder(NativeContext* context);

// The file a font path names: an absolute path as it is, any other inside
// the bundle folder; "" when no such file exists.
std::string fontFileIn(const std::string& bundle, const std::string& path);

}  // namespace vorel
