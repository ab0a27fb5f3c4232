/*
 * Installs both media script classes on the given site, audio before video.
 */
#include "runtime/bindings/media_classes.h"

#include "runtime/core/script_installers.h"

namespace vorel {

void installMediaClasses(const ScriptInstallSite& site) {
  installNativeAudioClass(site);
  installNativeVideoClass(site);
}

}  // namespace vorel
