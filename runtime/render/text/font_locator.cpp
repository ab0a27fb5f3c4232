/*
 * Thin wrappers over the resource and path helpers that turn a script's font name into a file path
 * and test whether that file exists.
 */
#include "runtime/render/text/font_locator.h"

#include "platform/foundation/paths.h"
#include "runtime/core/native_context.h"
#include "runtime/core/resource_files.h"
#include "runtime/core/util/file_util.h"

namespace vorel {

std::string resolveFontResource(NativeContext* context, const std::string& name) {
  std::string localPath;
  if (resolveCachedResource(context, name, &localPath, nullptr)) return localPath;
  return name;
}

bool fontFileExists(NativeContext* context, const std::string& path) {
  // This local shared pointer keeps the game files alive until the check below returns.
  std::shared_ptr<ResourceFiles> files = context ? context->resourceFiles() : nullptr;
  return resourceFileExists(files.get(), path);
}

std::string fontBundleFolder(NativeContext* context) {
  return context ? context->folders->bundle() : defaultBundleFolder();
}

std::string fontFileIn(const std::string& bundle, const std::string& path) {
  // A missing absolute path gives "" without trying the bundle; "fonts/a.ttf" in bundle "/app"
  // gives "/app/fonts/a.ttf".
  if (isAbsolutePath(path)) return fileExists(path) ? path : std::string();
  return bundleFileExists(bundle, path) ? bundle + "/" + path : std::string();
}

}  // namespace vorel
