#pragma once
// The script classes NativeAudio and NativeVideo, installed in that order
// on the vorel_native object; scripts construct both with new.

#include <JavaScriptCore/JavaScript.h>

namespace vorel {

struct ScriptInstallSite;

JSClassRef nativeAudioScriptClass();
JSClassRef nativeVideoScriptClass();
void installNativeAudioClass(const ScriptInstallSite& site);
void installNativeVideoClass(const ScriptInstallSite& site);
// Both, audio first.
void installMediaClasses(const ScriptInstallSite& site);

}  // namespace vorel
