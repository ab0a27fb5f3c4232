/*
 * Passes file requests on to the run's own ResourceFiles or io system when there is one. Without
 * it, reads fall back to plain files and the default bundle, while the io requests answer false or
 * with cleared paths. No state is kept here.
 */
#include "runtime/core/resource_files.h"

#include "platform/foundation/paths.h"
#include "runtime/core/layer_systems.h"
#include "runtime/core/native_context.h"
#include "runtime/core/util/file_util.h"

namespace vorel {

bool resourceFileExists(ResourceFiles* files, const std::string& path) {
  if (files) return files->exists(path);
  if (path.empty()) return false;
  return isAbsolutePath(path) ? fileExists(path) : bundleFileExists(defaultBundleFolder(), path);
}

ByteBuffer readResourceFile(ResourceFiles* files, const std::string& path) {
  if (files) return files->readBytes(path);
  if (path.empty()) return ByteBuffer();
  return isAbsolutePath(path) ? readWholeFile(path) : readBundleFile(defaultBundleFolder(), path);
}

bool resolveCachedResource(NativeContext* context, const std::string& url, std::string* localPath,
                           std::string* charset) {
  // Without a context or io, both output strings stay as the caller left them.
  return context && context->io && context->io->resolveCached(*context, url, localPath, charset);
}

void newTempFilePath(NativeContext* context, std::string* nativePath, std::string* scriptPath,
                     const std::string& extension) {
  if (context && context->io) return context->io->makeTempFilePath(*context, nativePath, scriptPath, extension);
  // Cleared so that no path of an earlier call is mistaken for a new one.
  if (nativePath) nativePath->clear();
  if (scriptPath) scriptPath->clear();
}

}  // namespace vorel
