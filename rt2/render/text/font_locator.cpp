/*
 * Resolves font names to local files through the current context's disk cache, and relative paths
 * against the bundle directory.
 */
#include "rt2/render/text/font_locator.h"

#include "platform/foundation/paths.h"
#include "rt2/core/native_context.h"
#include "rt2/io/disk_cache.h"
#include "rt2/io/file_manager.h"

namespace vorel {

std::string resolveFontResource(const std::string& name) {
  NativeContext* context = currentContext();
  DiskCache* cache = context ? context->getDiskCache() : nullptr;
  // Without a context, cache or cached entry, the name comes back unchanged.
  if (!cache || name.empty()) return name;
  ResolvedResource resolved;
  if (!cache->resolve(name, &resolved)) return name;
  return resolved.localPath;
}

bool fontFileExists(const std::string& path) {
  return FileManager::exists(path);
}

std::string fontFullPath(const std::string& path) {
  // Absolute paths pass through; an empty one becomes the bundle directory plus a slash.
  if (!path.empty() && path[0] == '/') return path;
  return bundleDir() + "/" + path;
}

}  // namespace vorel
