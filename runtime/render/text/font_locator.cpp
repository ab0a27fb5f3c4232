#include "runtime/render/text/font_locator.h"

#include "platform/foundation/paths.h"
#include "runtime/core/native_context.h"
#include "runtime/core/resource_files.h"

namespace vorel {

std::string resolveFontResource(NativeContext* context, const std::string& name) {
  std::string localPath;
  if (resolveCachedResource(context, name, &localPath, nullptr)) return localPath;
  return name;
}

bool fontFileExists(NativeContext* context, const std::string& path) {
  std::shared_ptr<ResourceFiles> files = context ? context->resourceFiles() : nullptr;
  return resourceFileExists(files.get(), path);
}

std::string fontFullPath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  return bundleDir() + "/" + path;
}

}  // namespace vorel
