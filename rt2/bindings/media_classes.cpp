/*
 * Installs the audio class, then the video class, on one site.
 */
#include "rt2/bindings/media_classes.h"

#include "rt2/core/script_installers.h"

namespace vorel {

void installMediaClasses(const ScriptInstallSite& site) {
  installNativeAudioClass(site);
  installNativeVideoClass(site);
}

}  // namespace vorel
