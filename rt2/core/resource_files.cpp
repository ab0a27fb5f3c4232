/*
 * Forwards file requests to a process-wide table of function pointers that another layer fills in.
 * Each call looks up its entry at that moment, so entries set later take effect, and an unset
 * entry gives the "not found" result instead of a call through null.
 */
#include "rt2/core/resource_files.h"

namespace vorel {

ResourceFiles& resourceFiles() {
  // Never destroyed: workers may still read files while the process exits.
  static auto* files = new ResourceFiles();
  return *files;
}

bool resourceFileExists(const std::string& path) {
  auto exists = resourceFiles().exists;
  return exists && exists(path);
}

ByteBuffer readResourceFile(const std::string& path) {
  auto read = resourceFiles().readBytes;
  return read ? read(path) : ByteBuffer();
}

std::string readResourceText(const std::string& path, const std::string& charset) {
  auto read = resourceFiles().readText;
  return read ? read(path, charset) : std::string();
}

bool resolveCachedResource(NativeContext* context, const std::string& url, std::string* localPath,
                           std::string* charset) {
  auto resolve = resourceFiles().resolveCached;
  return resolve && resolve(context, url, localPath, charset);
}

void newTempFilePath(NativeContext* context, std::string* nativePath, std::string* scriptPath,
                     const std::string& extension) {
  if (auto make = resourceFiles().makeTempFilePath) return make(context, nativePath, scriptPath, extension);
  // With no maker the outputs are emptied, so a caller never reads a stale path; either pointer
  // may be null here.
  if (nativePath) nativePath->clear();
  if (scriptPath) scriptPath->clear();
}

}  // namespace vorel
