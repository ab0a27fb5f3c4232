#pragma once
// How the layers below io read the game's files: the script engine's
// script files and render's images are read through the game files of the
// run (plain files, loaded packages, the application bundle), which belong
// to io. Each native context hands its own to what reads for it
// (NativeContext::resourceFiles()); a load queued to a worker takes them
// along. Implementations are safe to call from worker threads.

#include <string>

#include "runtime/core/util/byte_buffer.h"

namespace vorel {

class NativeContext;

class ResourceFiles {
 public:
  virtual ~ResourceFiles() = default;
  // Whether the path is found (plain file, package or bundle).
  virtual bool exists(const std::string& path) = 0;
  // The file's raw bytes; empty when it is found nowhere.
  virtual ByteBuffer readBytes(const std::string& path) = 0;
  // A script file's text, converted from the charset (empty: as it is).
  virtual std::string readText(const std::string& path, const std::string& charset) = 0;
};

// The reads through the files when given. Without them, absolute paths are
// plain files and relative ones lie in the bundle next to the executable
// (no run's folders to take another from).
bool resourceFileExists(ResourceFiles* files, const std::string& path);
ByteBuffer readResourceFile(ResourceFiles* files, const std::string& path);

// The local file of a URL in the context's disk cache and the charset it
// was served with; false when the URL is not cached there or there is no
// context or io.
bool resolveCachedResource(NativeContext* context, const std::string& url, std::string* localPath,
                           std::string* charset);
// A new temporary file name in the context's game files: the native path
// and the path scripts see (both empty without a context or io).
void newTempFilePath(NativeContext* context, std::string* nativePath, std::string* scriptPath,
                     const std::string& extension);

}  // namespace vorel
