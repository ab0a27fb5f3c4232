// The script class NativeAudio: its values and methods are made by the
// build from media_audio_methods.txt; here the class and its constructor.

#include "rt2/bindings/media_audio_methods_table.h"
#include "rt2/bindings/native_function_support.h"
#include "rt2/bindings/media_classes.h"
#include "rt2/core/core_object.h"
#include "rt2/core/script_installers.h"
#include "rt2/io/audio/native_audio.h"

namespace vorel {

namespace {

JSObjectRef constructAudio(JSContextRef ctx, JSObjectRef, size_t, const JSValueRef[], JSValueRef*) {
  auto* audio = new NativeAudio(nativeContextOf(ctx));
  CoreObject::createWrapper(ctx, nativeAudioScriptClass(), audio);
  JSObjectRef wrapper = audio->jsObject();
  audio->release();  // the wrapper holds its own reference
  return wrapper;
}

}  // namespace

JSClassRef nativeAudioScriptClass() {
  static JSClassRef cls = createScriptClass("NativeAudio", nullptr, kNativeAudioValues, kNativeAudioMethods);
  return cls;
}

void installNativeAudioClass(const ScriptInstallSite& site) {
  ClassConstructor constructor(site.ctx, site.vorelNative, nativeAudioScriptClass(), "NativeAudio",
                               constructAudio);
}

}  // namespace vorel
