// The script class NativeVideo: the build makes most of its values and
// methods from media_video_methods.txt; here the class, its constructor
// and the two listener methods.

#include "runtime/bindings/media_classes.h"
#include "runtime/bindings/media_video_methods_table.h"
#include "runtime/bindings/native_function_support.h"
#include "runtime/core/core_object.h"
#include "runtime/core/script_installers.h"
#include "runtime/core/script_value.h"
#include "runtime/media/video/native_video.h"

namespace vorel {

namespace {

// (type, function): a non-function listener is none, and nothing happens.
JSValueRef changeListener(JSContextRef ctx, NativeVideo& video, const ScriptArgs& args, bool add) {
  ObjectRef<FunctionHandle> listener = ObjectRef<FunctionHandle>::adopt(jsValueToFunctionHandle(ctx, args[1]));
  if (!listener) return JSValueMakeUndefined(ctx);
  if (add) {
    video.addEventListener(args.toString(0), listener.get());
  } else {
    video.removeEventListener(args.toString(0), listener.get());
  }
  return JSValueMakeUndefined(ctx);
}

JSObjectRef constructVideo(JSContextRef ctx, JSObjectRef, size_t, const JSValueRef[], JSValueRef*) {
  auto* video = new NativeVideo(nativeContextOf(ctx));
  CoreObject::createWrapper(ctx, nativeVideoScriptClass(), video);
  JSObjectRef wrapper = video->jsObject();
  video->release();  // the wrapper holds its own reference
  return wrapper;
}

}  // namespace

namespace native_video_methods {

JSValueRef addEventListener(JSContextRef ctx, NativeVideo& video, const ScriptArgs& args) {
  return changeListener(ctx, video, args, true);
}

JSValueRef removeEventListener(JSContextRef ctx, NativeVideo& video, const ScriptArgs& args) {
  return changeListener(ctx, video, args, false);
}

}  // namespace native_video_methods

JSClassRef nativeVideoScriptClass() {
  static JSClassRef cls = createScriptClass("NativeVideo", nullptr, kNativeVideoValues, kNativeVideoMethods);
  return cls;
}

void installNativeVideoClass(const ScriptInstallSite& site) {
  ClassConstructor constructor(site.ctx, site.vorelNative, nativeVideoScriptClass(), "NativeVideo",
                               constructVideo);
}

}  // namespace vorel
