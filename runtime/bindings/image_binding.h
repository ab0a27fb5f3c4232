#pragma once
// The script class Image on the vorel_native object: the runtime's native
// image (constructible with new), with width, height, isCompressed, imageId,
// loadByBase64, loadByPath and dispose. A finished load calls the object's
// own "onload" or "onerror" in a later frame.

#include <JavaScriptCore/JavaScript.h>

namespace vorel {

struct ScriptInstallSite;

JSClassRef imageScriptClass();
void installImageClass(const ScriptInstallSite& site);

}  // namespace vorel
