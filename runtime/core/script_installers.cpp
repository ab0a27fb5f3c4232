/*
 * Walks the two installer lists front to back, handing the same site to each installer that runs;
 * families marked pageOnly are passed over when runtimeMode is 1.
 */
#include "runtime/core/script_installers.h"

namespace vorel {

void installNativeFunctions(const ScriptInstallers* installers, const ScriptInstallSite& site) {
  if (!installers) return;
  for (ScriptInstaller install : installers->nativeFunctions) install(site);
}

void installScriptClasses(const ScriptInstallers* installers, const ScriptInstallSite& site) {
  if (!installers) return;
  for (const ScriptClassFamily& family : installers->classes) {
    if (family.pageOnly && site.runtimeMode == 1) continue;
    family.install(site);
  }
}

}  // namespace vorel
