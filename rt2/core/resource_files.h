#pragma once
// How the layers below io reach the runtime's files: the script engine's
// script files and render's images and fonts are read through the file
// manager (plain files, loaded packages, the application bundle) and the
// disk cache, which belong to io. The runtime's composition root fills
// this table with io's (rt2/runtime/runtime.h); without it no file exists
// and a URL is never cached. The functions are safe to call from worker threads.

#include <string>

#include "rt2/core/util/byte_buffer.h"

namespace vorel {

class NativeContext;

struct ResourceFiles {
  // Whether the file manager finds the path (plain file, package or bundle).
  bool (*exists)(const std::string& path) = nullptr;
  // The file's raw bytes; empty when it is found nowhere.
  ByteBuffer (*readBytes)(const std::string& path) = nullptr;
  // A script file's text, converted from the charset (empty: as it is).
  std::string (*readText)(const std::string& path, const std::string& charset) = nullptr;
  // The local file of a URL in the context's disk cache and the charset it
  // was served with; false when the URL is not cached there.
  bool (*resolveCached)(NativeContext* context, const std::string& url, std::string* localPath,
                        std::string* charset) = nullptr;
  // A new temporary file name in the context's game files: the native path
  // and the path scripts see.
  void (*makeTempFilePath)(NativeContext* context, std::string* nativePath, std::string* scriptPath,
                           const std::string& extension) = nullptr;
};

// The process-wide table, for io to fill.
ResourceFiles& resourceFiles();

// The calls through the table; without io, nothing is found: false, empty
// bytes and text, and empty temporary paths.
bool resourceFileExists(const std::string& path);
ByteBuffer readResourceFile(const std::string& path);
std::string readResourceText(const std::string& path, const std::string& charset);
bool resolveCachedResource(NativeContext* context, const std::string& url, std::string* localPath,
                           std::string* charset);
void newTempFilePath(NativeContext* context, std::string* nativePath, std::string* scriptPath,
                     const std::string& extension);

}  // namespace vorel
