// The script class NativeAudio: its values and methods are made by the
// build from media_audio_methods.txt; here the class and its constructor.

#include "runtime/bindings/media_audio_methods_table.h"
#include "runtime/bindings/native_function_support.h"
#include "runtime/bindings/media_classes.h"
#include "runtime/core/core_object.h"
#include "runtime/core/script_installers.h"
#include "runtime/media/audio/native_audio.h"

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
